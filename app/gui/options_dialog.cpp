/*
 * Builds the Options dialog: a list of page names on the left drives a stacked widget of eleven
 * pages, each made by one Build method that fills its controls from the roster, the global
 * settings or the relay settings. Changes reach those stores only in Store, which runs from accept
 * after the encryption password is confirmed; the update check and reset buttons act at once.
 * Numbers that fail to parse leave the old setting unchanged. PageNames(), the Build call order in
 * the constructor and the rows added by AddPage must stay in step, since SelectPage turns a name
 * into a stack index by position.
 */
#include "app/gui/options_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/gui/activities_dialog.h"
#include "app/gui/branding.h"
#include "app/gui/credentials_dialog.h"
#include "app/gui/dialog_parts.h"
#include "app/gui/secret_store.h"
#include "app/gui/web_update.h"
#include "document/credentials.h"
#include "document/roster.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "engine/auto_fill.h"
#include "engine/time_slot.h"
#include "foundation/config.h"
#include "foundation/settings.h"
#include "messaging/relay_settings.h"
#include "foundation/utils.h"

namespace {

// Store clamps the look-back days into 0 to this limit.
constexpr int kMaxLookBackDays = 3000;
// 365.25 / 12 days a month, so one month is 730.5 hours; BreakHours and the unit choice in
// BuildAutoFill both use this value.
constexpr double kHoursPerMonth = 24 * 30.4375;
// Index order matches the unit numbers chosen in BuildAutoFill (0 minutes to 3 months), and
// BreakHours compares against these same texts.
const char* const kBreakUnits[] = {"Minutes", "Hours", "Days", "Months"};
// The combo index is stored as the mail protocol; UpdateEmailControls treats 1 as SMTP and 2 as
// Amazon SES.
const char* const kProtocols[] = {"MAPI", "SMTP (Default)", "Amazon SES"};
const char* const kSSLModes[] = {"SSL Off", "SSL On", "SSL + StartTLS"};
// Store casts the combo index to TSMTPAuthMethod, so this order must follow that enum's order.
const char* const kAuthMethods[] = {"No Authentication", "Plain", "Login",
                                    "Cram-MD5",          "NTLM",  "MSN"};
// Indexed by each TChoicePref::Choice number; BuildAutoFill skips any number outside this table.
const char* const kChoices[] = {"1. Best combined score",
                                "2. Highest target percent",
                                "3. Least times scheduled for role(+lookback)",
                                "4. Least recent date scheduled",
                                "5. Lowest number of possible events",
                                "6. Not selected in scheduling period",
                                "7. Least times scheduled (all roles)",
                                "8. Least times scheduled for role(-lookback)",
                                "9. Best usage score",
                                "10.Highest Event Priority"};

// Keeps only letters and digits of the caption, so "Open and Save" gives "pageOpenandSave".
QString Name(const QString& prefix, const QString& caption) {
    QString name = prefix;
    for (QChar c : caption)
        if (c.isLetterOrNumber())
            name += c;
    return name;
}

QLineEdit* Edit(QWidget* page, const QString& name, const QString& value) {
    auto* edit = new QLineEdit(value, page);
    edit->setObjectName(name);
    return edit;
}

QLineEdit* PasswordEdit(QWidget* page, const QString& name, const QString& value) {
    QLineEdit* edit = Edit(page, name, value);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QComboBox* Combo(QWidget* page, const QString& name, const QStringList& items, int index) {
    auto* box = new QComboBox(page);
    box->setObjectName(name);
    box->addItems(items);
    // An index outside the items, such as a stored value from a longer list, falls back to the
    // first item.
    box->setCurrentIndex(index >= 0 && index < items.size() ? index : 0);
    return box;
}

template <size_t N> QStringList Texts(const char* const (&table)[N]) {
    QStringList list;
    for (const char* text : table)
        list << QString::fromLatin1(text);
    return list;
}

QPushButton* Button(QWidget* page, const QString& name, const QString& text) {
    auto* button = new QPushButton(text, page);
    button->setObjectName(name);
    // Without this a focused button would become the default and take Enter away from the dialog's
    // OK.
    button->setAutoDefault(false);
    return button;
}

// Numbers that do not convert keep the value they had.
void StoreInt(const QLineEdit* edit, int& target) {
    bool ok = false;
    // Surrounding spaces are ignored, so " 30 " stores 30, while "30 min" or an empty box leaves
    // the target as it was.
    const int value = edit->text().trimmed().toInt(&ok);
    if (ok)
        target = value;
}

void StoreReal(const QLineEdit* edit, double& target) {
    // When RealFromText throws EConvertError the target keeps its previous value, the same rule as
    // StoreInt.
    try {
        target = RealFromText(edit->text().trimmed());
    } catch (const EConvertError&) {
    }
}

bool Whole(double value) {
    // The tolerance absorbs rounding from the divisions in BuildAutoFill, so 1461 / 730.5 counts
    // as exactly 2.
    return std::fabs(value - std::round(value)) < 1e-9;
}

QListWidget* CheckList(QWidget* page, const QString& name) {
    auto* list = new QListWidget(page);
    list->setObjectName(name);
    return list;
}

QListWidgetItem* CheckItem(QListWidget* list, const QString& text, bool checked, int data) {
    auto* item = new QListWidgetItem(text, list);
    // The item is checkable but not editable, so the caption cannot change while its number rides
    // along in UserRole.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // The number stays with the item when rows are moved, so Store reads the identity from here
    // and not from the row.
    item->setData(Qt::UserRole, data);
    return item;
}

TPPMSettings Ticked(const QListWidget* list) {
    TPPMSettings result;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->checkState() == Qt::Checked)
            result.push_back(
                static_cast<TProfileManagerProperty>(list->item(row)->data(Qt::UserRole).toInt()));
    return result;
}

QStringList NonEmptyLines(const QPlainTextEdit* edit) {
    QStringList result;
    for (const QString& line : edit->toPlainText().split(u'\n')) {
        // Lines are trimmed and blank ones dropped, so trailing spaces never become part of a
        // name.
        const QString name = line.trimmed();
        if (!name.isEmpty())
            result << name;
    }
    return result;
}

} // namespace

// Turns a break shown in the editor's unit back into hours: 90 Minutes gives 1.5, 2 Days gives 48,
// 1 Months gives 730.5; "Hours" and any unknown text return the value unchanged.
double BreakHours(double value, const QString& unit) {
    if (unit == QLatin1String("Minutes"))
        return value / 60;
    if (unit == QLatin1String("Days"))
        return value * 24;
    if (unit == QLatin1String("Months"))
        return value * kHoursPerMonth;
    return value;
}

