#pragma once

#include <QString>
#include <memory>

#include "app/gui/rvo_form.h"

class QCheckBox;
class QLabel;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QWidget;
class TCredentials;
class TRoster;

// The program's options, one page per subject; page names the page shown first. Every value is
// read from the roster or the settings when the dialog opens and stored only on OK.
bool ShowOptionsDialog(QWidget* parent, TRoster& roster, const QString& page = QString());

class TfmOptions : public TrvoForm {
    Q_OBJECT
public:
    TfmOptions(TRoster& roster, QWidget* parent = nullptr);
    ~TfmOptions() override;

    // The page captions, in the order shown.
    static QStringList PageNames();
    // Shows the page of that caption; false when there is none.
    bool SelectPage(const QString& page);
    QString CurrentPage() const;

    void accept() override;
    void reject() override;

    // The Email page's buttons. Both use the values in the dialog, not the stored ones.
    // A test message from the admin to the admin; on success the dialog closes with OK.
    bool SendTestEmail();
    // Logs in to the chosen server (or the SES relay) without sending; a success marks the
    // address verified.
    bool VerifyAccount();

private:
    QWidget* AddPage(const QString& name);
    void BuildOrganization();
    void BuildOpenAndSave();
    void BuildImport();
    void BuildAutoFill();
    void BuildEmail();
    void BuildReport();
    void BuildWebShare();
    void BuildAttendance();
    void BuildCustomFields();
    void BuildOther();
    void BuildProfileManager();

    void EditGuestCredentials();
    void CheckForUpdates();
    void ResetUpdateFlags();
    // A changed encryption password is confirmed by typing it again; false when it was not.
    bool ConfirmPassword();
    void UpdateEmailControls();
    // The dialog's account into the settings in memory.
    void ApplyMailAccount();
    QString VerifiedKey() const;
    void Store();
    void StoreActivities();

    TRoster& fRoster;
    QListWidget* fPageList;
    QStackedWidget* fPages;
    QPushButton* fCancel = nullptr;
    std::unique_ptr<TCredentials> fGuest;
    bool fGuestEdited = false;
    // The encryption password as last confirmed (or as the file has it).
    QString fConfirmedPassword;
    bool fConfirming = false;
    bool fRejecting = false;

    QLineEdit* fOrgTitle;
    QCheckBox* fSecurityEnabled;
    QCheckBox* fCheckUpdates;

    QCheckBox* fSaveCompressed;
    QCheckBox* fOpenRecentFile;
    QCheckBox* fBackupReminder;
    QCheckBox* fAutoSave;
    QLineEdit* fAutoSaveMinutes;
    QCheckBox* fSaveEncrypted;
    QLineEdit* fSavePassword;
    QCheckBox* fAllowFileSharing;

    QCheckBox* fAutoImport;
    QLineEdit* fImportFile;
    QLineEdit* fImportColumns;
    QCheckBox* fFirstLineLabels;
    QCheckBox* fAutoCreateHousehold;
    QCheckBox* fImportDeleteOld;

    QLineEdit* fEnforcedBreak;
    QComboBox* fEnforcedBreakUnit;
    QLineEdit* fLookBackDays;
    QCheckBox* fLookBackVisible;
    QCheckBox* fIgnoreConstraints;
    QCheckBox* fNFUEventWeighted;
    QLineEdit* fNFUExcessTolerance;
    QSpinBox* fAutoFillThreads;
    QCheckBox* fAutoFillRepair;
    QCheckBox* fRandomiseUsageFactor;
    QLineEdit* fUsageScoreMax;
    QLineEdit* fPreferencePower;
    QCheckBox* fRandomRoleOrder;
    QCheckBox* fRememberRoleOrder;
    QCheckBox* fHeuristics;
    QListWidget* fChoices;

    QComboBox* fProtocol;
    QWidget* fSmtpSettings;
    QWidget* fServerSettings;
    QLineEdit* fEmailAddress;
    QLineEdit* fAdminName;
    QLineEdit* fHost;
    QLineEdit* fUserID;
    QLineEdit* fMailPassword;
    QComboBox* fAuthentication;
    QLineEdit* fTimeout;
    QLineEdit* fPort;
    QComboBox* fSSL;
    QComboBox* fEncoding;
    QLineEdit* fEmailFolder;
    QCheckBox* fAutoSend;
    QComboBox* fAttachAs;
    QWidget* fSesSettings;
    QLineEdit* fSesHost;
    QLineEdit* fSesPort;
    QLineEdit* fSesUser;
    QLineEdit* fSesPassword;
    QPushButton* fVerify;
    QLabel* fVerified;
    QLineEdit* fSupportAddress;

    QCheckBox* fUseAcrobat;
    QCheckBox* fRSEnabled;
    QLineEdit* fRSServer;
    QLineEdit* fRSUser;
    QLineEdit* fRSPassword;
    QLineEdit* fRSPath;
    QLineEdit* fRSPort;

    QCheckBox* fWSEnabled;
    QCheckBox* fWSReadOnly;
    QCheckBox* fWSOwnServer;
    QLineEdit* fWSServer;
    QLineEdit* fWSUser;
    QLineEdit* fWSPassword;
    QLineEdit* fWSAccount;
    QLineEdit* fWSPort;
    QLineEdit* fWSPath;
    QLineEdit* fWSMirror;
    QLineEdit* fWSContact;
    QLineEdit* fWSPhone;
    QLineEdit* fWSEmail;

    QPlainTextEdit* fActivities;
    QPlainTextEdit* fCustomFields;

    QCheckBox* fShowStartup;
    QCheckBox* fShowNewFileWizard;
    QCheckBox* fManualEnforcePrefs;
    QCheckBox* fCostingEnabled;
    QLineEdit* fDefaultHourlyRate;
    QLineEdit* fCurrencyPrefix;
    QLineEdit* fCountryCode;
    QLineEdit* fSMSHistoryFile;

    QListWidget* fPPMView;
    QListWidget* fPPMEdit;
};

// EnforcedBreakHrs from a number in one of the units "Minutes", "Hours", "Days", "Months".
double BreakHours(double value, const QString& unit);
