/*
 * Builds the program's main window around one roster document. The window owns the document, the
 * TRosterController that loads and saves it, the TRosterView that shows it, and a TScheduleHistory
 * of undoable steps. Actions are made once with object names; the menus and SetAllMenus later find
 * them by name. File commands go through the controller, then AfterLoad or UpdateDisplay bring the
 * view, title and menus up to date. Two timers drive IdleProcessing (autosave, status and review
 * prompt expiry, delayed redraws) and CheckFileShare; both skip while the other runs, while
 * closing, while loading, or while a modal dialog is up. The history is cleared whenever the
 * document changes under identifiers its steps name.
 */
#include "app/gui/main_window.h"
#include "app/gui/profile_updates.h"
#include "app/gui/reminders_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QWidgetAction>
#include <curl/curl.h>
#include <openssl/crypto.h>
#include <zlib.h>

#include "app/gui/auto_fill_command.h"
#include "app/gui/branding.h"
#include "app/gui/credentials_dialog.h"
#include "app/gui/edit_commands.h"
#include "app/gui/log_window.h"
#include "app/gui/login_dialog.h"
#include "app/gui/mru_files.h"
#include "app/gui/options_dialog.h"
#include "app/gui/people_panel.h"
#include "app/gui/period_dialog.h"
#include "app/gui/qt_interaction.h"
#include "app/gui/roster_view.h"
#include "app/gui/rvo_form.h"
#include "app/gui/schedule_editing.h"
#include "app/gui/schedule_exchange.h"
#include "app/gui/schedule_grid.h"
#include "app/gui/schedule_history.h"
#include "app/gui/secret_store.h"
#include "app/gui/web_share_dialog.h"
#include "app/gui/web_share_progress.h"
#include "app/gui/web_update.h"
#include "app/gui/welcome_dialog.h"
#include "document/credentials.h"
#include "document/roster.h"
#include "document/roster_controller.h"
#include "document/security.h"
#include "document/web_share_controller.h"
#include "domain/people_exchange.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "foundation/config.h"
#include "foundation/date_format.h"
#include "foundation/debug_log.h"
#include "foundation/form_geometry.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"
#include "reports/temp_files.h"
#include "kestrova_version.h"

namespace {

// Help topic numbers passed to ShowHelp: the first for the new-file guide (menu command and
// FileNew), the second for the post-Auto-Fill review (menu command and the status bar label).
constexpr int kNewFileGuide = 140;
constexpr int kReviewGuide = 800;
// How long, in ticks of the tick source, a plain status text and the review label stay up.
// IdleProcessing checks them every 200 ms, so they go up to that much later.
constexpr int kStatusMs = 1000;
constexpr int kReviewMs = 15000;
const QString kReviewText = QStringLiteral("Help me review after using Auto Fill...");

// Milliseconds from an earlier reading of a wrapping tick counter to a later one.
qint64 TicksSince(int earlier, int now) {
    // Subtracting as unsigned 32-bit values gives the right distance across a wrap of the counter.
    // For example, earlier -6 (4294967290 unsigned) and now 4 give 10.
    return qint64(quint32(now) - quint32(earlier));
}

// Passes everything on to the front end and remembers the answer of the backup dialog, which
// the controller reduces to "no backup made" for both No and Cancel.
class TBackupAnswer : public TForwardingInteraction {
public:
    // Stays mrCancel unless AskBackup runs through this object.
    TModalResult Answer = mrCancel;

    TBackupChoice AskBackup(const QString& title, const QString& target, bool remind) override {
        // Forwards to the interaction this one wraps and returns its choice unchanged, only noting
        // the result on the way.
        TBackupChoice choice = Previous().AskBackup(title, target, remind);
        Answer = choice.result;
        return choice;
    }
};

// eventFilter uses this so that pressing Shift, Ctrl, Alt, Meta or AltGr alone, such as at the
// start of a shortcut, does not end a lasting status text.
bool IsModifierKey(const QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return true;
    default:
        return false;
    }
}

bool InWebShareMirror(const QString& file) {
    // A name carrying the "[WebShare] " prefix counts as a web file even when no mirror folder is
    // set.
    if (file.startsWith(QLatin1String("[WebShare] ")))
        return true;
    const QString mirror = GlobalSettings().WebShare.LocalMirrorPath;
    if (mirror.isEmpty())
        return false;
    // The trailing slash keeps sibling folders out. With the mirror at /data/mirror,
    // /data/mirror/a.ros matches but /data/mirror2/a.ros does not.
    const QString folder = QDir::cleanPath(QFileInfo(mirror).absoluteFilePath()) + u'/';
    return QFileInfo(file).absoluteFilePath().startsWith(folder);
}

} // namespace