// The order here is the order of the Build calls in the constructor; SelectPage and CurrentPage
// rely on that to map names to stack indices.
QStringList TfmOptions::PageNames() {
    return {QStringLiteral("Organization"),   QStringLiteral("Open and Save"),
            QStringLiteral("Import"),         QStringLiteral("Auto Fill"),
            QStringLiteral("Email"),          QStringLiteral("Report"),
            QStringLiteral("WebShare"),       QStringLiteral("Attendance Status"),
            QStringLiteral("Custom fields"),  QStringLiteral("Other"),
            QStringLiteral("Profile Manager")};
}

TfmOptions::TfmOptions(TRoster& roster, QWidget* parent)
    : TrvoForm(QStringLiteral("fmOptions"), parent), fRoster(roster),
      fConfirmedPassword(roster.SavePassword) {
    setWindowTitle(QStringLiteral("Options"));
    fPageList = new QListWidget(this);
    fPageList->setObjectName(QStringLiteral("lstPages"));
    fPageList->setMaximumWidth(170);
    fPages = new QStackedWidget(this);
    fPages->setObjectName(QStringLiteral("stkPages"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    fCancel = buttons->button(QDialogButtonBox::Cancel);
    fCancel->setObjectName(QStringLiteral("btnCancel"));

    // Each Build call adds one list row and one stack page, so this order fixes the page indices.
    BuildOrganization();
    BuildOpenAndSave();
    BuildImport();
    BuildAutoFill();
    BuildEmail();
    BuildReport();
    BuildWebShare();
    BuildAttendance();
    BuildCustomFields();
    BuildOther();
    BuildProfileManager();

    auto* body = new QHBoxLayout;
    body->addWidget(fPageList);
    body->addWidget(fPages, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);

    // The list row selects the stack page; both were filled together by AddPage, so the indices
    // match.
    connect(fPageList, &QListWidget::currentRowChanged, fPages, &QStackedWidget::setCurrentIndex);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfmOptions::reject);
    // Shows the first page when no page is asked for.
    fPageList->setCurrentRow(0);
}

TfmOptions::~TfmOptions() = default;

QWidget* TfmOptions::AddPage(const QString& name) {
    auto* page = new QWidget(fPages);
    // Pages are added to the stack and the list together, keeping row i and page i the same page.
    page->setObjectName(Name(QStringLiteral("page"), name));
    fPages->addWidget(page);
    fPageList->addItem(name);
    return page;
}

bool TfmOptions::SelectPage(const QString& page) {
    // The match is exact and case-sensitive; an unknown name returns false and leaves the current
    // page as it is.
    const int index = PageNames().indexOf(page);
    if (index < 0)
        return false;
    fPageList->setCurrentRow(index);
    return true;
}

QString TfmOptions::CurrentPage() const {
    // value() gives an empty string when the stack has no current page (index -1).
    return PageNames().value(fPages->currentIndex());
}

void TfmOptions::BuildOrganization() {
    QWidget* page = AddPage(QStringLiteral("Organization"));
    const TGlobalSettings& gs = GlobalSettings();
    fOrgTitle = Edit(page, QStringLiteral("edtOrgTitle"), fRoster.OrgTitle);
    fSecurityEnabled =
        NewCheckBox(page, QStringLiteral("chkSecurityEnabled"),
                    QStringLiteral("Enable Login Authentication"), fRoster.SecurityEnabled);
    auto* guest =
        Button(page, QStringLiteral("btnGuestCredentials"), QStringLiteral("Guest Credentials"));
    fCheckUpdates =
        NewCheckBox(page, QStringLiteral("chkCheckProgramUpdates"),
                    QStringLiteral("Check for Updates at start-up"), gs.CheckProgramUpdates);
    auto* checkNow =
        Button(page, QStringLiteral("btnCheckForUpdates"), QStringLiteral("Check for updates"));
    auto* reset = Button(page, QStringLiteral("btnResetUpdates"), QStringLiteral("Reset"));

    auto* form = new QFormLayout(page);
    form->addRow(QStringLiteral("Organization name"), fOrgTitle);
    form->addRow(fSecurityEnabled);
    form->addRow(guest);
    form->addRow(fCheckUpdates);
    auto* updates = new QHBoxLayout;
    updates->addWidget(checkNow);
    updates->addWidget(reset);
    updates->addStretch();
    form->addRow(updates);

    connect(guest, &QPushButton::clicked, this, &TfmOptions::EditGuestCredentials);
    connect(checkNow, &QPushButton::clicked, this, &TfmOptions::CheckForUpdates);
    connect(reset, &QPushButton::clicked, this, &TfmOptions::ResetUpdateFlags);
}

void TfmOptions::BuildOpenAndSave() {
    QWidget* page = AddPage(QStringLiteral("Open and Save"));
    const TGlobalSettings& gs = GlobalSettings();
    fSaveCompressed = NewCheckBox(page, QStringLiteral("chkSaveCompressed"),
                                  QStringLiteral("Save Compressed"), gs.SaveCompressed);
    fOpenRecentFile =
        NewCheckBox(page, QStringLiteral("chkOpenRecentFile"),
                    QStringLiteral("Open most recent file at start-up"), gs.OpenRecentFile);
    fBackupReminder = NewCheckBox(page, QStringLiteral("chkBackupReminder"),
                                  QStringLiteral("Backup reminder on exit"), gs.BackupReminder);
    fAutoSave =
        NewCheckBox(page, QStringLiteral("chkAutoSave"), QStringLiteral("Auto Save"), gs.AutoSave);
    fAutoSaveMinutes =
        Edit(page, QStringLiteral("edtAutoSaveMinutes"), QString::number(gs.AutoSaveMinutes));
    fSaveEncrypted = NewCheckBox(page, QStringLiteral("chkSaveEncrypted"),
                                 QStringLiteral("Save Encrypted"), !fRoster.SavePassword.isEmpty());
    fSavePassword = PasswordEdit(page, QStringLiteral("edtSavePassword"), fRoster.SavePassword);
    fAllowFileSharing =
        NewCheckBox(page, QStringLiteral("chkAllowFileSharing"),
                    QStringLiteral("Enable LANShare - file sharing over a Local Area Network"),
                    fRoster.AllowFileSharing);

    auto* form = new QFormLayout(page);
    form->addRow(fSaveCompressed);
    form->addRow(fOpenRecentFile);
    form->addRow(fBackupReminder);
    form->addRow(fAutoSave);
    form->addRow(QStringLiteral("Minutes between saves"), fAutoSaveMinutes);
    form->addRow(fSaveEncrypted);
    form->addRow(QStringLiteral("Password"), fSavePassword);
    form->addRow(fAllowFileSharing);

    // Matches the password box to the box's starting state; the toggled handler keeps it in step
    // afterwards.
    fSavePassword->setEnabled(fSaveEncrypted->isChecked());
    connect(fSaveEncrypted, &QCheckBox::toggled, this, [this](bool on) {
        fSavePassword->setEnabled(on);
        if (on)
            return;
        // Unticking forgets the confirmed password too, so Store writes an empty password and the
        // file is saved unencrypted.
        fSavePassword->clear();
        fConfirmedPassword.clear();
    });
    // Leaving the box or pressing Enter asks for the password again; moving to Cancel does not.
    connect(fSavePassword, &QLineEdit::editingFinished, this, [this] {
        if (!fRejecting && QApplication::focusWidget() != fCancel)
            ConfirmPassword();
    });
}

bool TfmOptions::ConfirmPassword() {
    const QString typed = fSavePassword->text();
    // No prompt is shown when nothing changed, when the box is empty, or while a prompt is already
    // open; the prompt itself takes the focus and would otherwise fire editingFinished again.
    if (typed == fConfirmedPassword || typed.isEmpty() || fConfirming)
        return true;
    fConfirming = true;
    const std::optional<QString> again = UserInteraction().AskPassword(
        ProductName(), QStringLiteral("Re-enter password to confirm"));
    // The guard is lowered before the result is checked, so a later edit can ask again.
    fConfirming = false;
    // A cancelled prompt gives no value and counts as a mismatch.
    if (again && *again == typed) {
        fConfirmedPassword = typed;
        ShowMessageBox(QStringLiteral("Encryption password is now set."), mtInformation);
        return true;
    }
    ShowMessageBox(QStringLiteral("Encryption password not set."), mtWarning);
    fSavePassword->clear();
    // Unticking fires the toggled handler, which also clears the earlier confirmed password, so a
    // failed confirmation turns encryption off entirely.
    fSaveEncrypted->setChecked(false);
    return false;
}

void TfmOptions::BuildImport() {
    QWidget* page = AddPage(QStringLiteral("Import"));
    fAutoImport = NewCheckBox(page, QStringLiteral("chkAutoImport"),
                              QStringLiteral("Import people automatically when the file is opened"),
                              fRoster.AutoImport);
    fImportFile = Edit(page, QStringLiteral("edtImportPeopleFile"), fRoster.ImportPeopleFile);
    fImportColumns = Edit(page, QStringLiteral("edtImportColumns"), fRoster.ImportColumns);
    fFirstLineLabels =
        NewCheckBox(page, QStringLiteral("chkFirstLineLabels"),
                    QStringLiteral("First line holds labels"), fRoster.FirstLineLabels);
    fAutoCreateHousehold =
        NewCheckBox(page, QStringLiteral("chkAutoCreateHousehold"),
                    QStringLiteral("Create households automatically"), fRoster.AutoCreateHousehold);
    fImportDeleteOld = NewCheckBox(page, QStringLiteral("chkImportDeleteOldRecords"),
                                   QStringLiteral("Delete people not in the import file"),
                                   fRoster.ImportDeleteOldRecords);
    auto* form = new QFormLayout(page);
    form->addRow(fAutoImport);
    form->addRow(QStringLiteral("People file"), fImportFile);
    form->addRow(QStringLiteral("Column map"), fImportColumns);
    form->addRow(fFirstLineLabels);
    form->addRow(fAutoCreateHousehold);
    form->addRow(fImportDeleteOld);
}

void TfmOptions::BuildAutoFill() {
    QWidget* page = AddPage(QStringLiteral("Auto Fill"));
    const TBuildOptions& bo = fRoster.BuildOptions;

    // The break is shown in the largest unit that keeps it a whole number.
    const double hours = fRoster.EnforcedBreakHrs;
    // Trace: 730.5 hours shows as 1 month, 48 as 2 days, 1.5 as 90 minutes, 2 stays 2 hours, and 0
    // stays 0 hours because the first two branches skip zero and 0 is already whole.
    int unit = 1;
    double shown = hours;
    if (hours != 0 && Whole(hours / kHoursPerMonth)) {
        unit = 3;
        shown = hours / kHoursPerMonth;
    } else if (hours != 0 && Whole(hours / 24)) {
        unit = 2;
        shown = hours / 24;
    } else if (!Whole(hours) && Whole(hours * 60)) {
        unit = 0;
        shown = hours * 60;
    }
    fEnforcedBreak = Edit(page, QStringLiteral("edtEnforcedBreak"), RealText(shown));
    fEnforcedBreakUnit =
        Combo(page, QStringLiteral("cmbEnforcedBreakUnit"), Texts(kBreakUnits), unit);
    fLookBackDays = Edit(page, QStringLiteral("edtLookBackDays"), QString::number(bo.LookBackDays));
    // Only digits are accepted, so no sign can be typed; an empty box parses as nothing in Store
    // and leaves the old value.
    fLookBackDays->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), fLookBackDays));
    fLookBackVisible = NewCheckBox(page, QStringLiteral("chkLookBackVisible"),
                                   QStringLiteral("Show look-back days"), bo.LookBackVisible);
    fIgnoreConstraints = NewCheckBox(page, QStringLiteral("chkIgnoreConstraints"),
                                     QStringLiteral("Ignore associations"), bo.IgnoreConstraints);
    fNFUEventWeighted = NewCheckBox(page, QStringLiteral("chkNFUEventWeighted"),
                                    QStringLiteral("Weight non-fixed usage targets by event"),
                                    bo.NonFixedUsageEventWeighted);
    fNFUExcessTolerance = Edit(page, QStringLiteral("edtNFUExcessTolerance"),
                               RealFixed(bo.NonFixedExcessTolerance, 1));
    // A setting of the machine, not of the roster: how many cores it has to spare.
    fAutoFillThreads = new QSpinBox(page);
    fAutoFillThreads->setObjectName(QStringLiteral("spnAutoFillThreads"));
    fAutoFillThreads->setRange(0, kMaxAutoFillThreads);
    // Value 0 shows this text instead of a number, with the count AutoFillThreadsFor gives for 0.
    fAutoFillThreads->setSpecialValueText(
        QStringLiteral("One per processor core (%1)").arg(AutoFillThreadsFor(0)));
    // The stored value is clamped so that an out-of-range setting shows as the nearest limit
    // instead of being silently changed by the spin box.
    fAutoFillThreads->setValue(std::clamp(GlobalSettings().AutoFillThreads, 0, kMaxAutoFillThreads));
    fAutoFillThreads->setToolTip(QStringLiteral(
        "How many passes Auto Fill makes at once. The same number gives the same schedules "
        "from the same start; 1 makes one pass after another. One per core makes fewer when "
        "the memory available would not hold a copy of the roster for each."));
    fAutoFillRepair = NewCheckBox(page, QStringLiteral("chkAutoFillRepair"),
                                  QStringLiteral("Fill vacancies by moving turns after the passes"),
                                  GlobalSettings().AutoFillRepair);
    fAutoFillRepair->setToolTip(QStringLiteral(
        "After its passes Auto Fill tries to fill each vacancy left by moving a few turns "
        "between people, within every rule; the result is kept only when it is better."));

    auto* advanced = new QGroupBox(QStringLiteral("Advanced"), page);
    advanced->setObjectName(QStringLiteral("grpAdvanced"));
    fRandomiseUsageFactor =
        NewCheckBox(advanced, QStringLiteral("chkRandomiseUsageFactor"),
                    QStringLiteral("Randomise usage factor"), bo.RandomiseUsageFactor);
    fUsageScoreMax = Edit(advanced, QStringLiteral("edtUsageScoreMax"), RealText(bo.UsageScoreMax));
    fPreferencePower =
        Edit(advanced, QStringLiteral("edtPreferencePower"), RealText(bo.PreferencePower * 100));
    fRandomRoleOrder = NewCheckBox(advanced, QStringLiteral("chkRandomRoleOrder"),
                                   QStringLiteral("Use random role order"), bo.RandomRoleOrder);
    fRememberRoleOrder =
        NewCheckBox(advanced, QStringLiteral("chkRememberRandomRoleOrder"),
                    QStringLiteral("Remember best random order"), bo.RememberRandomRoleOrder);
    fHeuristics = NewCheckBox(advanced, QStringLiteral("chkHeuristicsEnabled"),
                              QStringLiteral("Use selection heuristics"), bo.HeuristicsEnabled);
    fChoices = CheckList(advanced, QStringLiteral("lstChoices"));
    // Rows follow the stored choice order; the ticks come from each choice's Enabled flag.
    for (const TChoicePref& choice : bo.Choices) {
        const int c = choice.Choice;
        if (c >= 0 && c < static_cast<int>(std::size(kChoices)))
            CheckItem(fChoices, QString::fromLatin1(kChoices[c]), choice.Enabled, c);
    }
    auto* up = new QToolButton(advanced);
    up->setObjectName(QStringLiteral("btnChoiceUp"));
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(advanced);
    down->setObjectName(QStringLiteral("btnChoiceDown"));
    down->setArrowType(Qt::DownArrow);
    auto move = [this](int delta) {
        const int row = fChoices->currentRow();
        const int target = row + delta;
        // Moving past either end, or with no row selected, does nothing.
        if (row < 0 || target < 0 || target >= fChoices->count())
            return;
        // takeItem removes the row without deleting it, and insertItem puts the same item, with
        // its data and check state, at the target row.
        fChoices->insertItem(target, fChoices->takeItem(row));
        fChoices->setCurrentRow(target);
    };
    // Each button gets its own copy of move, which only holds this, so the copies stay valid for
    // the dialog's life.
    connect(up, &QToolButton::clicked, this, [move] { move(-1); });
    connect(down, &QToolButton::clicked, this, [move] { move(1); });

    auto* advancedForm = new QFormLayout(advanced);
    advancedForm->addRow(fRandomiseUsageFactor);
    advancedForm->addRow(QStringLiteral("Usage score scale"), fUsageScoreMax);
    advancedForm->addRow(QStringLiteral("Preference power (%)"), fPreferencePower);
    advancedForm->addRow(fRandomRoleOrder);
    advancedForm->addRow(fRememberRoleOrder);
    advancedForm->addRow(fHeuristics);
    auto* choiceRow = new QHBoxLayout;
    choiceRow->addWidget(fChoices, 1);
    auto* arrows = new QVBoxLayout;
    arrows->addWidget(up);
    arrows->addWidget(down);
    arrows->addStretch();
    choiceRow->addLayout(arrows);
    advancedForm->addRow(QStringLiteral("Choose between candidates by"), choiceRow);

    auto* form = new QFormLayout(page);
    auto* breakRow = new QHBoxLayout;
    breakRow->addWidget(fEnforcedBreak);
    breakRow->addWidget(fEnforcedBreakUnit);
    form->addRow(QStringLiteral("Enforced break"), breakRow);
    form->addRow(QStringLiteral("Look-back days"), fLookBackDays);
    form->addRow(fLookBackVisible);
    form->addRow(fIgnoreConstraints);
    form->addRow(fNFUEventWeighted);
    form->addRow(QStringLiteral("Excess tolerance"), fNFUExcessTolerance);
    form->addRow(QStringLiteral("Passes at once (threads)"), fAutoFillThreads);
    form->addRow(fAutoFillRepair);
    form->addRow(advanced);
}

