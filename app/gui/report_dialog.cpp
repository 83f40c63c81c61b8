/*
 * Runs the "Report Settings" dialog. It edits a working copy of a report definition (fWork), a
 * role, people and event selection (fSelection), and the dialog's controls. The constructor builds
 * the controls, resets the lists, and then loads the definition that fits the family. Signal
 * handlers write user changes into fSelection or fWork and redraw the check lists. fFilling is set
 * while code fills controls, so those handlers ignore changes made by code. OK and Close go
 * through SaveDefinition, which writes the controls into the roster definition named by the title.
 * OK then builds and previews a TScheduleReportRun, or hands a bulk e-mail to the composer.
 */
#include "app/gui/report_dialog.h"

#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "app/gui/dialog_parts.h"
#include "app/gui/print_preview_window.h"
#include "app/gui/report_email.h"
#include "app/gui/report_helpers.h"
#include "document/roster.h"
#include "document/security.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "foundation/settings.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"
#include "reports/paper.h"
#include "reports/print_preview.h"
#include "reports/schedule_reports.h"
#include "reports/word_bodies.h"

namespace {

// The ID of the definition the e-mail composer makes for a hard copy.

QDate DateOf(double serial) {
    // The time part is dropped with floor. A serial that cannot be decoded yields today's date.
    QDate date;
    QTime time;
    if (!DecodeSerial(std::floor(serial), date, time))
        return QDate::currentDate();
    return date;
}

double SerialOf(const QDate& date) {
    return EncodeSerial(date);
}

// Passed to ReportKindState, so the options and controls offered depend on whether someone is
// logged in.
bool LoggedIn() {
    return CurrentLogin().Person != nullptr;
}

// "#.#", "#", "#." or ".#" with either decimal separator.
bool MarginShape(const QString& text) {
    // Example: "2", "2.", ".5" and "1,25" match, while "", "." and "1.2.3" do not.
    static const QRegularExpression shape(QStringLiteral("^([0-9]+[.,]?[0-9]*|[.,][0-9]+)$"));
    return shape.match(text).hasMatch();
}

QString MarginText(double value, int decimals) {
    return RealFixed(value, decimals);
}

// Checkable, so ShowSelection can show which bulk action matches the current selection state.
QPushButton* SelectButton(QWidget* parent, const QString& name, const QString& text) {
    QPushButton* b = NewButton(parent, name, text);
    b->setCheckable(true);
    return b;
}

} // namespace

// The three dialog runners default to exec and are members, so they can be replaced. BuildControls
// must come first, because FillLists and RestoreForFamily fill its widgets. ApplyQuickReport then
// adjusts the loaded definition.
TfmReport::TfmReport(TRoster& roster, TReportFamily family, QWidget* parent)
    : TrvoForm(QStringLiteral("Report"), parent, kReportHelpContext), fRoster(roster),
      fFamily(family), fSelection(std::make_unique<TReportSelection>(roster)),
      fPreview(std::make_unique<TPrintPreview>()) {
    setObjectName(QStringLiteral("fmReport"));
    setWindowTitle(QStringLiteral("Report Settings"));
    RunFilterDialog = [](TfmAdvancedFilter& d) { return d.exec() == QDialog::Accepted; };
    RunTemplateDialog = [](TfmReportTemplate& d) { return d.exec() == QDialog::Accepted; };
    RunPropertiesDialog = [](TfmSelectPeopleProperties& d) {
        return d.exec() == QDialog::Accepted;
    };
    BuildControls();
    FillLists();
    RestoreForFamily();
    if (fFamily == rfQuickReport)
        ApplyQuickReport();
}

TfmReport::~TfmReport() = default;