TMainWindow::TMainWindow(const TCommandLine& commandLine, QWidget* parent)
    : QMainWindow(parent), fCommandLine(commandLine), fTicks([] { return TRoster::TickCount(); }) {
    setObjectName(QStringLiteral("fmMain"));
    // These function members show the real dialogs by default and can be replaced before use;
    // LoadInitialFile, FileOpen, FileReopenFromWeb and the web commands call them rather than the
    // dialogs directly.
    AskOpenFileName = [this](const QString& caption, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(this, caption, folder, filter);
    };
    RunWelcome = [](TWelcomeDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    RunWebShareDialog = [](TWebShareDialog& dialog) {
        dialog.Refresh();
        return dialog.exec() == QDialog::Accepted;
    };

    // A first start opens at a size that shows the schedule; later starts where the user left it.
    TFormGeometry designed;
    // The 1200 by 800 size is only the fallback for LoadFormGeometry. fOpenedGeometry keeps what
    // was applied so that StoreSettings can hand both the opening and the closing geometry to
    // SaveFormGeometry.
    designed.width = 1200;
    designed.height = 800;
    ApplyGeometry(this, LoadFormGeometry(QStringLiteral("Main"), designed, true));
    fOpenedGeometry = CurrentGeometry(this);

    fMRU = new TMRUFiles(8, this);
    const QString icon = ConfigFiles().AppIconFile();
    if (!icon.isEmpty() && QFileInfo::exists(icon))
        setWindowIcon(QIcon(icon));
    QApplication::setStartDragDistance(10);
    LoadBranding();

    // The controller keeps a reference to *fRoster, so the roster must exist first and must
    // outlive it; the roster is declared to the read-only switch from the command line before
    // anything loads.
    fRoster = std::make_unique<TRoster>();
    fRoster->ReadOnlySwitch = fCommandLine.ReadOnly;
    fController = std::make_unique<TRosterController>(*fRoster);

    fView = new TRosterView(this);
    fView->setObjectName(QStringLiteral("RosterView"));
    setCentralWidget(fView);
    fHistory = new TScheduleHistory(this);
    // The grid's editor records its edits into this history. An applied undo or redo reaches
    // HistoryApplied, and every stack move recomputes the menus so the Undo and Redo texts follow.
    fHistory->SetRoster(fRoster.get());
    fView->ScheduleGrid()->Editor()->SetHistory(fHistory);
    connect(fHistory, &TScheduleHistory::Applied, this, &TMainWindow::HistoryApplied);
    connect(fHistory->Stack(), &QUndoStack::indexChanged, this, &TMainWindow::SetAllMenus);

    // CreateMenus looks every action up by object name, so CreateActions must run first. fEdit
    // must exist before CreateMenus, which asks it to add its own commands, and the recent-files
    // list attaches at the mruAnchor separator only once the File menu exists.
    CreateActions();
    fEdit = new TEditCommands(this);
    CreateMenus();
    fMRU->Attach(fFileMenu, Action(QStringLiteral("mruAnchor")));
    connect(fMRU, &TMRUFiles::FileClicked, this, &TMainWindow::MRUFilesClick);

    // The label starts hidden; ShowReviewPrompt shows it after an Auto Fill, and the filter on it
    // turns a click into the review help.
    fReviewLabel = new QLabel(kReviewText, this);
    fReviewLabel->setObjectName(QStringLiteral("lblReview"));
    fReviewLabel->setCursor(Qt::PointingHandCursor);
    fReviewLabel->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    fReviewLabel->installEventFilter(this);
    // Presses anywhere in the program end a lasting status text.
    qApp->installEventFilter(this);
    fReviewLabel->hide();
    statusBar()->addPermanentWidget(fReviewLabel);

    // The hooks go in before the untitled document is set up, so any status or callback the
    // controller raises from then on reaches this window.
    InstallControllerHooks();
    fRoster->Load(kUntitled, false);
    fView->SetRoster(fRoster.get());
    connect(fView, &TRosterView::PeriodClicked, this, [this] {
        if (ShowPeriodDialog(this, *fRoster)) {
            // Cells of the old period may be gone: the steps would bring back what is not there.
            fHistory->Clear();
            UpdateDisplay(false, QStringLiteral("Period"));
        }
    });
    connect(fView, &TRosterView::SelectedPersonChanged, this, &TMainWindow::SetAllMenus);
    if (TPeoplePanel* people = fView->PeoplePanel()) {
        connect(people, &TPeoplePanel::KindChanged, this, &TMainWindow::SetAllMenus);
        // The filter is stored as a plain integer; only a value inside the person-kind range is
        // applied, and anything else leaves the panel's own kind.
        const int kind = int(GlobalSettings().PeopleShowFilter);
        if (kind >= int(ptPerson) && kind <= int(ptComment))
            people->SetKind(TPersonType(kind));
    }

    ApplySettingsToMenus();
    SetAllMenus();
    // Entries read from the settings are pruned at once: local files that no longer exist go,
    // while web-share mirror entries stay, since ReopenFromWeb fetches them again.
    fMRU->Read();
    PruneRecentFiles();

    // The idle timer runs IdleProcessing every 200 ms and the share timer runs CheckFileShare
    // every second; the first share check is made at once rather than a second later.
    fIdleTimer = new QTimer(this);
    fIdleTimer->setInterval(200);
    connect(fIdleTimer, &QTimer::timeout, this, &TMainWindow::IdleProcessing);
    fIdleTimer->start();
    fShareTimer = new QTimer(this);
    fShareTimer->setInterval(1000);
    connect(fShareTimer, &QTimer::timeout, this, &TMainWindow::CheckFileShare);
    fShareTimer->start();
    CheckFileShare();

    // The startup file is not loaded here. The last IdleProcessing call sets the branded title
    // straight away instead of on the first tick.
    CheckForUpdates();
    DeleteStaleTempFiles();
    UpdateDisplay(false, QStringLiteral("FormCreate"));
    IdleProcessing();
}

std::unique_ptr<TMainWindow> TMainWindow::Start(const TCommandLine& commandLine) {
    // The window is fully built before LoadSecrets runs; main then queues LoadInitialFile so that
    // loading starts once the event loop runs.
    auto window = std::make_unique<TMainWindow>(commandLine);
    LoadSecrets();
    return window;
}

TMainWindow::~TMainWindow() {
    // The filter was installed on the whole application in the constructor; removing it first
    // keeps events from reaching a window that is being torn down.
    qApp->removeEventFilter(this);
    // The history goes with the window's children, after the window itself: it must not call
    // back into it on the way.
    disconnect(fHistory, nullptr, this, nullptr);
    // The timers are stopped so that no idle or share check starts during destruction.
    disconnect(fHistory->Stack(), nullptr, this, nullptr);
    fIdleTimer->stop();
    fShareTimer->stop();
    // The view reads the document until it goes.
    fView->SetRoster(nullptr);
}

QAction* TMainWindow::MakeAction(const QString& name, const QString& text,
                                 void (TMainWindow::*slot)()) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    return action;
}