void TfmOptions::BuildEmail() {
    QWidget* page = AddPage(QStringLiteral("Email"));
    const TMailAccount& mail = GlobalSettings().MailAccount;
    // The stored protocol is used as the combo index; an out-of-range value selects MAPI through
    // Combo.
    fProtocol = Combo(page, QStringLiteral("cmbMailProtocol"), Texts(kProtocols), mail.Protocol);

    fSmtpSettings = new QGroupBox(QStringLiteral("SMTP Settings"), page);
    fSmtpSettings->setObjectName(QStringLiteral("grpSMTPSettings"));
    fEmailAddress = Edit(fSmtpSettings, QStringLiteral("edtEmailAddress"), mail.Address);
    fAdminName = Edit(fSmtpSettings, QStringLiteral("edtAdminName"), mail.Name);
    auto* smtpForm = new QFormLayout(fSmtpSettings);
    smtpForm->addRow(QStringLiteral("Email address"), fEmailAddress);
    smtpForm->addRow(QStringLiteral("Admin name"), fAdminName);

    fServerSettings = new QGroupBox(QStringLiteral("Server"), page);
    fServerSettings->setObjectName(QStringLiteral("grpServer"));
    fHost = Edit(fServerSettings, QStringLiteral("edtHostName"), mail.Host);
    fUserID = Edit(fServerSettings, QStringLiteral("edtUserID"), mail.SMTPAuthLogon);
    fMailPassword =
        PasswordEdit(fServerSettings, QStringLiteral("edtMailPassword"), mail.SMTPAuthPasswd);
    fAuthentication = Combo(fServerSettings, QStringLiteral("cmbAuthentication"),
                            Texts(kAuthMethods), mail.SMTPAuthMethod);
    fTimeout = Edit(fServerSettings, QStringLiteral("edtTimeout"), QString::number(mail.Timeout));
    fPort = Edit(fServerSettings, QStringLiteral("edtPort"), QString::number(mail.Port));
    fSSL = Combo(fServerSettings, QStringLiteral("cmbSSL"), Texts(kSSLModes), mail.SSL);
    fEncoding = Combo(fServerSettings, QStringLiteral("cmbAttachmentEncoding"),
                      {QStringLiteral("MIME"), QStringLiteral("UUEncode")},
                      GlobalSettings().EmailEncodeType);
    auto* serverForm = new QFormLayout(fServerSettings);
    serverForm->addRow(QStringLiteral("Host Name"), fHost);
    serverForm->addRow(QStringLiteral("User ID"), fUserID);
    serverForm->addRow(QStringLiteral("Password"), fMailPassword);
    serverForm->addRow(QStringLiteral("Authentication"), fAuthentication);
    serverForm->addRow(QStringLiteral("Timeout (secs)"), fTimeout);
    serverForm->addRow(QStringLiteral("Port"), fPort);
    serverForm->addRow(QStringLiteral("SSL"), fSSL);
    serverForm->addRow(QStringLiteral("Attachment Encoding"), fEncoding);

    const TRelaySettings& relay = RelaySettings();
    fSesSettings = new QGroupBox(QStringLiteral("Amazon SES"), page);
    fSesSettings->setObjectName(QStringLiteral("grpSES"));
    fSesHost = Edit(fSesSettings, QStringLiteral("edtSESHost"), relay.SESHost);
    fSesPort = Edit(fSesSettings, QStringLiteral("edtSESPort"), QString::number(relay.SESPort));
    fSesUser = Edit(fSesSettings, QStringLiteral("edtSESUser"), relay.SESLogon);
    fSesPassword = PasswordEdit(fSesSettings, QStringLiteral("edtSESPassword"), relay.SESPasswd);
    auto* sesForm = new QFormLayout(fSesSettings);
    sesForm->addRow(QStringLiteral("SMTP endpoint"), fSesHost);
    sesForm->addRow(QStringLiteral("Port"), fSesPort);
    sesForm->addRow(QStringLiteral("SMTP user name"), fSesUser);
    sesForm->addRow(QStringLiteral("SMTP password"), fSesPassword);

    auto* test = Button(page, QStringLiteral("btnSendTestEmail"), QStringLiteral("Send Test email"));
    fVerify = Button(page, QStringLiteral("btnVerify"), QStringLiteral("Verify"));
    fVerify->setToolTip(QStringLiteral("Verify your sending email address for Amazon SES"));
    fVerified = new QLabel(page);
    fVerified->setObjectName(QStringLiteral("lblVerified"));
    fSupportAddress = Edit(page, QStringLiteral("edtSupportAddress"), relay.SupportAddress);

    fEmailFolder = Edit(page, QStringLiteral("edtEmailFolder"), mail.EmailFolder);
    auto* browse = Button(page, QStringLiteral("btnEmailFolder"), QStringLiteral("..."));
    fAutoSend = NewCheckBox(page, QStringLiteral("chkAutoSend"), QStringLiteral("Auto Send"),
                            mail.AutoSend);
    fAttachAs = Combo(page, QStringLiteral("cmbAttachReportAs"),
                      {QStringLiteral("PDF"), ProductName() + QStringLiteral(" report (*.kvr)")},
                      GlobalSettings().EmailAttachmentAsPDF ? 0 : 1);

    auto* form = new QFormLayout(page);
    form->addRow(QStringLiteral("Mail Protocol"), fProtocol);
    form->addRow(fSmtpSettings);
    form->addRow(fServerSettings);
    form->addRow(fSesSettings);
    auto* checks = new QHBoxLayout;
    checks->addWidget(test);
    checks->addWidget(fVerify);
    checks->addWidget(fVerified);
    checks->addStretch();
    form->addRow(checks);
    form->addRow(QStringLiteral("Support address"), fSupportAddress);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(fEmailFolder, 1);
    folderRow->addWidget(browse);
    form->addRow(QStringLiteral("Email Folder "), folderRow);
    form->addRow(fAutoSend);
    form->addRow(QStringLiteral("Attach Report as"), fAttachAs);

    connect(fProtocol, &QComboBox::currentIndexChanged, this, &TfmOptions::UpdateEmailControls);
    // The address text also decides whether Verify can be pressed, so each edit updates the
    // controls.
    connect(fEmailAddress, &QLineEdit::textChanged, this, &TfmOptions::UpdateEmailControls);
    connect(test, &QPushButton::clicked, this, &TfmOptions::SendTestEmail);
    connect(fVerify, &QPushButton::clicked, this, &TfmOptions::VerifyAccount);
    connect(fAuthentication, &QComboBox::currentIndexChanged, this,
            &TfmOptions::UpdateEmailControls);
    connect(browse, &QPushButton::clicked, this, [this] {
        // The chooser opens in the current folder, which is made first when missing.
        QDir().mkpath(fEmailFolder->text());
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Email Folder "), fEmailFolder->text());
        // A cancelled chooser returns an empty string and keeps the old folder.
        if (!folder.isEmpty())
            fEmailFolder->setText(folder);
    });
    // Sets visibility and enabled states from the stored protocol before the dialog is first
    // shown.
    UpdateEmailControls();
}