void TfmReport::BuildControls() {
    fTitle = new QComboBox(this);
    fTitle->setObjectName(QStringLiteral("cbTitle"));
    fTitle->setEditable(true);
    fTitle->setInsertPolicy(QComboBox::NoInsert);
    fKind = new QComboBox(this);
    fKind->setObjectName(QStringLiteral("cbKind"));
    // Only the family's kinds are offered. LoadDefinition and SetKind append any other kind they
    // need to show.
    for (TReportType kind : FamilyKinds(fFamily))
        fKind->addItem(ReportTypeTitle(kind), int(kind));

    fPaperBox = new QGroupBox(QStringLiteral("Page"), this);
    fPaperBox->setObjectName(QStringLiteral("grpPaper"));
    fPaper = new QComboBox(fPaperBox);
    fPaper->setObjectName(QStringLiteral("cbPaper"));
    // The combo index is the TPaperType ordinal. StoreControls saves currentIndex as PaperType.
    for (int p = 0; p < kPaperTypeCount; ++p)
        fPaper->addItem(PaperName(TPaperType(p)));
    fPortrait = new QRadioButton(QStringLiteral("Portrait"), fPaperBox);
    fPortrait->setObjectName(QStringLiteral("rbPortrait"));
    fLandscape = new QRadioButton(QStringLiteral("Landscape"), fPaperBox);
    fLandscape->setObjectName(QStringLiteral("rbLandscape"));
    fMarginUnits = new QComboBox(fPaperBox);
    fMarginUnits->setObjectName(QStringLiteral("cbMarginUnits"));
    // The index is used as a TMarginUnits value in LoadDefinition, UnitsChanged and StoreControls,
    // so the items follow the muInches, muCentimeters order.
    fMarginUnits->addItems({MarginUnitsCaption(muInches), MarginUnitsCaption(muCentimeters)});
    const char* marginNames[] = {"edtMarginTop", "edtMarginBottom", "edtMarginLeft",
                                 "edtMarginRight"};
    // The validator allows only the locale's separator, but it accepts "" and "." as complete. The
    // editingFinished handler then finds those fail MarginShape and puts back the last accepted
    // text.
    const QString separator = QRegularExpression::escape(QString(DecimalSeparator()));
    for (int i = 0; i < 4; ++i) {
        fMargins[i] = new QLineEdit(fPaperBox);
        fMargins[i]->setObjectName(QLatin1String(marginNames[i]));
        fMargins[i]->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]*") + separator + QStringLiteral("?[0-9]*")),
            fMargins[i]));
        // fMarginTexts[i] keeps the last text that passed MarginShape, and a failing text is
        // replaced by it with focus returned to the box.
        connect(fMargins[i], &QLineEdit::editingFinished, this, [this, i] {
            if (MarginShape(fMargins[i]->text())) {
                fMarginTexts[i] = fMargins[i]->text();
                return;
            }
            fMargins[i]->setText(fMarginTexts[i]);
            fMargins[i]->setFocus();
        });
    }
    fColumns = new QSpinBox(fPaperBox);
    fColumns->setObjectName(QStringLiteral("spnColumns"));
    fColumns->setRange(1, 99);
    fRows = new QSpinBox(fPaperBox);
    fRows->setObjectName(QStringLiteral("spnRows"));
    fRows->setRange(1, 99);
    fRowsLabel = new QLabel(QStringLiteral("Rows"), fPaperBox);
    auto* paper = new QGridLayout(fPaperBox);
    paper->addWidget(new QLabel(QStringLiteral("Paper"), fPaperBox), 0, 0);
    paper->addWidget(fPaper, 0, 1, 1, 3);
    paper->addWidget(fPortrait, 1, 1);
    paper->addWidget(fLandscape, 1, 2);
    paper->addWidget(new QLabel(QStringLiteral("Margins"), fPaperBox), 2, 0);
    paper->addWidget(fMarginUnits, 2, 1, 1, 3);
    const char* marginLabels[] = {"Top", "Bottom", "Left", "Right"};
    // Places the margins in pairs. i/2 picks the row and i%2 the column pair, so Top and Bottom go
    // on row 3 and Left and Right on row 4, at columns 0/1 and 2/3.
    for (int i = 0; i < 4; ++i) {
        paper->addWidget(new QLabel(QLatin1String(marginLabels[i]), fPaperBox), 3 + i / 2,
                         (i % 2) * 2);
        paper->addWidget(fMargins[i], 3 + i / 2, (i % 2) * 2 + 1);
    }
    paper->addWidget(new QLabel(QStringLiteral("Columns"), fPaperBox), 5, 0);
    paper->addWidget(fColumns, 5, 1);
    paper->addWidget(fRowsLabel, 5, 2);
    paper->addWidget(fRows, 5, 3);

    fNameFormat = new QComboBox(this);
    fNameFormat->setObjectName(QStringLiteral("cbNameFormat"));
    // The index is used as a TNameFormat, and LoadDefinition clamps it to 0..2.
    fNameFormat->addItems({QStringLiteral("Firstname"), QStringLiteral("Firstname Surname"),
                           QStringLiteral("Surname, Firstname ")});
    fDateFormat = new QComboBox(this);
    fDateFormat->setObjectName(QStringLiteral("cbDateFormat"));
    fDateFormat->addItems(ReportDateFormats());
    fMergeRecipient = new QComboBox(this);
    fMergeRecipient->setObjectName(QStringLiteral("cbMergeRecipient"));
    fMergeRecipient->addItems(MergeRecipientCaptions());
    fFrom = new QDateEdit(this);
    fFrom->setObjectName(QStringLiteral("dtFrom"));
    fFrom->setCalendarPopup(true);
    fTo = new QDateEdit(this);
    fTo->setObjectName(QStringLiteral("dtTo"));
    fTo->setCalendarPopup(true);
    fFontFactor = new QLineEdit(this);
    fFontFactor->setObjectName(QStringLiteral("edtFontFactor"));
    fOptions = new QListWidget(this);
    fOptions->setObjectName(QStringLiteral("lstOptions"));
    fHideEventName = NewCheckBox(this, QStringLiteral("chkHideEventName"),
                                 QStringLiteral("Hide Event names"), false);
    fMeasure = new QComboBox(this);
    fMeasure->setObjectName(QStringLiteral("cbMeasure"));
    fMeasureLabel = new QLabel(QStringLiteral("Measure"), this);
    fMaxCols = new QLineEdit(this);
    fMaxCols->setObjectName(QStringLiteral("edtMaxCols"));
    // An empty text is allowed. StoreControls then reads it as 0.
    fMaxCols->setValidator(new QIntValidator(0, 999, fMaxCols));
    fMaxColsLabel = new QLabel(QStringLiteral("Maximum table columns"), this);

    auto* settings = new QFormLayout;
    settings->addRow(QStringLiteral("Title"), fTitle);
    settings->addRow(QStringLiteral("Report"), fKind);
    settings->addRow(QStringLiteral("Names"), fNameFormat);
    settings->addRow(QStringLiteral("Dates"), fDateFormat);
    settings->addRow(QStringLiteral("Recipients"), fMergeRecipient);
    auto* period = new QHBoxLayout;
    period->addWidget(fFrom);
    period->addWidget(new QLabel(QStringLiteral("to"), this));
    period->addWidget(fTo);
    settings->addRow(QStringLiteral("From"), period);
    settings->addRow(QStringLiteral("Multiply all font sizes by"), fFontFactor);
    settings->addRow(fMeasureLabel, fMeasure);
    settings->addRow(fMaxColsLabel, fMaxCols);

    // The lists start empty. ShowSelection adds one item per selection entry.
    const auto checkList = [this](const QString& name) {
        auto* list = new QListWidget(this);
        list->setObjectName(name);
        return list;
    };
    fRolesBox = new QGroupBox(QStringLiteral("Roles"), this);
    fRolesBox->setObjectName(QStringLiteral("grpRoles"));
    fRoles = checkList(QStringLiteral("lstRoles"));
    fRolesAll = SelectButton(this, QStringLiteral("btnRolesAll"), QStringLiteral("Select All"));
    fRolesNone = SelectButton(this, QStringLiteral("btnRolesNone"), QStringLiteral("Clear All"));
    fPeopleBox = new QGroupBox(QStringLiteral("Select People"), this);
    fPeopleBox->setObjectName(QStringLiteral("grpPeople"));
    fPeople = checkList(QStringLiteral("lstPeople"));
    fPeopleAll = SelectButton(this, QStringLiteral("btnPeopleAll"), QStringLiteral("Select All"));
    fPeopleNone = SelectButton(this, QStringLiteral("btnPeopleNone"), QStringLiteral("Clear All"));
    fPeopleScheduled =
        SelectButton(this, QStringLiteral("btnPeopleScheduled"), QStringLiteral("Is Scheduled"));
    fFilter = NewButton(this, QStringLiteral("btnFilter"), QStringLiteral("Filter"));
    fEventsBox = new QGroupBox(QStringLiteral("Events"), this);
    fEventsBox->setObjectName(QStringLiteral("grpEvents"));
    fEvents = checkList(QStringLiteral("lstEvents"));
    fEventsAll = SelectButton(this, QStringLiteral("btnEventsAll"), QStringLiteral("Select All"));
    fEventsNone = SelectButton(this, QStringLiteral("btnEventsNone"), QStringLiteral("Clear All"));
    const auto fillBox = [](QGroupBox* box, QListWidget* list, std::vector<QPushButton*> buttons) {
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(list);
        auto* row = new QHBoxLayout;
        for (QPushButton* b : buttons)
            row->addWidget(b);
        layout->addLayout(row);
    };
    fillBox(fRolesBox, fRoles, {fRolesAll, fRolesNone});
    fillBox(fPeopleBox, fPeople, {fPeopleAll, fPeopleNone, fPeopleScheduled, fFilter});
    fillBox(fEventsBox, fEvents, {fEventsAll, fEventsNone});

    fProperties =
        NewButton(this, QStringLiteral("btnProperties"), QStringLiteral("Select Properties"));
    fTemplate = NewButton(this, QStringLiteral("btnTemplate"), QStringLiteral("Template"));
    fOK = NewButton(this, QStringLiteral("btnOK"), QStringLiteral("OK"));
    fOK->setDefault(true);
    fClose = NewButton(this, QStringLiteral("btnClose"), QStringLiteral("&Close"));
    fDelete =
        NewButton(this, QStringLiteral("btnDelete"), QStringLiteral("Delete report definition"));
    QPushButton* help = NewButton(this, QStringLiteral("btnHelp"), QStringLiteral("Help"));

    auto* left = new QVBoxLayout;
    left->addLayout(settings);
    left->addWidget(fPaperBox);
    left->addWidget(new QLabel(QStringLiteral("Options"), this));
    left->addWidget(fOptions);
    left->addWidget(fHideEventName);
    auto* lists = new QHBoxLayout;
    lists->addWidget(fRolesBox);
    lists->addWidget(fPeopleBox);
    lists->addWidget(fEventsBox);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(lists, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fProperties);
    buttons->addWidget(fTemplate);
    buttons->addWidget(fDelete);
    buttons->addStretch();
    buttons->addWidget(help);
    buttons->addWidget(fOK);
    buttons->addWidget(fClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // Editing the text only recolours it. Picking an item (activated, which user choices emit)
    // loads that definition.
    connect(fTitle, &QComboBox::editTextChanged, this, &TfmReport::TitleEdited);
    connect(fTitle, &QComboBox::activated, this, &TfmReport::TitleChosen);
    // activated comes only from the user, so kinds chosen by code do not re-enter SetKind through
    // this handler.
    connect(fKind, &QComboBox::activated, this,
            [this](int index) { SetKind(TReportType(fKind->itemData(index).toInt())); });
    // currentIndexChanged also fires for changes made by code. UnitsChanged guards against that
    // with fFilling and the fUnits comparison.
    connect(fMarginUnits, &QComboBox::currentIndexChanged, this, &TfmReport::UnitsChanged);
    // A recipient change alters the options offered and what the selection lists, so both are
    // redrawn.
    connect(fMergeRecipient, &QComboBox::activated, this, [this](int index) {
        if (fFilling)
            return;
        fSelection->SetMergeRecipient(index);
        ApplyKindState();
        ShowSelection();
    });
    // Either date edit sends both dates to the selection and redraws the lists.
    const auto datesChanged = [this] {
        if (fFilling)
            return;
        fSelection->SetDates(SerialOf(fFrom->date()), SerialOf(fTo->date()));
        ShowSelection();
    };
    connect(fFrom, &QDateEdit::dateChanged, this, datesChanged);
    connect(fTo, &QDateEdit::dateChanged, this, datesChanged);
    connect(fOptions, &QListWidget::itemChanged, this, &TfmReport::OptionToggled);
    connect(fHideEventName, &QCheckBox::toggled, this,
            [this](bool on) { fWork.HideEventName = on; });

    // ShowSelection has one item per entry, so the row index of an item is the index of its
    // selection entry, the role separator included. Separator items are not checkable and are
    // skipped. fFilling stops the itemChanged signals that rebuilding the lists emits.
    const auto listChanged = [this](QListWidget* list, auto setChecked) {
        connect(
            list, &QListWidget::itemChanged, this, [this, list, setChecked](QListWidgetItem* item) {
                if (fFilling || !(item->flags() & Qt::ItemIsUserCheckable))
                    return;
                (fSelection.get()->*setChecked)(list->row(item), item->checkState() == Qt::Checked);
                ShowSelection();
            });
    };
    listChanged(fRoles, &TReportSelection::SetRoleChecked);
    listChanged(fPeople, &TReportSelection::SetPersonChecked);
    listChanged(fEvents, &TReportSelection::SetEventChecked);
    // Each bulk button runs one selection action and then redraws the lists.
    const auto button = [this](QPushButton* b, void (TReportSelection::*action)()) {
        connect(b, &QPushButton::clicked, this, [this, action] {
            (fSelection.get()->*action)();
            ShowSelection();
        });
    };
    button(fRolesAll, &TReportSelection::SelectAllRoles);
    button(fRolesNone, &TReportSelection::ClearAllRoles);
    button(fPeopleAll, &TReportSelection::SelectAllPeople);
    button(fPeopleNone, &TReportSelection::ClearAllPeople);
    button(fPeopleScheduled, &TReportSelection::IsScheduledPeople);
    button(fEventsAll, &TReportSelection::SelectAllEvents);
    button(fEventsNone, &TReportSelection::ClearAllEvents);
    connect(fFilter, &QPushButton::clicked, this, &TfmReport::EditFilter);
    connect(fTemplate, &QPushButton::clicked, this, &TfmReport::EditTemplate);
    connect(fProperties, &QPushButton::clicked, this, &TfmReport::EditProperties);
    // OK saves and runs the report but leaves the dialog open.
    connect(fOK, &QPushButton::clicked, this, [this] { RunReport(); });
    connect(fClose, &QPushButton::clicked, this, &TfmReport::CloseDialog);
    connect(fDelete, &QPushButton::clicked, this, &TfmReport::DeleteDefinition);
    connect(help, &QPushButton::clicked, this, [] { ShowHelp(false, kReportHelpContext); });
}