void TMainWindow::CreateActions() {
    MakeAction(QStringLiteral("actNew"), QStringLiteral("&New"), &TMainWindow::FileNew)
        ->setShortcut(QKeySequence::New);
    MakeAction(QStringLiteral("actOpen"), QStringLiteral("&Open"), &TMainWindow::FileOpen)
        ->setShortcut(QKeySequence::Open);
    MakeAction(QStringLiteral("actClose"), QStringLiteral("&Close"), &TMainWindow::FileClose);
    // Save, Save As and Save to web return bool, which does not fit the void member pointer
    // MakeAction takes, so they are connected through lambdas.
    QAction* save = MakeAction(QStringLiteral("actSave"), QStringLiteral("&Save"), nullptr);
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, [this] { FileSave(); });
    QAction* saveAs =
        MakeAction(QStringLiteral("actSaveAs"), QStringLiteral("Save &As..."), nullptr);
    connect(saveAs, &QAction::triggered, this, [this] { FileSaveAs(); });
    MakeAction(QStringLiteral("actBackup"), QStringLiteral("&Backup"), &TMainWindow::FileBackup);
    MakeAction(QStringLiteral("actRevert"), QStringLiteral("Revert to saved"),
               &TMainWindow::FileRevert);
    MakeAction(QStringLiteral("actOpenFromWeb"), QStringLiteral("Open from web..."),
               &TMainWindow::FileOpenFromWeb);
    MakeAction(QStringLiteral("actReopenFromWeb"), QStringLiteral("Reopen from web"),
               &TMainWindow::FileReopenFromWeb);
    connect(
        MakeAction(QStringLiteral("actSaveToWeb"), QStringLiteral("Save to web As..."), nullptr),
        &QAction::triggered, this, [this] { FileSaveToWeb(); });
    // An empty separator action that TMRUFiles::Attach uses as the place in the File menu for the
    // recent files.
    QAction* anchor = MakeAction(QStringLiteral("mruAnchor"), QString(), nullptr);
    anchor->setSeparator(true);
    QAction* guide = MakeAction(QStringLiteral("actSetupGuide"),
                                QStringLiteral("Setting up a new file"), nullptr);
    connect(guide, &QAction::triggered, this, [] { ShowHelp(true, kNewFileGuide); });
    MakeAction(QStringLiteral("actOptions"), QStringLiteral("O&ptions"), &TMainWindow::FileOptions);
    QAction* exit = MakeAction(QStringLiteral("actExit"), QStringLiteral("E&xit"), nullptr);
    exit->setShortcut(QKeySequence::Quit);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QAction* autoFill =
        MakeAction(QStringLiteral("actAutoFill"), QStringLiteral("&Auto Fill..."), nullptr);
    connect(autoFill, &QAction::triggered, this, [this] { AutoFill(false); });
    QAction* quick =
        MakeAction(QStringLiteral("actQuickFill"), QStringLiteral("&Quick Fill"), nullptr);
    quick->setShortcut(Qt::Key_F9);
    connect(quick, &QAction::triggered, this, [this] { AutoFill(true); });
    MakeAction(QStringLiteral("mnuUndoAutoFill"), QStringLiteral("&Undo"),
               &TMainWindow::UndoAutoFill);
    MakeAction(QStringLiteral("actEditUndo"), QStringLiteral("&Undo"), &TMainWindow::EditUndo)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    MakeAction(QStringLiteral("actEditRedo"), QStringLiteral("&Redo"), &TMainWindow::EditRedo)
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                        QKeySequence(Qt::CTRL | Qt::Key_Y)});
    QAction* find =
        MakeAction(QStringLiteral("actFindPerson"), QStringLiteral("&Find Person"), nullptr);
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        if (TPeoplePanel* people = fView->PeoplePanel())
            people->FocusSearch();
    });
    MakeAction(QStringLiteral("mnuPostAutoFillreview"), QStringLiteral("Post AutoFill review..."),
               &TMainWindow::ShowReviewHelp);
    MakeAction(QStringLiteral("actEditCredentials"), QStringLiteral("Edit Credentials"),
               &TMainWindow::EditCredentials);
    MakeAction(QStringLiteral("actMessages"), QStringLiteral("Messages"),
               &TMainWindow::ShowMessagesWindow);
    QAction* fit = MakeAction(QStringLiteral("actFitColumns"),
                              QStringLiteral("&Fit columns to window"), nullptr);
    connect(fit, &QAction::triggered, this, [this] { fView->ScheduleGrid()->FitColumnsToWindow(); });
    MakeAction(QStringLiteral("actAbout"), QStringLiteral("&About ") + ProductName(),
               &TMainWindow::ShowAbout);

    // View options: the panels read them from the settings on every refresh.
    const auto toggle = [this](const char* name, const QString& text, bool checkable,
                               std::function<void()> flip) {
        QAction* action = MakeAction(QLatin1String(name), text, nullptr);
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this, [this, flip] {
            flip();
            GlobalSettings().Save();
            ApplySettingsToMenus();
            UpdateDisplay(false, QStringLiteral("ViewOption"));
        });
    };
    toggle("actPeopleUsage", QString(), false,
           [] { GlobalSettings().ShowUsage_Personnel = !GlobalSettings().ShowUsage_Personnel; });
    toggle("actMemberUsage", QString(), false,
           [] { GlobalSettings().ShowUsage_RoleMember = !GlobalSettings().ShowUsage_RoleMember; });
    toggle("actAllMembers", QString(), false,
           [] { GlobalSettings().ShowAllMembers = !GlobalSettings().ShowAllMembers; });
    toggle("actMembersAsList", QStringLiteral("Role members as a &list"), true,
           [] { GlobalSettings().Listbox_RoleMember = !GlobalSettings().Listbox_RoleMember; });
    toggle("actShowVacant", QStringLiteral("Show &vacant slots"), true,
           [] { GlobalSettings().ShowVacantSlots = !GlobalSettings().ShowVacantSlots; });
    toggle("actShowViolations", QStringLiteral("Show rule &violations"), true,
           [] { GlobalSettings().ShowRuleViolations = !GlobalSettings().ShowRuleViolations; });
    toggle("actShowUnscheduled", QStringLiteral("Show u&nscheduled roles"), true,
           [] { GlobalSettings().GridShowUnscheduled = !GlobalSettings().GridShowUnscheduled; });
    const QString formats[] = {QStringLiteral("First name"), QStringLiteral("First name Last name"),
                               QStringLiteral("Last name, First name")};
    // formats[f] needs the name-format values from nfPrefname to nfLastnamePrefname to be 0, 1 and
    // 2. Clicking the checked format would untick it, but ApplySettingsToMenus ticks exactly the
    // one now in the settings, so the group behaves as a single choice.
    for (int f = nfPrefname; f <= nfLastnamePrefname; ++f) {
        toggle(qPrintable(QStringLiteral("actGridNames%1").arg(f)), formats[f], true,
               [f] { GlobalSettings().GridNameFormat = TNameFormat(f); });
        toggle(qPrintable(QStringLiteral("actListNames%1").arg(f)), formats[f], true,
               [f] { GlobalSettings().RMListNameFormat = TNameFormat(f); });
    }
    QAction* contents =
        MakeAction(QStringLiteral("actHelpContents"), QStringLiteral("&Contents"), nullptr);
    contents->setShortcut(QKeySequence::HelpContents);
    connect(contents, &QAction::triggered, this, [] { ShowHelp(false, 0); });
}