void TfmOptions::UpdateEmailControls() {
    const int protocol = fProtocol->currentIndex();
    // MAPI (index 0) hides all three groups; SMTP shows the sender and server groups; Amazon SES
    // shows the sender and SES groups.
    fSmtpSettings->setVisible(protocol == 1 || protocol == 2);
    fServerSettings->setVisible(protocol == 1);
    fSesSettings->setVisible(protocol == 2);
    // The user name and password only matter when some authentication is chosen.
    const bool authenticated = fAuthentication->currentIndex() != amNone;
    fUserID->setEnabled(authenticated);
    fMailPassword->setEnabled(authenticated);
    // The verified flag is read from the configuration on every call, with "F" as its value when
    // unset.
    const bool verified = TextToBool(ConfigFiles().GetSetting(hkCurrentUser, OptionsKey(),
                                                             QStringLiteral("F"), VerifiedKey()));
    fVerified->setText(verified ? QStringLiteral("Verified") : QStringLiteral("NOT verified"));
    const QString address = fEmailAddress->text().trimmed();
    // Built once and reused across calls; it only asks for an "@" followed later by a dot.
    static const QRegularExpression looksLikeAddress(QStringLiteral("^.*@.*\\..*$"));
    fVerify->setVisible(protocol == 1 || protocol == 2);
    fVerified->setVisible(protocol == 1 || protocol == 2);
    fVerify->setEnabled(!verified && address.size() > 5 && looksLikeAddress.match(address).hasMatch());
}