// "Costs" exists only with costing enabled, so index 3 may be missing. LoadDefinition clamps the
// measure index to the actual count.
void TfmReport::FillLists() {
    fFilling = true;
    fMeasure->clear();
    fMeasure->addItems(
        {QStringLiteral("Counts"), QStringLiteral("Hours"), QStringLiteral("Targets")});
    if (GlobalSettings().CostingEnabled)
        fMeasure->addItem(QStringLiteral("Costs"));
    fMeasure->setCurrentIndex(0);
    fSelection->Reset();
    fFrom->setDate(DateOf(fRoster.StartDate()));
    fTo->setDate(DateOf(fRoster.EndDate()));
    RefillTitles();
    fFilling = false;
}

// Rebuilds the titles from the visible definitions and keeps the typed text. setCurrentIndex(-1)
// stops the first item from replacing it. The caller's fFilling is restored, not cleared, so this
// can run inside other fills.
void TfmReport::RefillTitles() {
    const bool filling = fFilling;
    fFilling = true;
    const QString text = fTitle->currentText();
    fTitle->clear();
    for (TReportParms* d : fRoster.Reports->Items())
        if (DefinitionVisible(*d))
            fTitle->addItem(d->Name());
    fTitle->setCurrentIndex(-1);
    fTitle->setEditText(text);
    fFilling = filling;
}