QAction* TMainWindow::Action(const QString& name) const {
    // Only direct children are searched and a name with no action gives null, so the names used
    // here must match those given in CreateActions.
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

void TMainWindow::CreateMenus() {
    const auto a = [this](const char* name) { return Action(QLatin1String(name)); };
    fFileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fFileMenu->setObjectName(QStringLiteral("mnuFile"));
    fFileMenu->addActions({a("actNew"), a("actOpen"), a("actClose")});
    fFileMenu->addSeparator();
    fFileMenu->addActions({a("actOpenFromWeb"), a("actReopenFromWeb"), a("actSaveToWeb")});
    fFileMenu->addSeparator();
    fFileMenu->addActions({a("actSave"), a("actSaveAs"), a("actBackup"), a("actRevert"),
                           a("mruAnchor"), a("actSetupGuide"), a("actOptions")});
    fFileMenu->addSeparator();
    AddScheduleExchangeCommands(*this, fFileMenu);
    fFileMenu->addSeparator();
    fFileMenu->addAction(a("actExit"));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    edit->addActions({a("actEditUndo"), a("actEditRedo")});
    edit->addSeparator();
    edit->addAction(a("actFindPerson"));

    QMenu* people = menuBar()->addMenu(QStringLiteral("&People"));
    people->setObjectName(QStringLiteral("mnuPeople"));
    people->addAction(a("actEditCredentials"));
    fEdit->AddPeopleCommands(people);
    AddProfileCommands(*this, people);

    QMenu* schedule = menuBar()->addMenu(QStringLiteral("&Schedule"));
    schedule->setObjectName(QStringLiteral("mnuSchedule"));
    schedule->addActions({a("actAutoFill"), a("actQuickFill"), a("mnuUndoAutoFill")});
    schedule->addSeparator();
    schedule->addAction(a("mnuPostAutoFillreview"));
    fEdit->AddScheduleCommands(schedule);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("mnuView"));
    // The two usage commands read alike, so each sits under the list it changes.
    QMenu* peopleList = view->addMenu(QStringLiteral("&People list"));
    peopleList->addAction(a("actPeopleUsage"));
    QMenu* members = view->addMenu(QStringLiteral("Role &members"));
    members->addActions({a("actMemberUsage"), a("actAllMembers"), a("actMembersAsList")});
    QMenu* gridNames = view->addMenu(QStringLiteral("&Names in the schedule"));
    // The list-name formats sit inside the Role members submenu, while the grid-name formats get
    // their own submenu under View.
    QMenu* listNames = members->addMenu(QStringLiteral("Names in the &lists"));
    for (int f = nfPrefname; f <= nfLastnamePrefname; ++f) {
        gridNames->addAction(Action(QStringLiteral("actGridNames%1").arg(f)));
        listNames->addAction(Action(QStringLiteral("actListNames%1").arg(f)));
    }
    view->addActions({a("actShowVacant"), a("actShowViolations"), a("actShowUnscheduled")});
    view->addSeparator();
    view->addAction(a("actFitColumns"));
    view->addSeparator();
    view->addAction(a("actMessages"));

    CreateReportMenu();

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    help->addActions({a("actHelpContents"), a("actSetupGuide")});
    help->addSeparator();
    help->addAction(a("actAbout"));

    fToolBar = addToolBar(QStringLiteral("Main"));
    fToolBar->setObjectName(QStringLiteral("tbMain"));
    fToolBar->addActions({a("actNew"), a("actOpen"), a("actSave")});
    fToolBar->addSeparator();
    fToolBar->addActions({a("actAutoFill"), a("mnuUndoAutoFill")});
    // The key to the grid's colours and marks, one click away from the grid.
    auto* legend = new QToolButton(fToolBar);
    legend->setObjectName(QStringLiteral("tbLegend"));
    legend->setText(QStringLiteral("Legend"));
    legend->setToolTip(QStringLiteral("What the colours and marks of the schedule mean"));
    legend->setPopupMode(QToolButton::InstantPopup);
    auto* legendMenu = new QMenu(legend);
    // A QWidgetAction lets the legend widget itself be the content of the popup menu that the tool
    // button opens on a single click.
    auto* legendHolder = new QWidgetAction(legendMenu);
    legendHolder->setDefaultWidget(new TScheduleLegend(legendMenu));
    legendMenu->addAction(legendHolder);
    legend->setMenu(legendMenu);
    fToolBar->addWidget(legend);
    // fEdit adds its own menus and tool buttons after the window's own ones, so they come at the
    // end of the menu bar and tool bar.
    fEdit->AddMenus(menuBar(), fToolBar);
}

void TMainWindow::InstallControllerHooks() {
    fController->ShowStatus = [this](const QString& text) { ShowStatus(text); };
    fController->FileOpened = [this](const QString& file) { fMRU->Add(file); };
    // The steps belong to the file that was open: another file, or this one read again, starts
    // without them. Cancelling at the save question keeps them.
    fController->Replacing = [this] { fHistory->Clear(); };
    // A read-only login is reported to the controller from the roster's login state, not from the
    // window's read-only switch.
    fController->UserIsReadOnly = [this] { return LoggedInReadOnly(*fRoster); };
    fController->Login = [this](TRoster& roster) { return RunLoginDialog(this, roster); };
    fController->ReminderCheck = [this](TRoster& roster) {
        // The reminders window returns true when something changed; only then is the display
        // refreshed.
        if (ShowReminders(this, roster, true))
            UpdateDisplay(false, QStringLiteral("Reminders"));
    };
}

bool TMainWindow::ReadOnlyMode() const {
    return fRoster->ReadOnlySwitch;
}

void TMainWindow::ApplySettingsToMenus() {
    const TGlobalSettings& s = GlobalSettings();
    // The text names the action a click would take: with usage shown the item reads "Hide Usage",
    // otherwise "Show Usage".
    const auto usage = [](bool shown) {
        return shown ? QStringLiteral("Hide &Usage") : QStringLiteral("Show &Usage");
    };
    Action(QStringLiteral("actPeopleUsage"))->setText(usage(s.ShowUsage_Personnel));
    Action(QStringLiteral("actMemberUsage"))->setText(usage(s.ShowUsage_RoleMember));
    Action(QStringLiteral("actAllMembers"))
        ->setText(s.ShowAllMembers ? QStringLiteral("Show members for active events")
                                   : QStringLiteral("Show all members"));
    Action(QStringLiteral("actMembersAsList"))->setChecked(s.Listbox_RoleMember);
    Action(QStringLiteral("actShowVacant"))->setChecked(s.ShowVacantSlots);
    Action(QStringLiteral("actShowViolations"))->setChecked(s.ShowRuleViolations);
    Action(QStringLiteral("actShowUnscheduled"))->setChecked(s.GridShowUnscheduled);
    for (int f = nfPrefname; f <= nfLastnamePrefname; ++f) {
        Action(QStringLiteral("actGridNames%1").arg(f))->setChecked(s.GridNameFormat == f);
        Action(QStringLiteral("actListNames%1").arg(f))->setChecked(s.RMListNameFormat == f);
    }
}

void TMainWindow::PruneRecentFiles() {
    // A recent file is kept when it is a web-share mirror entry or an existing regular file;
    // folders and missing paths are dropped.
    fMRU->Prune(
        [](const QString& file) { return InWebShareMirror(file) || QFileInfo(file).isFile(); });
}