void TfmOptions::BuildReport() {
    QWidget* page = AddPage(QStringLiteral("Report"));
    const TGlobalSettings& gs = GlobalSettings();
    const TWebShare& rs = gs.ReportShare;
    fUseAcrobat = NewCheckBox(page, QStringLiteral("chkUseAcrobatReaderAsViewer"),
                              QStringLiteral("Use the PDF viewer to preview reports"),
                              gs.UseAcrobatReaderAsViewer);
    auto* upload = new QGroupBox(QStringLiteral("Report uploading"), page);
    fRSEnabled = NewCheckBox(upload, QStringLiteral("chkRSEnabled"),
                             QStringLiteral("Enable Report Uploading via FTP"), rs.Enabled);
    fRSServer = Edit(upload, QStringLiteral("edtRSServerName"), rs.ServerName);
    fRSUser = Edit(upload, QStringLiteral("edtRSUsername"), rs.Username);
    fRSPassword = PasswordEdit(upload, QStringLiteral("edtRSPassword"), rs.Password);
    fRSPath = Edit(upload, QStringLiteral("edtRSInitialPath"), rs.InitialPath);
    fRSPort = Edit(upload, QStringLiteral("edtRSPort"), QString::number(rs.Port));
    auto* uploadForm = new QFormLayout(upload);
    uploadForm->addRow(fRSEnabled);
    uploadForm->addRow(QStringLiteral("Server"), fRSServer);
    uploadForm->addRow(QStringLiteral("User name"), fRSUser);
    uploadForm->addRow(QStringLiteral("Password"), fRSPassword);
    uploadForm->addRow(QStringLiteral("Initial folder"), fRSPath);
    uploadForm->addRow(QStringLiteral("Port"), fRSPort);
    auto* form = new QFormLayout(page);
    form->addRow(fUseAcrobat);
    form->addRow(upload);
}

