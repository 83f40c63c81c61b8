/*
 * Adds the schedule's export and import commands to the File menu, and provides the dialog that
 * picks the roles, events and dates for the importable data export. Each export asks for a file
 * name, builds its bytes from the window's roster and hands them to WriteExport, which reports any
 * failure to the user. The import runs inside one history step and refreshes the window only when
 * something was imported. The export dialog is run through the replaceable
 * RunExportScheduleDialog, so the filter can be set without showing a window.
 */
#include "app/gui/schedule_exchange.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/gui/branding.h"
#include "app/gui/main_window.h"
#include "app/gui/schedule_history.h"
#include "document/roster.h"
#include "document/schedule_table.h"
#include "domain/date_pattern.h"
#include "domain/role.h"
#include "foundation/file_io.h"
#include "foundation/user_interaction.h"
#include "foundation/utils.h"

// Default runner: shows the dialog modally and gives true only when it was closed with OK.
std::function<bool(TExportScheduleDialog&)> RunExportScheduleDialog =
    [](TExportScheduleDialog& dialog) { return dialog.exec() == QDialog::Accepted; };

namespace {

// A serial of zero or less stands for "no date set", so the date edits start on today instead of
// an invalid date.
QDate DateOf(double serial) {
    return serial > 0 ? SerialToDateTime(serial).date() : QDate::currentDate();
}

QListWidget* CheckList(QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setMinimumHeight(120);
    return list;
}

// The domain object rides along as an untyped pointer in Qt::UserRole; CheckedItems casts it back
// to the type the caller names, so one list must hold objects of one type only.
void AddChecked(QListWidget* list, const QString& text, void* item) {
    auto* entry = new QListWidgetItem(text, list);
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    entry->setCheckState(Qt::Unchecked);
    entry->setData(Qt::UserRole, QVariant::fromValue(item));
}

// Writes an export, telling the user when it cannot be written; the name is the user's own
// choice, never taken from the roster.
bool WriteExport(const QString& caption, const QString& path, const QByteArray& bytes) {
    // A folder is refused before any write is tried. The message puts the path in front of the
    // error unless the error already contains it, so the path appears once. Returns false after
    // the message has been shown.
    QString error;
    if (QFileInfo(path).isDir())
        error = path + QStringLiteral(": is a folder");
    else if (AtomicWriteFile(path, bytes, &error))
        return true;
    UserInteraction().ShowMessage(caption, error.contains(path) ? error : path + ": " + error,
                                  mtError, mbOK);
    return false;
}

// Appends the objects of the checked entries in list order; into is not cleared first.
template <class T> void CheckedItems(QListWidget* list, std::vector<T*>& into) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            into.push_back(static_cast<T*>(list->item(i)->data(Qt::UserRole).value<void*>()));
}

std::optional<QString> AskExportName(const QString& caption, const QString& filter,
                                     const QString& suggested) {
    const auto name = UserInteraction().AskSaveFileName(caption, filter, suggested);
    // Both a cancelled dialog and a name of only blanks give nullopt, and every caller then writes
    // nothing.
    if (!name || name->trimmed().isEmpty())
        return std::nullopt;
    return name;
}

} // namespace