// The definition is chosen by family: the visible hardcopy one, the profile by title, the quick
// report for the roster's span, or the title remembered in the family's setting. With none, a
// fresh default is loaded.
void TfmReport::RestoreForFamily() {
    TReportParms* found = nullptr;
    switch (fFamily) {
    case rfHardCopy:
        found = fRoster.Reports->FindIndex(kHardCopyID);
        if (found && !DefinitionVisible(*found))
            found = nullptr;
        break;
    case rfPersonalProfile:
        found = FindDefinition(fRoster, ReportTypeTitle(rtPersonalProfile));
        break;
    // A missing quick report definition is added to the roster with fixed page and name settings,
    // and it stays there.
    case rfQuickReport: {
        const QString title = QuickReportTitle(fRoster.StartDate(), fRoster.EndDate());
        found = FindDefinition(fRoster, title);
        if (!found) {
            found = fRoster.Reports->AddItem(0);
            found->SetName(title);
            found->ReportType = rtMaster;
            found->NameFormat = nfPrefnameLastname;
            found->DateFormat = 0;
            found->Orientation = 1;
            found->MarginUnits = muCentimeters;
            found->PageMarginTop = found->PageMarginBottom = 1.0;
            found->PageMarginLeft = found->PageMarginRight = 1.0;
            found->PaperType = pA4;
            found->HideEventName = false;
        }
        break;
    }
    default: {
        // An empty remembered title means no definition. A found one of a kind outside the family
        // is dropped as well.
        const QString title = TGlobalIO::GetStrSetting(FamilyTitleSetting(fFamily), QString());
        found = title.isEmpty() ? nullptr : FindDefinition(fRoster, title);
        // A family shows only its own kinds.
        if (found && !FamilyKinds(fFamily).contains(found->ReportType))
            found = nullptr;
        break;
    }
    }
    if (found) {
        LoadDefinition(*found);
        return;
    }
    // The fresh definition is not added to the roster. Its title is a kind title, so it shows grey
    // until SaveDefinition stores it under a typed name.
    TReportParms fresh;
    fresh.ReportType = FamilyDefaultKind(fFamily);
    fresh.SetName(ReportTypeTitle(fresh.ReportType));
    fresh.HideEventName = fresh.ReportType == rtCalendar;
    LoadDefinition(fresh);
}