void TfmOptions::BuildWebShare() {
    QWidget* page = AddPage(QStringLiteral("WebShare"));
    const TWebShare& ws = GlobalSettings().WebShare;
    fWSEnabled = NewCheckBox(page, QStringLiteral("chkWSEnabled"),
                             QStringLiteral("Enable WebShare"), ws.Enabled);
    fWSReadOnly = NewCheckBox(page, QStringLiteral("chkWSReadOnly"),
                              QStringLiteral("Read-only on this workstation"), ws.ReadOnly);
    fWSOwnServer = NewCheckBox(page, QStringLiteral("chkWSUseOwnServer"),
                               QStringLiteral("Use own FTP server"), ws.UseOwnServer);
    fWSServer = Edit(page, QStringLiteral("edtWSServerName"), ws.ServerName);
    fWSUser = Edit(page, QStringLiteral("edtWSUsername"), ws.Username);
    fWSPassword = PasswordEdit(page, QStringLiteral("edtWSPassword"), ws.Password);
    fWSAccount = Edit(page, QStringLiteral("edtWSAccount"), ws.XAccount);
    fWSPort = Edit(page, QStringLiteral("edtWSPort"), QString::number(ws.Port));
    fWSPath = Edit(page, QStringLiteral("edtWSInitialPath"), ws.InitialPath);
    fWSMirror = Edit(page, QStringLiteral("edtWSLocalMirrorPath"), ws.LocalMirrorPath);
    fWSContact = Edit(page, QStringLiteral("edtWSContact"), ws.Name);
    fWSPhone = Edit(page, QStringLiteral("edtWSPhone"), ws.Phone);
    fWSEmail = Edit(page, QStringLiteral("edtWSEmail"), ws.Email);
    auto* form = new QFormLayout(page);
    form->addRow(fWSEnabled);
    form->addRow(fWSReadOnly);
    form->addRow(fWSOwnServer);
    form->addRow(QStringLiteral("Server"), fWSServer);
    form->addRow(QStringLiteral("User name"), fWSUser);
    form->addRow(QStringLiteral("Password"), fWSPassword);
    form->addRow(QStringLiteral("Account"), fWSAccount);
    form->addRow(QStringLiteral("Port"), fWSPort);
    form->addRow(QStringLiteral("Initial folder"), fWSPath);
    form->addRow(QStringLiteral("Local mirror folder"), fWSMirror);
    form->addRow(QStringLiteral("Contact name"), fWSContact);
    form->addRow(QStringLiteral("Phone"), fWSPhone);
    form->addRow(QStringLiteral("Email"), fWSEmail);
}

void TfmOptions::BuildAttendance() {
    QWidget* page = AddPage(QStringLiteral("Attendance Status"));
    QStringList names;
    for (TActivity* activity : fRoster.Activities->Items())
        names << activity->Name();
    fActivities = new QPlainTextEdit(names.join(u'\n'), page);
    fActivities->setObjectName(QStringLiteral("memActivities"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("One attendance status a line"), page));
    layout->addWidget(fActivities);
}

void TfmOptions::BuildCustomFields() {
    QWidget* page = AddPage(QStringLiteral("Custom fields"));
    // The roster keeps the names joined by ";"; empty parts are skipped, so "A;;B;" shows as the
    // lines A and B.
    const QStringList names = fRoster.UserDefinedFields.split(u';', Qt::SkipEmptyParts);
    fCustomFields = new QPlainTextEdit(names.join(u'\n'), page);
    fCustomFields->setObjectName(QStringLiteral("memCustomFields"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("One custom field name a line"), page));
    layout->addWidget(fCustomFields);
}

void TfmOptions::BuildOther() {
    QWidget* page = AddPage(QStringLiteral("Other"));
    const TGlobalSettings& gs = GlobalSettings();
    fShowStartup =
        NewCheckBox(page, QStringLiteral("chkShowStartup"),
                    QStringLiteral("Show the welcome screen on start up"), gs.ShowStartup);
    fShowNewFileWizard =
        NewCheckBox(page, QStringLiteral("chkShowNewFileWizard"),
                    QStringLiteral("Show the New File Wizard"), gs.ShowNewFileWizard);
    fManualEnforcePrefs = NewCheckBox(page, QStringLiteral("chkManualEnforcePrefs"),
                                      QStringLiteral("Enforce preferences when editing by hand"),
                                      gs.ManualEnforcePrefs);
    fCostingEnabled = NewCheckBox(page, QStringLiteral("chkCostingEnabled"),
                                  QStringLiteral("Enable costing"), gs.CostingEnabled);
    fDefaultHourlyRate =
        Edit(page, QStringLiteral("edtDefaultHourlyRate"), RealText(gs.DefaultHourlyRate));
    fCurrencyPrefix = Edit(page, QStringLiteral("edtCurrencyPrefix"), gs.CurrencyPrefix);
    fCountryCode = Edit(page, QStringLiteral("edtCountryCode"), gs.CountryCode);
    fSMSHistoryFile = Edit(page, QStringLiteral("edtSMSHistoryFile"), gs.SMSHistoryFile);
    auto* form = new QFormLayout(page);
    form->addRow(fShowStartup);
    form->addRow(fShowNewFileWizard);
    form->addRow(fManualEnforcePrefs);
    form->addRow(fCostingEnabled);
    form->addRow(QStringLiteral("Default hourly rate"), fDefaultHourlyRate);
    form->addRow(QStringLiteral("Currency prefix"), fCurrencyPrefix);
    form->addRow(QStringLiteral("Country code"), fCountryCode);
    form->addRow(QStringLiteral("SMS history file"), fSMSHistoryFile);
}