// The role list offers only scheduled roles, the event list every event; the date edits start at
// the roster's start and end dates, or today where a date is not set.
TExportScheduleDialog::TExportScheduleDialog(TRoster& roster, QWidget* parent)
    : QDialog(parent), fRoster(roster) {
    setObjectName(QStringLiteral("fmExportSchedule"));
    setWindowTitle(QStringLiteral("Export Schedule"));
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    layout->addLayout(lists);

    auto* roles = new QGroupBox(QStringLiteral(" Which Roles? "), this);
    auto* rolesLayout = new QVBoxLayout(roles);
    rolesLayout->addWidget(new QLabel(QStringLiteral("Select Roles to export..."), roles));
    fAllRoles = new QRadioButton(QStringLiteral("All Roles"), roles);
    fSelectedRoles = new QRadioButton(QStringLiteral("Selected Roles"), roles);
    fRoles = CheckList(roles);
    fRoles->setObjectName(QStringLiteral("lstRoles"));
    for (TRole* role : roster.Roles->Items())
        if (!role->UnScheduled())
            AddChecked(fRoles, role->Name(), role);
    rolesLayout->addWidget(fAllRoles);
    rolesLayout->addWidget(fSelectedRoles);
    rolesLayout->addWidget(fRoles);
    lists->addWidget(roles);

    auto* events = new QGroupBox(QStringLiteral(" Which Events? "), this);
    auto* eventsLayout = new QVBoxLayout(events);
    eventsLayout->addWidget(new QLabel(QStringLiteral("Select Events to export..."), events));
    fAllEvents = new QRadioButton(QStringLiteral("All Events"), events);
    fSelectedEvents = new QRadioButton(QStringLiteral("Selected Events"), events);
    fEvents = CheckList(events);
    fEvents->setObjectName(QStringLiteral("lstEvents"));
    for (TDatePattern* event : roster.Patterns->Items())
        AddChecked(fEvents, event->Name(), event);
    eventsLayout->addWidget(fAllEvents);
    eventsLayout->addWidget(fSelectedEvents);
    eventsLayout->addWidget(fEvents);
    lists->addWidget(events);

    auto* dates = new QGroupBox(QStringLiteral(" Which Dates? "), this);
    auto* datesLayout = new QVBoxLayout(dates);
    fAllDates = new QRadioButton(QStringLiteral("All Dates"), dates);
    fPeriod = new QRadioButton(QStringLiteral("Schedule period only"), dates);
    fHorizon = new QRadioButton(QStringLiteral("Schedule period + lookback period"), dates);
    fRange = new QRadioButton(QStringLiteral("Date Range..."), dates);
    fFrom = new QDateEdit(DateOf(roster.StartDate()), dates);
    fTo = new QDateEdit(DateOf(roster.EndDate()), dates);
    fFrom->setCalendarPopup(true);
    fTo->setCalendarPopup(true);
    for (QWidget* w : std::initializer_list<QWidget*>{fAllDates, fPeriod, fHorizon, fRange})
        datesLayout->addWidget(w);
    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("From"), dates));
    range->addWidget(fFrom);
    range->addWidget(new QLabel(QStringLiteral("To"), dates));
    range->addWidget(fTo);
    datesLayout->addLayout(range);
    layout->addWidget(dates);

    // Each group starts on its "All" choice. Every toggle of any radio button re-runs
    // UpdateEnabled, and the first call sets the widgets' state before the dialog is shown.
    fAllRoles->setChecked(true);
    fAllEvents->setChecked(true);
    fAllDates->setChecked(true);
    for (QRadioButton* b : {fAllRoles, fSelectedRoles, fAllEvents, fSelectedEvents, fAllDates,
                            fPeriod, fHorizon, fRange})
        connect(b, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
    UpdateEnabled();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Disabling a list keeps its checks; Filter only reads them while the matching "Selected" button
// is on.
void TExportScheduleDialog::UpdateEnabled() {
    fRoles->setEnabled(fSelectedRoles->isChecked());
    fEvents->setEnabled(fSelectedEvents->isChecked());
    fFrom->setEnabled(fRange->isChecked());
    fTo->setEnabled(fRange->isChecked());
}

// An empty vector in the filter puts no limit on that kind; a vector holding a single null limits
// it to nothing. "All Dates" leaves Dates, From and To as the filter's defaults; From and To are
// set only for a date range.
TScheduleDataFilter TExportScheduleDialog::Filter() const {
    TScheduleDataFilter filter;
    if (fSelectedRoles->isChecked()) {
        CheckedItems(fRoles, filter.Roles);
        // Nothing checked exports nothing, not everything.
        if (filter.Roles.empty())
            filter.Roles.push_back(nullptr);
    }
    if (fSelectedEvents->isChecked()) {
        CheckedItems(fEvents, filter.Events);
        if (filter.Events.empty())
            filter.Events.push_back(nullptr);
    }
    if (fPeriod->isChecked()) {
        filter.Dates = TScheduleDataFilter::dSchedulePeriod;
    } else if (fHorizon->isChecked()) {
        filter.Dates = TScheduleDataFilter::dPlanningHorizon;
    } else if (fRange->isChecked()) {
        filter.Dates = TScheduleDataFilter::dRange;
        filter.From = EncodeSerial(fFrom->date());
        filter.To = EncodeSerial(fTo->date());
    }
    return filter;
}

// The exported table is built with the same global grid settings the grid itself uses at this
// moment.
void ExportRosterGrid(TMainWindow& window) {
    const QString caption = QStringLiteral("Export Roster");
    const auto name = AskExportName(
        caption, QStringLiteral("Tab delimited text format (*.txt);;HTML format (*.htm)"),
        QStringLiteral("Roster1"));
    if (!name)
        return;
    const QString suffix = QFileInfo(*name).suffix().toLower();
    const TGlobalSettings& settings = GlobalSettings();
    TScheduleTable table;
    table.Build(&window.Roster(), settings.GridFormat, settings.GridNameFormat,
                settings.GridShowUnscheduled);
    // HTML only for an "htm" or "html" suffix in any case; any other suffix, or none, writes
    // tab-delimited text.
    const bool html = suffix == QLatin1String("htm") || suffix == QLatin1String("html");
    WriteExport(caption, *name, html ? RosterGridHtml(table) : RosterGridText(table));
}

// Cancelling either the dialog or the file name question writes nothing; the filter is read from
// the dialog after it has closed.
void ExportScheduleData(TMainWindow& window) {
    TExportScheduleDialog dialog(window.Roster(), &window);
    if (!RunExportScheduleDialog(dialog))
        return;
    const QString caption = QStringLiteral("Export as Importable Data file");
    const auto name = AskExportName(
        caption, ProductName() + QStringLiteral(" Schedule format (*.kvd)"),
        QStringLiteral("Schedule1"));
    if (name)
        WriteExport(caption, *name, ScheduleDataText(window.Roster(), dialog.Filter()));
}

void ExportScheduleCalendar(TMainWindow& window) {
    const QString caption = QStringLiteral("Export as Calendar");
    const auto name =
        AskExportName(caption, QStringLiteral("iCalendar files (*.ics)"), QStringLiteral("Schedule1"));
    if (name)
        WriteExport(caption, *name,
                    ScheduleCalendarText(window.Roster(), QDateTime::currentDateTimeUtc()));
}

void ExportScheduleCsv(TMainWindow& window) {
    const QString caption = QStringLiteral("Export as CSV");
    const auto name = AskExportName(caption, QStringLiteral("Comma separated values (*.csv)"),
                                    QStringLiteral("Schedule1"));
    if (name)
        WriteExport(caption, *name, ScheduleCsvText(window.Roster()));
}

// Does nothing in read-only mode, or when no existing file was chosen. The file question opens in
// the folder of the roster's own file.
void ImportScheduleFile(TMainWindow& window) {
    if (window.ReadOnlyMode())
        return;
    const QString caption = QStringLiteral("Import ") + ProductName() + QStringLiteral(" Schedule file");
    const QString folder = QFileInfo(window.Roster().Filename()).absolutePath();
    const QString name = window.AskOpenFileName(
        caption, folder, ProductName() + QStringLiteral(" Schedule format (*.kvd)"));
    if (name.isEmpty() || !QFileInfo::exists(name))
        return;
    window.statusBar()->showMessage(QStringLiteral("Importing schedule data from ") + name +
                                    QStringLiteral("..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The step closes at the end of this block, before the cursor is restored and the display is
    // updated.
    TScheduleImportResult result;
    {
        // One step of the window's history, so Undo takes the whole import back.
        TStepScope step(window.History());
        step.Text = QStringLiteral("Import Schedule");
        // TrackRolesAndMembers is called inside the step, before ImportDIZ changes the roster;
        // with no history there is no step to record into.
        if (window.History())
            window.History()->TrackRolesAndMembers();
        result = ImportDIZ(window.Roster(), name);
    }
    QApplication::restoreOverrideCursor();
    // Only a successful import redraws; a failed one clears the status text instead of saying
    // "Import Done.".
    if (result.Imported)
        window.UpdateDisplay(false, QStringLiteral("ImportDIZ"));
    window.statusBar()->showMessage(result.Imported ? QStringLiteral("Import Done.") : QString());
    // A warning when nothing was imported; an information message when the import worked but
    // skipped some entries.
    if (!result.Imported || result.Skipped() > 0)
        UserInteraction().ShowMessage(caption, result.Message,
                                      result.Imported ? mtInformation : mtWarning, mbOK);
}

// The actions are owned by the window, and each one calls its function with the window when
// triggered.
void AddScheduleExchangeCommands(TMainWindow& window, QMenu* fileMenu) {
    QMenu* exports = fileMenu->addMenu(QStringLiteral("E&xport"));
    exports->setObjectName(QStringLiteral("mnuExport"));
    // Creates an action with the given object name, wires it to run, adds it to the menu and
    // returns it so a caller can keep it.
    const auto add = [&window](QMenu* menu, const char* name, const QString& text,
                               void (*run)(TMainWindow&)) {
        auto* action = new QAction(text, &window);
        action->setObjectName(QLatin1String(name));
        QObject::connect(action, &QAction::triggered, &window, [&window, run] { run(window); });
        menu->addAction(action);
        return action;
    };
    add(exports, "mnuExportRoster", QStringLiteral("as &Text/HTML..."), ExportRosterGrid);
    add(exports, "mnuExportData", QStringLiteral("as Importable &Data..."), ExportScheduleData);
    add(exports, "mnuExportCalendar", QStringLiteral("as i&Calendar..."), ExportScheduleCalendar);
    add(exports, "mnuExportCsv", QStringLiteral("as C&SV..."), ExportScheduleCsv);
    QAction* import =
        add(fileMenu, "mnuImportSchedule", QStringLiteral("&Import Schedule..."), ImportScheduleFile);
    // The Import entry's enabled state is worked out again each time the File menu opens, because
    // read-only mode can change while the window is open; ImportScheduleFile also checks read-only
    // mode itself.
    QObject::connect(fileMenu, &QMenu::aboutToShow, &window,
                     [&window, import] { import->setEnabled(!window.ReadOnlyMode()); });
}