// fFilling is held during the whole load, so none of the control changes below reach fSelection or
// fWork through their handlers.
void TfmReport::LoadDefinition(const TReportParms& d) {
    fFilling = true;
    fWork.AssignFrom(const_cast<TReportParms*>(&d));
    fWork.FontExpansion = d.FontExpansion;
    fWork.HideNonRecipients = d.HideNonRecipients;
    fWork.BookletStyle = d.BookletStyle;
    fWork.HideEventName = d.HideEventName;
    fWork.SMSText = d.SMSText;
    fWork.LoginUser = d.LoginUser;
    fWork.SetLoginUserID(d.LoginUserID());

    fTitle->setEditText(d.Name());
    // A kind outside the family list is appended, so the combo can still show it.
    int kindIndex = fKind->findData(int(d.ReportType));
    if (kindIndex < 0) {
        fKind->addItem(ReportTypeTitle(d.ReportType), int(d.ReportType));
        kindIndex = fKind->count() - 1;
    }
    fKind->setCurrentIndex(kindIndex);
    fPaper->setCurrentIndex(PaperTypeFromOrdinal(d.PaperType));
    (d.Orientation == 1 ? fLandscape : fPortrait)->setChecked(true);
    // Any unit other than inches is shown as centimetres. fUnits is set first, so UnitsChanged
    // sees no change to convert.
    fUnits = d.MarginUnits == muInches ? muInches : muCentimeters;
    fMarginUnits->setCurrentIndex(fUnits);
    const double margins[] = {d.PageMarginTop, d.PageMarginBottom, d.PageMarginLeft,
                              d.PageMarginRight};
    for (int i = 0; i < 4; ++i) {
        fMarginTexts[i] = MarginText(margins[i], 3);
        fMargins[i]->setText(fMarginTexts[i]);
    }
    // The stored values are clamped to the widgets' ranges, for example a PageColumns of 0 shows
    // 1.
    fColumns->setValue(std::clamp(d.PageColumns, 1, 99));
    fRows->setValue(std::clamp(d.PageRows, 1, 99));
    fNameFormat->setCurrentIndex(std::clamp(int(d.NameFormat), 0, 2));
    fDateFormat->setCurrentIndex(std::clamp(d.DateFormat, 0, int(ReportDateFormats().size()) - 1));
    fMergeRecipient->setCurrentIndex(std::clamp(d.MergeRecipient, 0, int(mrGroups)));
    fFontFactor->setText(MarginText(d.FontExpansion, 2));
    fHideEventName->setChecked(d.HideEventName);
    fMeasure->setCurrentIndex(std::clamp(int(d.ReportMeasure), 0, fMeasure->count() - 1));
    fMaxCols->setText(QString::number(d.MaxTableCols));

    // The selection is reset and loaded from the definition, and the date edits are set from the
    // selection's dates, not from d.
    fSelection->Reset();
    fSelection->Load(d);
    fFrom->setDate(DateOf(fSelection->DateFrom()));
    fTo->setDate(DateOf(fSelection->DateTo()));
    // fFilling is cleared before ApplyKindState and ShowSelection, which set and restore it
    // themselves.
    fFilling = false;
    ApplyKindState();
    ShowSelection();
    TitleEdited(fTitle->currentText());
}

// Example: a title that trims to the title of any report type counts as default, whatever the kind
// currently chosen.
bool TfmReport::IsDefaultTitle(const QString& title) const {
    const QString trimmed = title.trimmed();
    for (int k = 0; k < kReportTypeCount; ++k)
        if (ReportTypeTitle(TReportType(k)) == trimmed)
            return true;
    return false;
}

void TfmReport::TitleEdited(const QString& text) {
    QPalette palette = fTitle->palette();
    palette.setColor(QPalette::Text, IsDefaultTitle(text) ? Qt::gray : Qt::black);
    fTitle->setPalette(palette);
}

// Index -1 and fill-time signals are ignored, as is a name that no longer finds a definition.
void TfmReport::TitleChosen(int index) {
    if (fFilling || index < 0)
        return;
    if (TReportParms* d = FindDefinition(fRoster, fTitle->itemText(index)))
        LoadDefinition(*d);
}

void TfmReport::SetTitle(const QString& title) {
    fTitle->setEditText(title);
}

QString TfmReport::Title() const {
    return fTitle->currentText();
}

TReportType TfmReport::Kind() const {
    return TReportType(fKind->currentData().toInt());
}

// Does nothing while fFilling is set. The combo is changed under fFilling. A calendar forces
// hidden event names, and a template reset from ReportKindState replaces fWork's template before
// the selection and controls follow the kind.
void TfmReport::SetKind(TReportType kind) {
    if (fFilling)
        return;
    int index = fKind->findData(int(kind));
    if (index < 0) {
        fKind->addItem(ReportTypeTitle(kind), int(kind));
        index = fKind->count() - 1;
    }
    fFilling = true;
    fKind->setCurrentIndex(index);
    fFilling = false;
    // A title that only names a kind follows the kind.
    if (IsDefaultTitle(Title()))
        SetTitle(ReportTypeTitle(kind));
    fWork.ReportType = kind;
    if (kind == rtCalendar) {
        fWork.HideEventName = true;
        fHideEventName->setChecked(true);
    }
    const TReportKindState state =
        ReportKindState(kind, fMergeRecipient->currentIndex(), LoggedIn());
    if (!state.TemplateReset.isEmpty())
        fWork.Template = state.TemplateReset;
    fSelection->SetKind(kind);
    ApplyKindState();
    ShowSelection();
}