void TfmOptions::BuildProfileManager() {
    QWidget* page = AddPage(QStringLiteral("Profile Manager"));
    fPPMView = CheckList(page, QStringLiteral("lstPPMCanView"));
    fPPMEdit = CheckList(page, QStringLiteral("lstPPMCanEdit"));
    auto has = [](const TPPMSettings& settings, TProfileManagerProperty p) {
        return std::find(settings.begin(), settings.end(), p) != settings.end();
    };
    // The range is inclusive, and each property's number rides in the item data so Ticked can
    // rebuild the settings list.
    for (int p = pmBiographical; p <= pmHouseholdSettings; ++p) {
        const auto property = static_cast<TProfileManagerProperty>(p);
        const QString caption = ProfilePropertyCaption(property);
        // The same caption appears in both lists, ticked separately from the view and edit
        // settings.
        CheckItem(fPPMView, caption, has(fRoster.PPMCanViewSettings, property), p);
        CheckItem(fPPMEdit, caption, has(fRoster.PPMCanEditSettings, property), p);
    }
    auto* layout = new QHBoxLayout(page);
    auto* view = new QVBoxLayout;
    view->addWidget(new QLabel(QStringLiteral("Can view"), page));
    view->addWidget(fPPMView);
    auto* edit = new QVBoxLayout;
    edit->addWidget(new QLabel(QStringLiteral("Can edit"), page));
    edit->addWidget(fPPMEdit);
    layout->addLayout(view);
    layout->addLayout(edit);
}

void TfmOptions::EditGuestCredentials() {
    // The dialog edits a copy: the guest rights change only when the options are stored.
    if (!fGuest) {
        // The copy is made once and reused, so a second edit starts from the first edit's result.
        fGuest = std::make_unique<TCredentials>();
        if (fRoster.DefaultCredentials)
            fGuest->AssignFrom(fRoster.DefaultCredentials.get());
    }
    // Only a confirmed edit marks the copy for Store; a cancelled one leaves the roster's
    // credentials untouched.
    if (EditCredentials(this, fRoster, *fGuest))
        fGuestEdited = true;
}

void TfmOptions::CheckForUpdates() {
    CallWebUpdate(UpdateLocation());
}

void TfmOptions::ResetUpdateFlags() {
    QString message;
    // The message is shown whether or not the reset worked; only the icon differs.
    const bool ok = ResetUpdateCounters(&message);
    ShowMessageBox(message, ok ? mtInformation : mtError);
}

void TfmOptions::accept() {
    // OK reached without leaving the password box (a keyboard shortcut) still confirms it.
    if (!ConfirmPassword())
        return;
    // Store runs before the base accept, so the settings are written before the dialog reports
    // Accepted.
    Store();
    TrvoForm::accept();
}

void TfmOptions::reject() {
    // Closing the dialog takes the focus from the password box; that is no wish to confirm.
    fRejecting = true;
    TrvoForm::reject();
}