void TMainWindow::CheckForUpdates() {
    // The date of the last check is read as a date serial. A value that cannot be read counts as
    // 0, so the check runs. Otherwise the check runs only when the current serial is more than 7
    // above the stored one, and then today's date is stored.
    if (!GlobalSettings().CheckProgramUpdates)
        return;
    double last = 0;
    try {
        last = DateFromText(TGlobalIO::GetStrSetting(QStringLiteral("LastUpdateCheck"),
                                                     QStringLiteral("0000-00-00")));
    } catch (const EConvertError&) {
        last = 0;
    }
    const double now = NowSerial();
    if (now - last <= 7)
        return;
    CallWebUpdate(UpdateLocation());
    TGlobalIO::SaveStrSetting(QStringLiteral("LastUpdateCheck"), DateText(now));
}

void TMainWindow::DeleteStaleTempFiles() {
    // Files of a copy that is still running are left to it.
    ::DeleteStaleTempFiles(ConfigFiles().TempDir(), ProcessStartTime());
}

void TMainWindow::LoadInitialFile() {
    // With no file on the command line and the start screen enabled, the welcome dialog decides
    // what opens, and the function returns. On that path a command-line import file is not
    // imported.
    if (fCommandLine.OpenFile.isEmpty() && GlobalSettings().ShowStartup) {
        TWelcomeDialog welcome(this);
        if (RunWelcome(welcome))
            PerformWelcomeChoice(welcome.Choice(), welcome.SampleFile());
        else
            UpdateDisplay(false, QStringLiteral("LoadInitialFile"));
        return;
    }
    // A command-line file comes before reopening the last file; reopening goes through
    // MRUFilesClick so a web-share file is fetched again.
    if (!fCommandLine.OpenFile.isEmpty())
        LoadFile(fCommandLine.OpenFile);
    else if (GlobalSettings().OpenRecentFile && !GlobalSettings().LastFileName.isEmpty())
        MRUFilesClick(GlobalSettings().LastFileName);
    else
        UpdateDisplay(false, QStringLiteral("LoadInitialFile"));
    // The import runs after the load so the people go into the document just opened.
    if (!fCommandLine.ImportFile.isEmpty())
        ImportPeopleFile(fCommandLine.ImportFile);
}

void TMainWindow::PerformWelcomeChoice(int choice, const QString& sampleFile) {
    switch (TWelcomeChoice(choice)) {
    case wcNewWithWizard:
        // The flag is set in memory and saved, so FileNew, which reads it, shows the new-file
        // guide now and on later starts.
        GlobalSettings().ShowNewFileWizard = true;
        TGlobalIO::SaveBoolSetting(QStringLiteral("ShowNewFileWizard"), true);
        FileNew();
        break;
    case wcNewWithoutWizard:
        // There is no document to save yet at this point, so the roster is cleared without the
        // save question that FileNew would ask.
        ClearRoster();
        break;
    case wcRecent:
        MRUFilesClick(GlobalSettings().LastFileName);
        break;
    case wcExisting:
        FileOpen();
        break;
    case wcSample: {
        QString error;
        const QString copy = TWelcomeDialog::CopySampleToDocuments(sampleFile, &error);
        // An empty name means the copy failed. The error comes from CopySampleToDocuments, and the
        // window is still refreshed so it shows the untitled document.
        if (copy.isEmpty()) {
            ShowMessageBox(QStringLiteral("The sample file could not be copied: ") + error, mtError,
                           mbOK);
            UpdateDisplay(false, QStringLiteral("LoadInitialFile"));
            break;
        }
        LoadFile(copy);
        break;
    }
    }
}

void TMainWindow::ImportPeopleFile(const QString& file) {
    const TImportFile import(file);
    // A missing file, or one whose first line does not hold the column labels, is skipped without
    // any message.
    if (!import.Exists() || !import.FirstLineLabels)
        return;
    // The idle work clears the status bar a second later, so the message can be read.
    ShowStatus(QStringLiteral("Importing: ") + Quoted(import.Basename()));
    fRoster->Personnel->ImportDelimited(file, fRoster->AutoCreateHousehold,
                                        fRoster->ImportDeleteOldRecords, true,
                                        import.ImportColumns);
    // The import may delete people, whose identifiers the steps of the history name.
    fHistory->Clear();
    UpdateDisplay(false, QStringLiteral("Import"));
}

void TMainWindow::ClearRoster() {
    DebugLog(QStringLiteral("Clearing := true;"));
    // The view is detached while the roster clears so it never reads a half-cleared document.
    // LastSaveTicks restarts the autosave count, and ForgetLogin drops the login of the file that
    // was open.
    fView->SetRoster(nullptr);
    fRoster->Clear();
    fHistory->Clear();
    fRoster->LastSaveTicks = Ticks();
    setWindowTitle(ProductName());
    fView->SetRoster(fRoster.get());
    UpdateDisplay(false, QStringLiteral("ClearRoster"));
    ForgetLogin();
    DebugLog(QStringLiteral("Clearing := false;"));
}

void TMainWindow::UpdateDisplay(bool updateDelayed, const QString& callingRoutine) {
    // A delayed update only sets the flag; IdleProcessing carries it out on its next run, within
    // about 200 ms.
    if (updateDelayed) {
        fDisplayPending = true;
        return;
    }
    fDisplayPending = false;
    DebugLog(QStringLiteral("UpdateDisplay(") + callingRoutine + u')');
    fView->SetPeriodText(u' ' + LocaleShortDate(fRoster->StartDate()) + QStringLiteral(" ... ") +
                         LocaleShortDate(fRoster->EndDate()));
    fView->Refresh();
    setWindowTitle(BrandCaption(fRoster->MainWindowTitle, kProductName, ProductName()));
}