// Rebuilds the option list with ticks taken from fWork and adapts the other controls to the kind.
// A fixed column count forces "7", disabled columns reset to 1, and booklet style locks columns
// and orientation. RolesAllSelected changes only fSelection, so callers redraw the lists
// afterwards.
void TfmReport::ApplyKindState() {
    const TReportType kind = Kind();
    const TReportKindState state =
        ReportKindState(kind, fMergeRecipient->currentIndex(), LoggedIn());
    const bool filling = fFilling;
    fFilling = true;
    fOptions->clear();
    for (TReportOption option : state.Options) {
        auto* item = new QListWidgetItem(ReportOptionText(option, kind), fOptions);
        item->setData(Qt::UserRole, int(option));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(ReportOptionValue(fWork, option) ? Qt::Checked : Qt::Unchecked);
    }
    setWindowTitle(state.Caption);
    fRolesBox->setEnabled(state.RolesEnabled);
    fPeopleBox->setEnabled(state.PeopleEnabled);
    fEventsBox->setEnabled(state.EventsEnabled);
    fNameFormat->setEnabled(state.EventsEnabled);
    fDateFormat->setEnabled(state.EventsEnabled);
    fPeopleBox->setTitle(state.PeopleTitle);
    fRows->setVisible(state.RowsShown);
    fRowsLabel->setVisible(state.RowsShown);
    fMaxCols->setVisible(state.MaxColumnsShown);
    fMaxColsLabel->setVisible(state.MaxColumnsShown);
    fMaxCols->setEnabled(!state.MaxColumnsFixed);
    if (state.MaxColumnsFixed)
        fMaxCols->setText(QStringLiteral("7"));
    fMeasure->setVisible(state.MeasureShown);
    fMeasureLabel->setVisible(state.MeasureShown);
    fProperties->setVisible(state.PropertiesShown);
    fTemplate->setVisible(state.TemplateShown);
    fPaperBox->setVisible(state.PaperShown);
    fColumns->setEnabled(state.ColumnsEnabled && !fWork.BookletStyle);
    if (!state.ColumnsEnabled)
        fColumns->setValue(1);
    fLandscape->setEnabled(!fWork.BookletStyle);
    fPortrait->setEnabled(!fWork.BookletStyle);
    if (state.RolesAllSelected)
        fSelection->SelectAllRoles();
    fFilling = filling;
}

// Rebuilds all three lists from fSelection and sets each bulk button to match the selection's
// reported button state.
void TfmReport::ShowSelection() {
    const bool filling = fFilling;
    fFilling = true;
    const auto check = [](QListWidget* list, const QString& text, bool checked) {
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        return item;
    };
    fRoles->clear();
    for (const TRoleEntry& e : fSelection->Roles()) {
        if (e.IsSeparator()) {
            auto* item = new QListWidgetItem(QStringLiteral(" Role groups "), fRoles);
            item->setFlags(Qt::NoItemFlags);
            item->setForeground(Qt::blue);
            item->setTextAlignment(Qt::AlignCenter);
            continue;
        }
        check(fRoles, e.Name(), e.Checked);
    }
    fPeople->clear();
    for (const TPeopleEntry& e : fSelection->People())
        check(fPeople, e.IsMasterCopy() ? kMasterCopyCaption : e.Person->ViewName(), e.Checked);
    fEvents->clear();
    for (const TEventEntry& e : fSelection->Events())
        check(fEvents, e.Event->Name(), e.Checked);
    fRolesAll->setChecked(fSelection->RolesButton() == cbSelectAll);
    fRolesNone->setChecked(fSelection->RolesButton() == cbClearAll);
    fPeopleAll->setChecked(fSelection->PeopleButton() == cbSelectAll);
    fPeopleNone->setChecked(fSelection->PeopleButton() == cbClearAll);
    fPeopleScheduled->setChecked(fSelection->PeopleButton() == cbIsScheduled);
    fEventsAll->setChecked(fSelection->EventsButton() == cbSelectAll);
    fEventsNone->setChecked(fSelection->EventsButton() == cbClearAll);
    fFilling = filling;
}

// Converts the margin texts when the units change, with unreadable text counted as 0. Example:
// 2.54 cm becomes 1.0000 in (4 decimals), and 1 in becomes 2.540 cm.
void TfmReport::UnitsChanged() {
    const TMarginUnits units = TMarginUnits(fMarginUnits->currentIndex());
    if (fFilling || units == fUnits)
        return;
    for (int i = 0; i < 4; ++i) {
        double value = 0;
        try {
            value = RealFromText(fMargins[i]->text());
        } catch (const EConvertError&) {
            value = 0;
        }
        fMarginTexts[i] =
            units == muInches ? MarginText(value / 2.54, 4) : MarginText(value * 2.54, 3);
        fMargins[i]->setText(fMarginTexts[i]);
    }
    fUnits = units;
}

void TfmReport::OptionToggled(QListWidgetItem* item) {
    if (fFilling)
        return;
    const TReportOption option = TReportOption(item->data(Qt::UserRole).toInt());
    const bool on = item->checkState() == Qt::Checked;
    // Unticking the PDF option is undone under fFilling, so fWork never records it as off.
    if (option == roCreatePDF) {
        // The viewer's PDF is always written.
        fFilling = true;
        item->setCheckState(Qt::Checked);
        fFilling = false;
        return;
    }
    SetReportOptionValue(fWork, option, on);
    // Turning booklet order on sets 2 columns and landscape and locks them. Turning it off only
    // unlocks them and keeps their values.
    if (option == roBookletStylePageOrder) {
        if (on) {
            fColumns->setValue(2);
            fLandscape->setChecked(true);
        }
        fColumns->setEnabled(!on);
        fLandscape->setEnabled(!on);
        fPortrait->setEnabled(!on);
    }
}

QStringList TfmReport::OfferedOptions() const {
    QStringList texts;
    for (int i = 0; i < fOptions->count(); ++i)
        texts << fOptions->item(i)->text();
    return texts;
}

// An option not in the list counts as unchecked.
bool TfmReport::OptionChecked(TReportOption option) const {
    for (int i = 0; i < fOptions->count(); ++i)
        if (fOptions->item(i)->data(Qt::UserRole).toInt() == option)
            return fOptions->item(i)->checkState() == Qt::Checked;
    return false;
}