void TfmOptions::Store() {
    TGlobalSettings& gs = GlobalSettings();
    TBuildOptions& bo = fRoster.BuildOptions;

    fRoster.OrgTitle = fOrgTitle->text();
    // An empty title is written to the roster but does not replace the global one.
    if (!fRoster.OrgTitle.isEmpty())
        gs.OrgTitle = fRoster.OrgTitle;
    fRoster.SecurityEnabled = fSecurityEnabled->isChecked();
    // Credentials are created on the roster only when the guest copy was edited and confirmed.
    if (fGuestEdited) {
        if (!fRoster.DefaultCredentials)
            fRoster.DefaultCredentials = std::make_unique<TCredentials>();
        fRoster.DefaultCredentials->AssignFrom(fGuest.get());
    }
    gs.CheckProgramUpdates = fCheckUpdates->isChecked();

    gs.SaveCompressed = fSaveCompressed->isChecked();
    gs.OpenRecentFile = fOpenRecentFile->isChecked();
    gs.BackupReminder = fBackupReminder->isChecked();
    gs.AutoSave = fAutoSave->isChecked();
    StoreInt(fAutoSaveMinutes, gs.AutoSaveMinutes);
    gs.AutoFillThreads = fAutoFillThreads->value();
    gs.AutoFillRepair = fAutoFillRepair->isChecked();
    // Only a password that passed ConfirmPassword is stored, never the raw text of the box.
    fRoster.SavePassword = fSaveEncrypted->isChecked() ? fConfirmedPassword : QString();
    fRoster.AllowFileSharing = fAllowFileSharing->isChecked();

    fRoster.AutoImport = fAutoImport->isChecked();
    fRoster.ImportPeopleFile = fImportFile->text();
    fRoster.ImportColumns = fImportColumns->text();
    fRoster.FirstLineLabels = fFirstLineLabels->isChecked();
    fRoster.AutoCreateHousehold = fAutoCreateHousehold->isChecked();
    fRoster.ImportDeleteOldRecords = fImportDeleteOld->isChecked();

    double breakValue = 0;
    try {
        breakValue = RealFromText(fEnforcedBreak->text().trimmed());
        // A break that fails to parse leaves EnforcedBreakHrs unchanged; the unit is read from the
        // combo's text, not its index.
        fRoster.EnforcedBreakHrs = BreakHours(breakValue, fEnforcedBreakUnit->currentText());
    } catch (const EConvertError&) {
    }
    int lookBack = bo.LookBackDays;
    StoreInt(fLookBackDays, lookBack);
    // Typing 5000 stores 3000; an empty box keeps the old value and triggers no reset.
    lookBack = std::clamp(lookBack, 0, kMaxLookBackDays);
    if (lookBack != bo.LookBackDays) {
        // The planning horizon moved: the dates and the slots must follow.
        bo.LookBackDays = lookBack;
        // Only a real change clears the date arrays and rechecks the time slots, since both depend
        // on the look-back span.
        fRoster.ClearDateArrays();
        fRoster.Roles->CheckAllTimeslots();
    }
    bo.LookBackVisible = fLookBackVisible->isChecked();
    bo.IgnoreConstraints = fIgnoreConstraints->isChecked();
    bo.NonFixedUsageEventWeighted = fNFUEventWeighted->isChecked();
    StoreReal(fNFUExcessTolerance, bo.NonFixedExcessTolerance);
    bo.RandomiseUsageFactor = fRandomiseUsageFactor->isChecked();
    StoreReal(fUsageScoreMax, bo.UsageScoreMax);
    double power = bo.PreferencePower * 100;
    // If the text fails to parse, power still holds the old value times 100, so the division gives
    // back the old setting.
    StoreReal(fPreferencePower, power);
    bo.PreferencePower = power / 100;
    bo.RandomRoleOrder = fRandomRoleOrder->isChecked();
    bo.RememberRandomRoleOrder = fRememberRoleOrder->isChecked();
    bo.HeuristicsEnabled = fHeuristics->isChecked();
    // The loop stops at the shorter of the list and the stored choices, writing each row's choice
    // number and tick in the order shown.
    for (int row = 0; row < fChoices->count() && row < static_cast<int>(bo.Choices.size()); ++row) {
        const QListWidgetItem* item = fChoices->item(row);
        bo.Choices[row] = {static_cast<TChoice>(item->data(Qt::UserRole).toInt()),
                           item->checkState() == Qt::Checked};
    }

    TMailAccount& mail = gs.MailAccount;
    // Old passwords are kept so that secrets are saved only when one of the four passwords
    // changed.
    const QString oldMailPassword = mail.SMTPAuthPasswd;
    mail.Protocol = fProtocol->currentIndex();
    mail.Address = fEmailAddress->text();
    mail.Name = fAdminName->text();
    mail.Host = fHost->text();
    mail.SMTPAuthLogon = fUserID->text();
    mail.SMTPAuthPasswd = fMailPassword->text();
    // The combo index becomes the method, so kAuthMethods must keep the enum's order.
    mail.SMTPAuthMethod = static_cast<TSMTPAuthMethod>(fAuthentication->currentIndex());
    StoreInt(fTimeout, mail.Timeout);
    StoreInt(fPort, mail.Port);
    mail.SSL = fSSL->currentIndex();
    gs.EmailEncodeType = static_cast<TEncodeType>(fEncoding->currentIndex());
    mail.EmailFolder = fEmailFolder->text();
    mail.AutoSend = fAutoSend->isChecked();
    gs.EmailAttachmentAsPDF = fAttachAs->currentIndex() == 0;
    TRelaySettings& relay = RelaySettings();
    const QString oldSesPassword = relay.SESPasswd;
    relay.SESHost = fSesHost->text().trimmed();
    StoreInt(fSesPort, relay.SESPort);
    relay.SESLogon = fSesUser->text();
    relay.SESPasswd = fSesPassword->text();
    relay.SupportAddress = fSupportAddress->text().trimmed();
    // The relay settings are saved here, on their own, before the global settings are saved at the
    // end.
    SaveRelaySettings();

    gs.UseAcrobatReaderAsViewer = fUseAcrobat->isChecked();
    TWebShare& rs = gs.ReportShare;
    const QString oldReportPassword = rs.Password;
    rs.Enabled = fRSEnabled->isChecked();
    rs.ServerName = fRSServer->text();
    rs.Username = fRSUser->text();
    rs.Password = fRSPassword->text();
    rs.InitialPath = fRSPath->text();
    StoreInt(fRSPort, rs.Port);

    TWebShare& ws = gs.WebShare;
    const QString oldSharePassword = ws.Password;
    ws.Enabled = fWSEnabled->isChecked();
    ws.ReadOnly = fWSReadOnly->isChecked();
    ws.UseOwnServer = fWSOwnServer->isChecked();
    ws.ServerName = fWSServer->text();
    ws.Username = fWSUser->text();
    ws.Password = fWSPassword->text();
    ws.XAccount = fWSAccount->text();
    StoreInt(fWSPort, ws.Port);
    ws.InitialPath = fWSPath->text();
    ws.LocalMirrorPath = fWSMirror->text();
    ws.Name = fWSContact->text();
    ws.Phone = fWSPhone->text();
    ws.Email = fWSEmail->text();

    StoreActivities();
    QString fields;
    for (const QString& name : NonEmptyLines(fCustomFields))
        fields += name + u';';
    fRoster.UserDefinedFields = fields;

    gs.ShowStartup = fShowStartup->isChecked();
    gs.ShowNewFileWizard = fShowNewFileWizard->isChecked();
    gs.ManualEnforcePrefs = fManualEnforcePrefs->isChecked();
    gs.CostingEnabled = fCostingEnabled->isChecked();
    StoreReal(fDefaultHourlyRate, gs.DefaultHourlyRate);
    gs.CurrencyPrefix = fCurrencyPrefix->text();
    gs.CountryCode = fCountryCode->text();
    // A blank box stores the default file name taken from a freshly constructed TGlobalSettings;
    // otherwise the text is stored as typed, spaces included.
    gs.SMSHistoryFile = fSMSHistoryFile->text().trimmed().isEmpty()
                            ? TGlobalSettings().SMSHistoryFile
                            : fSMSHistoryFile->text();

    fRoster.PPMCanViewSettings = Ticked(fPPMView);
    fRoster.PPMCanEditSettings = Ticked(fPPMEdit);

    // The global settings are saved before the secrets.
    gs.Save();
    if (mail.SMTPAuthPasswd != oldMailPassword || relay.SESPasswd != oldSesPassword ||
        rs.Password != oldReportPassword ||
        ws.Password != oldSharePassword)
        SaveSecrets(this);
}

void TfmOptions::StoreActivities() {
    // Duplicates are removed so that each name maps to one activity and one position.
    QStringList names = NonEmptyLines(fActivities);
    names.removeDuplicates();
    auto& activities = *fRoster.Activities;
    std::vector<TActivity*> dropped;
    // The match by name is exact and case-sensitive, so renaming a line deletes the old activity
    // and adds a new one.
    for (TActivity* activity : activities.Items())
        if (!names.contains(activity->Name()))
            dropped.push_back(activity);
    // Deletion comes first so that the positions used by the moves below count only the kept and
    // new activities.
    DeleteActivities(fRoster, dropped);
    for (int i = 0; i < names.size(); ++i) {
        TActivity* activity = activities.FindName(names[i]);
        if (!activity) {
            // A fresh ID: occupants store their activity by ID in the file.
            activity = activities.AddItem(0);
            activity->SetName(names[i]);
        }
        // Moves each listed activity to its line's position; for example, [Present, Away] with the
        // lines Away and Late deletes Present, moves Away to 0 and adds Late at 1.
        activities.MoveItem(activities.IndexOf(activity), i);
    }
}

bool ShowOptionsDialog(QWidget* parent, TRoster& roster, const QString& page) {
    TfmOptions dialog(roster, parent);
    // An unknown page name is ignored and the first page shows.
    if (!page.isEmpty())
        dialog.SelectPage(page);
    // True only when OK was accepted, which means Store has already run.
    return dialog.exec() == QDialog::Accepted;
}