void TMainWindow::SetAllMenus() {
    // A read-only login turns the read-only switch on, and nothing here turns it off again, so the
    // menus below see read-only from then on.
    if (LoggedInReadOnly(*fRoster))
        fRoster->ReadOnlySwitch = true;
    const bool locked = Locked();
    const bool readOnly = ReadOnlyMode();
    const bool admin = LoggedInAdminOrNone(*fRoster);
    Action(QStringLiteral("actOpen"))->setEnabled(!locked);
    Action(QStringLiteral("actNew"))->setEnabled(!locked);
    Action(QStringLiteral("actSave"))->setEnabled(!readOnly);
    // Save As needs an unlocked, writable document and an admin login or no login at all, while
    // plain Save only needs it to be writable.
    Action(QStringLiteral("actSaveAs"))->setEnabled(!locked && !readOnly && admin);
    fMRU->SetEnabled(!locked);
    const TWebShare& web = GlobalSettings().WebShare;
    // With web sharing off, the three web commands are hidden as well as disabled. Reopen stays
    // enabled while locked, and Save to web also needs a web share that is not read-only.
    for (const char* name : {"actOpenFromWeb", "actReopenFromWeb", "actSaveToWeb"})
        Action(QLatin1String(name))->setVisible(web.Enabled);
    Action(QStringLiteral("actOpenFromWeb"))->setEnabled(web.Enabled && !locked);
    Action(QStringLiteral("actReopenFromWeb"))->setEnabled(web.Enabled);
    Action(QStringLiteral("actSaveToWeb"))
        ->setEnabled(web.Enabled && !web.ReadOnly && !locked && !readOnly && admin);

    QAction* credentials = Action(QStringLiteral("actEditCredentials"));
    const TPeoplePanel* people = fView->PeoplePanel();
    // Credentials belong to persons: the command is hidden while the people panel lists another
    // kind, and stays visible when there is no panel.
    credentials->setVisible(!people || people->Kind() == ptPerson);
    credentials->setEnabled(fRoster->SecurityEnabled && fView->SelectedPerson() && admin);

    Action(QStringLiteral("mnuUndoAutoFill"))
        ->setEnabled(fRoster->Roles->CanUndo() && !fView->ScheduleGrid()->Editor()->ReadOnly());
    UpdateUndoActions();
    fEdit->SetEnabled();
}

void TMainWindow::MRUFilesClick(const QString& fileName) {
    // A mirror file is fetched again from the web share rather than opened from its local copy;
    // every other name is loaded as a local file.
    if (GlobalSettings().WebShare.Enabled && InWebShareMirror(fileName))
        ReopenFromWeb(fileName);
    else
        LoadFile(fileName);
}

void TMainWindow::FileOpenFromWeb() {
    // The save question comes last in the test, so it is only asked when opening from the web is
    // allowed at all.
    if (Locked() || !GlobalSettings().WebShare.Enabled || !fController->AskSaveChanges())
        return;
    TWebShareDialog dialog(TWebShareDialog::wmOpen, QString(), this);
    // The dialog calls BeforeOpen before it fetches the file, so the current document is cleared
    // and the menus updated first.
    dialog.BeforeOpen = [this] {
        ClearRoster();
        SetAllMenus();
        return true;
    };
    // The progress object lives until the end of the function, so it covers both the dialog and
    // the load that follows.
    TWebShareProgress progress(QStringLiteral("Open WebShare File"), this);
    if (RunWebShareDialog(dialog) && !dialog.Result().isEmpty())
        LoadFile(dialog.Result());
}

void TMainWindow::FileReopenFromWeb() {
    if (!GlobalSettings().WebShare.Enabled)
        return;
    QString file = fRoster->Filename();
    // When the open document is a web file, it is the one reopened; otherwise the user picks a
    // .ros file, starting in the mirror folder.
    if (!fRoster->WebFileOpen()) {
        file = AskOpenFileName(QStringLiteral("Reopen from web"),
                               GlobalSettings().WebShare.LocalMirrorPath,
                               ProductName() + QStringLiteral(" Files (*.ros)"));
        if (file.isEmpty())
            return;
    }
    ReopenFromWeb(file);
}

bool TMainWindow::ReopenFromWeb(const QString& file) {
    // The folder check comes before the save question and the clearing, so a file outside the
    // mirror leaves the open document untouched.
    if (WebShare::RemoteNameOf(file).isEmpty()) {
        ShowMessageBox(QStringLiteral("%1 is not in the web share folder %2.")
                           .arg(file, GlobalSettings().WebShare.LocalMirrorPath),
                       mtError, mbOK);
        return false;
    }
    if (!fController->AskSaveChanges())
        return false;
    ClearRoster();
    SetAllMenus();
    TWebShareProgress progress(QStringLiteral("Open WebShare file"), this);
    // Reopen gives no name when fetching fails; the function then returns false and the document
    // stays cleared.
    const auto name = WebShare::Reopen(file);
    return name && LoadFile(*name);
}

bool TMainWindow::FileSaveToWeb() {
    const TWebShare& web = GlobalSettings().WebShare;
    if (!web.Enabled || web.ReadOnly || Locked() || ReadOnlyMode())
        return false;
    const QString current = fRoster->Filename();
    TWebShareDialog dialog(TWebShareDialog::wmSave,
                           current == kUntitled ? QString() : QFileInfo(current).fileName(), this);
    TWebShareProgress progress(QStringLiteral("Save WebShare file"), this);
    if (!RunWebShareDialog(dialog) || dialog.Result().isEmpty())
        return false;
    // After SaveAs, the autosave count restarts and the title and menus are brought up to date.
    const bool ok = fController->SaveAs(dialog.Result());
    fRoster->LastSaveTicks = Ticks();
    UpdateDisplay(false, QStringLiteral("SaveToWeb"));
    SetAllMenus();
    return ok;
}

bool TMainWindow::LoadFile(const QString& fileName) {
    // The wait cursor covers only the load itself. AfterLoad runs whether or not the load
    // succeeded, so the view and menus match whatever the document holds after the attempt.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = fController->Load(fileName, false);
    QApplication::restoreOverrideCursor();
    AfterLoad();
    return ok;
}

void TMainWindow::AfterLoad() {
    fRoster->LastSaveTicks = Ticks();
    // The view is given the roster again before UpdateDisplay refreshes it, and the menus are
    // recomputed last, after any read-only login the load set.
    fView->SetRoster(fRoster.get());
    UpdateDisplay(false, QStringLiteral("Load"));
    SetAllMenus();
}

void TMainWindow::FileNew() {
    if (!fController->AskSaveChanges())
        return;
    ClearRoster();
    SetAllMenus();
    if (GlobalSettings().ShowNewFileWizard)
        ShowHelp(true, kNewFileGuide);
}

void TMainWindow::FileOpen() {
    const QString product = ProductName();
    const QString filter = product + QStringLiteral(" Files (*.ros);;") + product +
                           QStringLiteral(" Encrypted (*.kve)");
    const QString current = fRoster->Filename();
    // The dialog starts in the folder of the open file, or the platform's default folder for the
    // untitled document.
    const QString folder = current == kUntitled ? QString() : QFileInfo(current).absolutePath();
    const QString file = AskOpenFileName(QStringLiteral("Open"), folder, filter);
    if (!file.isEmpty())
        LoadFile(file);
}

void TMainWindow::FileClose() {
    if (!fController->AskSaveChanges())
        return;
    ClearRoster();
    SetAllMenus();
}