void TfmReport::SetOptionChecked(TReportOption option, bool checked) {
    for (int i = 0; i < fOptions->count(); ++i)
        if (fOptions->item(i)->data(Qt::UserRole).toInt() == option)
            fOptions->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Writes every control and the working copy's non-control fields into d, ending with the
// selection. The login owner is written only when someone is logged in.
void TfmReport::StoreControls(TReportParms& d) const {
    d.ReportType = Kind();
    d.PaperType = fPaper->currentIndex();
    d.Orientation = fLandscape->isChecked() ? 1 : 0;
    d.MarginUnits = TMarginUnits(fMarginUnits->currentIndex());
    double* margins[] = {&d.PageMarginTop, &d.PageMarginBottom, &d.PageMarginLeft,
                         &d.PageMarginRight};
    // A margin text that fails MarginShape is replaced by the last accepted one. If conversion
    // still fails, d's value stays.
    for (int i = 0; i < 4; ++i) {
        try {
            *margins[i] = RealFromText(MarginShape(fMargins[i]->text()) ? fMargins[i]->text()
                                                                        : fMarginTexts[i]);
        } catch (const EConvertError&) {
            // Unreadable texts are kept out by the boxes; the stored value stays.
        }
    }
    d.PageColumns = fColumns->value();
    d.PageRows = fRows->value();
    d.NameFormat = TNameFormat(fNameFormat->currentIndex());
    d.DateFormat = fDateFormat->currentIndex();
    d.MergeRecipient = fMergeRecipient->currentIndex();
    d.VerticalAxisRoles = fWork.VerticalAxisRoles;
    d.HideNonScheduledEvents = fWork.HideNonScheduledEvents;
    d.HideNonRecipients = fWork.HideNonRecipients;
    d.BookletStyle = fWork.BookletStyle;
    d.ShowAttendanceCols = fWork.ShowAttendanceCols;
    d.ShowContactList = fWork.ShowContactList;
    d.CopyEmailToGroup = fWork.CopyEmailToGroup;
    d.CombineEventsForEachDay = fWork.CombineEventsForEachDay;
    d.HideBirthdates = fWork.HideBirthdates;
    d.HideEventName = fHideEventName->isChecked();
    for (int i = 0; i < fOptions->count(); ++i)
        SetReportOptionValue(d, TReportOption(fOptions->item(i)->data(Qt::UserRole).toInt()),
                             fOptions->item(i)->checkState() == Qt::Checked);
    d.DateFrom = SerialOf(fFrom->date());
    d.DateTo = SerialOf(fTo->date());
    // DefaultDates is true only when both dates equal the floored start and end of the roster.
    d.DefaultDates =
        d.DateFrom == std::floor(fRoster.StartDate()) && d.DateTo == std::floor(fRoster.EndDate());
    // Only a factor above 0 and up to 20 is taken. A readable value outside that range leaves
    // d.FontExpansion as it was, and unreadable text takes fWork's value.
    try {
        const double factor = RealFromText(fFontFactor->text());
        if (factor > 0 && factor <= 20)
            d.FontExpansion = factor;
    } catch (const EConvertError&) {
        d.FontExpansion = fWork.FontExpansion;
    }
    // max guards against index -1 when the measure combo has no current item.
    d.ReportMeasure = TReportMeasure(std::max(0, fMeasure->currentIndex()));
    // toInt returns 0 for an empty text.
    d.MaxTableCols = fMaxCols->text().toInt();
    d.Filter = fWork.Filter;
    d.Fields = fWork.Fields;
    d.Template = fWork.Template;
    d.EmailSubject = fWork.EmailSubject;
    d.EmailBody = fWork.EmailBody;
    d.SMSText = fWork.SMSText;
    fSelection->Save(d);
    // The "visible to all users" option clears the owner, otherwise the current user owns it.
    // Without a login the stored owner is left unchanged.
    if (TPerson* user = CurrentLogin().Person) {
        const bool everyone = OptionChecked(roReportVisibleToAllUsers);
        d.LoginUser = everyone ? nullptr : user;
        d.SetLoginUserID(everyone ? 0 : user->IDX);
    }
}

// Kinds without a title setting key remember nothing.
void TfmReport::RememberTitle(const TReportParms& d) const {
    const QString key = KindTitleSetting(d.ReportType);
    if (!key.isEmpty())
        TGlobalIO::SaveStrSetting(key, d.Name());
}

// A blank title saves nothing and returns null. Otherwise the definition with that title is
// updated, or added, and the title list and text are refreshed to its name.
TReportParms* TfmReport::SaveDefinition() {
    const QString title = Title().trimmed();
    if (title.isEmpty())
        return nullptr;
    TReportParms* d = FindDefinition(fRoster, title);
    if (!d) {
        d = fRoster.Reports->AddItem(0);
        d->SetName(title);
    }
    // Preset so that a rejected font factor in StoreControls leaves the working value, which is
    // then read back into fWork.
    d->FontExpansion = fWork.FontExpansion;
    StoreControls(*d);
    fWork.FontExpansion = d->FontExpansion;
    RememberTitle(*d);
    RefillTitles();
    SetTitle(d->Name());
    return d;
}

bool TfmReport::RunReport() {
    TReportParms* d = SaveDefinition();
    if (!d)
        return false;
    // A bulk e-mail definition prints nothing: its recipients go straight to the composer.
    if (d->ReportType == rtBulkEmail) {
        TReportMailing mailing;
        mailing.Roster = &fRoster;
        mailing.Definition = d;
        mailing.Selection = fSelection.get();
        const bool queued = ComposeMessage(this, fRoster, ReportMailRequest(mailing));
        KeepComposedTexts(*d);
        return queued;
    }
    // For kinds that do not print, the definition is still saved and only a message is shown.
    if (!ReportKindPrints(d->ReportType)) {
        ShowMessageBox(QStringLiteral("\"") + ReportTypeTitle(d->ReportType) +
                           QStringLiteral("\" reports are not printed by this version."),
                       mtInformation);
        return false;
    }
    // The progress window exists only while Build runs, and OnRunStarted receives it. It is gone
    // before the preview opens.
    TScheduleReportRun run(fRoster, *d, *fSelection, *fPreview);
    bool built;
    {
        TfmReportProgress progress(this);
        if (OnRunStarted)
            OnRunStarted(progress);
        built = run.Build();
    }
    if (!built)
        return false;
    if (!run.Errors().isEmpty())
        ShowMessageBox(run.Errors().join(u'\n'), mtError);
    // The lambda captures run, d and the selection by reference. All of them outlive this scope
    // object, which lasts until RunReport returns.
    const TScopedWordExport word(
        TWordExport{WordPageOf(run, fRoster), [&](TWordWriter& w, QString* why) {
                        return WriteWordDocument(w, run, fRoster, *d, *fSelection, why);
                    }});
    TReportMailing mailing;
    mailing.Roster = &fRoster;
    mailing.Definition = d;
    mailing.Selection = fSelection.get();
    mailing.Copies = run.Copies();
    {
        // The mailing scope ends when Preview returns, so e-mail is offered only while this run's
        // preview is open.
        TReportMailingScope offerEmail(std::move(mailing));
        run.Report().Preview();
    }
    KeepComposedTexts(*d);
    return true;
}

void TfmReport::KeepComposedTexts(const TReportParms& d) {
    // The composer wrote its texts into the definition; saving the dialog later must not put
    // the ones it opened with back.
    fWork.EmailSubject = d.EmailSubject;
    fWork.EmailBody = d.EmailBody;
}

// With a blank title nothing is saved, but the hardcopy definition is still removed before the
// dialog closes.
void TfmReport::CloseDialog() {
    SaveDefinition();
    if (TReportParms* hardCopy = fRoster.Reports->FindIndex(kHardCopyID))
        fRoster.Reports->Delete(hardCopy->Index());
    accept();
}

void TfmReport::DeleteDefinition() {
    TReportParms* d = FindDefinition(fRoster, Title());
    if (!d)
        return;
    // The roster's reminder definition is refused, and any other definition needs a Yes.
    // Afterwards the title falls back to the current kind's default.
    if (d == fRoster.ReminderParms) {
        ShowMessageBox(QStringLiteral("The reminder settings \"") + d->Name() +
                           QStringLiteral("\" cannot be deleted."),
                       mtInformation);
        return;
    }
    if (ShowMessageBox(QStringLiteral("Delete the report definition \"") + d->Name() +
                           QStringLiteral("\"?"),
                       mtConfirmation, mbYesNo) != mrYes)
        return;
    fRoster.Reports->Delete(d->Index());
    SetTitle(ReportTypeTitle(Kind()));
    RefillTitles();
}

// A cancelled filter dialog changes nothing. An accepted one updates both fWork and the selection,
// then the lists.
void TfmReport::EditFilter() {
    TfmAdvancedFilter dialog(fWork.Filter, this);
    if (!RunFilterDialog(dialog))
        return;
    fWork.Filter = dialog.Expression();
    fSelection->SetFilter(fWork.Filter);
    ShowSelection();
}

// The template and properties dialogs change fWork only. The roster gets the change at the next
// save.
void TfmReport::EditTemplate() {
    TfmReportTemplate dialog(fWork.Template, this);
    if (RunTemplateDialog(dialog))
        fWork.Template = dialog.Lines();
}

void TfmReport::EditProperties() {
    TfmSelectPeopleProperties dialog(fWork.Fields, fRoster.UserDefinedFields, this);
    if (RunPropertiesDialog(dialog))
        fWork.Fields = dialog.Fields();
}

// Called after construction, when fFilling is clear, so SetKind runs fully. setCurrentIndex emits
// no activated signal, so the recipients are also set on the selection. The dates are set under
// fFilling and sent directly as floored serials.
void TfmReport::ApplyQuickReport() {
    SetKind(rtMaster);
    fMergeRecipient->setCurrentIndex(mrIndividuals);
    fSelection->SetMergeRecipient(mrIndividuals);
    fFilling = true;
    fFrom->setDate(DateOf(fRoster.StartDate()));
    fTo->setDate(DateOf(fRoster.EndDate()));
    fFilling = false;
    fSelection->SetDates(std::floor(fRoster.StartDate()), std::floor(fRoster.EndDate()));
    fSelection->ClearAllPeople();
    fSelection->SetPersonChecked(0, true);
    // Events are checked only when they are enabled.
    for (int i = 0; i < int(fSelection->Events().size()); ++i)
        fSelection->SetEventChecked(i, fSelection->Events()[std::size_t(i)].Event->Enabled);
    fSelection->SelectAllRoles();
    fWork.FontExpansion = 0.8;
    fFontFactor->setText(MarginText(0.8, 2));
    // The four options are cleared in fWork and in the list, so StoreControls saves them as off.
    for (TReportOption option : {roPrintRolesonVerticalAxis, roHideDatesWhereRecipientNotScheduled,
                                 roHideAllNamesOtherThanRecipient, roShowContactList}) {
        SetReportOptionValue(fWork, option, false);
        SetOptionChecked(option, false);
    }
    ShowSelection();
}

void ShowReportDialog(QWidget* parent, TRoster& roster, TReportFamily family) {
    TfmReport dialog(roster, family, parent);
    dialog.exec();
}

// The dialog is built but never shown. The loaded quick report is saved and run at once, and the
// result of RunReport is returned.
bool RunQuickReport(QWidget* parent, TRoster& roster) {
    TfmReport dialog(roster, rfQuickReport, parent);
    return dialog.RunReport();
}