bool TMainWindow::FileSave() {
    if (ReadOnlyMode())
        return false;
    std::unique_ptr<TWebShareProgress> progress;
    // The progress window is made only for a web file, and the pointer keeps it alive until Save
    // returns.
    if (fRoster->WebFileOpen())
        progress = std::make_unique<TWebShareProgress>(QStringLiteral("Save WebShare file"), this);
    const bool ok = fController->Save();
    fRoster->LastSaveTicks = Ticks();
    UpdateDisplay(false, QStringLiteral("Save"));
    return ok;
}

bool TMainWindow::FileSaveAs() {
    if (ReadOnlyMode() || Locked())
        return false;
    const QString current = fRoster->Filename();
    const auto name = UserInteraction().AskSaveFileName(
        QStringLiteral("Save As"), ProductName() + QStringLiteral(" files (*.ros)"),
        current == kUntitled ? QString() : current);
    // No name or an empty name means the dialog was cancelled; nothing is saved.
    if (!name || name->isEmpty())
        return false;
    const bool ok = fController->SaveAs(*name);
    fRoster->LastSaveTicks = Ticks();
    UpdateDisplay(false, QStringLiteral("SaveAs"));
    return ok;
}

void TMainWindow::FileBackup() {
    fController->Backup(false);
    fRoster->LastSaveTicks = Ticks();
}

void TMainWindow::FileRevert() {
    // Revert asks its own question: a save question first would offer to save the very changes
    // the user is about to throw away.
    const QString before = fRoster->Filename();
    const bool reverted = fController->Revert();
    // A file that no longer reads leaves the document cleared: the window shows that too.
    if (reverted || fRoster->Filename() != before)
        AfterLoad();
}

void TMainWindow::FileOptions() {
    // The options edit the attendance statuses, which the steps name by identifier.
    if (ShowOptionsDialog(this, *fRoster))
        fHistory->Clear();
    ApplySettingsToMenus();
    SetAllMenus();
    UpdateDisplay(false, QStringLiteral("Options"));
}

void TMainWindow::AutoFill(bool quickFill) {
    // RecordAutoFill runs the lambda and keeps the fill as one step under the given name. The
    // refresh callback lets the view redraw while the fill works. When nothing ran, no review
    // prompt or refresh follows.
    const bool ran = fHistory->RecordAutoFill(
        quickFill ? QStringLiteral("Quick Fill") : QStringLiteral("Auto Fill"), [&] {
            return RunAutoFillCommand(this, *fRoster, quickFill, [this] { fView->Refresh(); });
        });
    if (!ran)
        return;
    ShowReviewPrompt();
    UpdateDisplay(false, QStringLiteral("TfmMain.Build"));
    SetAllMenus();
}

void TMainWindow::UndoAutoFill() {
    if (fView->ScheduleGrid()->Editor()->ReadOnly())
        return;
    // StepBackAutoFill goes through the history rather than the roles directly, so the stack stays
    // in step with the schedule.
    fHistory->StepBackAutoFill();
    UpdateDisplay(false, QStringLiteral("UndoBuild"));
    SetAllMenus();
}

void TMainWindow::EditUndo() {
    if (!fView->ScheduleGrid()->Editor()->ReadOnly())
        fHistory->Stack()->undo();
}

void TMainWindow::EditRedo() {
    if (!fView->ScheduleGrid()->Editor()->ReadOnly())
        fHistory->Stack()->redo();
}

void TMainWindow::UpdateUndoActions() {
    const QUndoStack* stack = fHistory->Stack();
    const bool editable = !fView->ScheduleGrid()->Editor()->ReadOnly();
    QAction* undo = Action(QStringLiteral("actEditUndo"));
    QAction* redo = Action(QStringLiteral("actEditRedo"));
    // The actions are greyed out while the grid editor is read-only, but their texts still show
    // the names of the steps on the stack.
    undo->setEnabled(editable && stack->canUndo());
    redo->setEnabled(editable && stack->canRedo());
    undo->setText(stack->canUndo() ? QStringLiteral("&Undo ") + stack->undoText()
                                   : QStringLiteral("&Undo"));
    redo->setText(stack->canRedo() ? QStringLiteral("&Redo ") + stack->redoText()
                                   : QStringLiteral("&Redo"));
}

void TMainWindow::HistoryApplied() {
    // The grid's selection may name occupants the step took away.
    fView->ScheduleGrid()->Editor()->ClearSelection();
    UpdateDisplay(false, QStringLiteral("Undo"));
}

void TMainWindow::ShowReviewHelp() {
    ShowHelp(true, kReviewGuide);
}

void TMainWindow::EditCredentials() {
    TPerson* person = fView->SelectedPerson();
    if (!person || !fRoster->SecurityEnabled || !LoggedInAdminOrNone(*fRoster))
        return;
    // Credentials are made on first use, and only kept when they were saved.
    const bool made = !person->Credentials;
    // For a new record, reset() drops it when the editor returns false, so a cancelled edit leaves
    // the person without credentials, as before.
    if (made)
        person->Credentials = std::make_unique<TCredentials>(person);
    if (!::EditCredentials(this, *fRoster, *person->Credentials) && made)
        person->Credentials.reset();
    SetAllMenus();
}

QString TMainWindow::AboutText() {
    const QString product = ProductName();
    // The product name is escaped because the box shows rich text. The library lines read the
    // versions at run time, and libcurl falls back to "?" when it gives no version string.
    QString text = QStringLiteral("<h3>%1</h3><p>Version %2</p>")
                       .arg(product.toHtmlEscaped(), QStringLiteral(KESTROVA_VERSION));
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    text += QStringLiteral("<p>Built with Qt %1, running with Qt %2<br>zlib %3<br>%4<br>libcurl %5</p>")
                .arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()),
                     QString::fromLatin1(zlibVersion()),
                     QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION)),
                     QString::fromLatin1(curl && curl->version ? curl->version : "?"));
    // No licence has been chosen for the program yet: the box names none rather than guess one.
    return text;
}

void TMainWindow::ShowAbout() {
    // The box is opened modelessly and deletes itself when closed, so the window keeps no pointer
    // to it.
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About ") + ProductName(),
                                AboutText(), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("dlgAbout"));
    box->setTextFormat(Qt::RichText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TMainWindow::ShowMessagesWindow() {
    // With no Qt front end installed, the command does nothing; otherwise the shared log window is
    // shown and brought to the front.
    if (TQtInteraction* ui = QtInteraction()) {
        TfmDebug* window = ui->LogWindow();
        window->show();
        window->raise();
    }
}

void TMainWindow::ShowStatus(const QString& text) {
    if (text.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(text);
    // Each call restarts the expiry count and drops any lasting state; an empty text clears the
    // bar and leaves nothing to expire.
    fStatusShown = !text.isEmpty();
    fStatusLasting = false;
    fStatusTicks = Ticks();
}

void TMainWindow::ShowLastingStatus(const QString& text) {
    ShowStatus(text);
    // Only a shown text becomes lasting. It then outlives the one-tick expiry until eventFilter
    // sees the next mouse press or non-modifier key.
    fStatusLasting = fStatusShown;
}

QString TMainWindow::StatusText() const {
    return statusBar()->currentMessage();
}

void TMainWindow::ShowReviewPrompt() {
    fReviewLabel->show();
    fReviewTicks = Ticks();
}

bool TMainWindow::ReviewPromptVisible() const {
    return !fReviewLabel->isHidden();
}

void TMainWindow::SetTickSource(std::function<int()> ticks) {
    fTicks = std::move(ticks);
}

void TMainWindow::IdleProcessing() {
    // Nothing runs while a dialog is up or the document is busy: a save question or a save
    // must not start in the middle of another one.
    if (fInIdle || fClosing || fRoster->Loading || QApplication::activeModalWidget())
        return;
    // fInIdle also stops a re-entry: FileSave can show dialogs that run events, and CheckFileShare
    // checks the same flag.
    fInIdle = true;
    const int now = Ticks();
    const QString title = BrandCaption(fRoster->MainWindowTitle, kProductName, ProductName());
    if (windowTitle() != title)
        setWindowTitle(title);

    const TGlobalSettings& settings = GlobalSettings();
    // An untitled document has no file to save to: saving it would ask for a name every time.
    if (settings.AutoSave && !ReadOnlyMode() && fRoster->Filename() != kUntitled &&
        TicksSince(fRoster->LastSaveTicks, now) >= qint64(settings.AutoSaveMinutes) * 60000)
        FileSave();

    if (ReviewPromptVisible() && TicksSince(fReviewTicks, now) >= kReviewMs)
        fReviewLabel->hide();
    if (fStatusShown && !fStatusLasting && TicksSince(fStatusTicks, now) >= kStatusMs) {
        statusBar()->clearMessage();
        fStatusShown = false;
    }
    // A delayed UpdateDisplay is done here at most once per run.
    if (fDisplayPending)
        UpdateDisplay(false, QStringLiteral("Idle"));
    fInIdle = false;
}

void TMainWindow::CheckFileShare() {
    // Sharing the fInIdle guard with IdleProcessing keeps a share reload from running in the
    // middle of an autosave, and the other way round.
    if (fInIdle || fClosing || fRoster->Loading || QApplication::activeModalWidget())
        return;
    fInIdle = true;
    const bool reloaded = fController->CheckFileShare();
    fInIdle = false;
    // A reload counts as a load, so the view and menus are rebuilt. Otherwise a shared file only
    // has its title refreshed, since the title may show the sharing state.
    if (reloaded)
        AfterLoad();
    else if (fRoster->FileIsShared())
        setWindowTitle(BrandCaption(fRoster->MainWindowTitle, kProductName, ProductName()));
}

bool TMainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only the button release on the review label is taken; returning true keeps the label from
    // handling it too.
    if (watched == fReviewLabel && event->type() == QEvent::MouseButtonRelease) {
        ShowReviewHelp();
        return true;
    }
    // The next action ends a lasting status text; what that action says comes after.
    if (fStatusLasting &&
        (event->type() == QEvent::MouseButtonPress ||
         (event->type() == QEvent::KeyPress && !IsModifierKey(static_cast<QKeyEvent*>(event))))) {
        fStatusLasting = false;
        fStatusShown = false;
        statusBar()->clearMessage();
    }
    // The event is never swallowed here, so the press or key still reaches its target after the
    // status is cleared.
    return QMainWindow::eventFilter(watched, event);
}

bool TMainWindow::FormClose() {
    // Declining the save question keeps the window open before any backup question or settings
    // write.
    if (!fController->AskSaveChanges())
        return false;
    // The backup reminder is only asked for a document that exists as a file on disk. Closing goes
    // on only when answer.Answer reads mrYes or mrNo.
    if (GlobalSettings().BackupReminder && QFileInfo(fRoster->Filename()).isFile()) {
        TBackupAnswer answer;
        fController->Backup(true);
        if (answer.Answer != mrYes && answer.Answer != mrNo)
            return false;
    }
    StoreSettings();
    return true;
}

void TMainWindow::StoreSettings() {
    TConfigFiles& config = ConfigFiles();
    // BeginUpdate and EndUpdate bracket every settings write of the close. The colours are written
    // only when they differ from the defaults, and an untitled document keeps the previous
    // LastFileName.
    config.BeginUpdate();
    fMRU->Write();
    TGlobalSettings& settings = GlobalSettings();
    const TGlobalSettings defaults;
    if (settings.GridHiliteColor != defaults.GridHiliteColor)
        TGlobalIO::SaveIntSetting(QStringLiteral("GridHiliteColor"), settings.GridHiliteColor);
    if (settings.GridAltRowColor != defaults.GridAltRowColor)
        TGlobalIO::SaveIntSetting(QStringLiteral("GridAltRowColor"), settings.GridAltRowColor);
    if (fRoster->Filename() != kUntitled)
        settings.LastFileName = fRoster->Filename();
    TGlobalIO::SaveStrSetting(QStringLiteral("LastFileName"), settings.LastFileName);
    TGlobalIO::SaveIntSetting(QStringLiteral("PeopleTabFormat"), int(settings.PeopleTabFormat));
    if (const TPeoplePanel* people = fView->PeoplePanel()) {
        settings.PeopleShowFilter = people->Kind();
        TGlobalIO::SaveIntSetting(QStringLiteral("PeopleShowFilter"), int(people->Kind()));
    }
    TGlobalIO::SaveIntSetting(QStringLiteral("RolesPC_ActivePage"), settings.RolesPC_ActivePage);
    // The Ctrl key state at close is passed along with the opening and closing geometry.
    SaveFormGeometry(QStringLiteral("Main"), fOpenedGeometry, CurrentGeometry(this),
                     KeyIsDown(vkControl));
    config.EndUpdate();
}

void TMainWindow::closeEvent(QCloseEvent* event) {
    // Once FormClose has agreed, any later close goes through without asking again.
    if (fClosing) {
        event->accept();
        return;
    }
    if (!FormClose()) {
        event->ignore();
        return;
    }
    fClosing = true;
    // The timers stop before the close is accepted, so no autosave or share reload starts while
    // the window goes away.
    fIdleTimer->stop();
    fShareTimer->stop();
    event->accept();
}
