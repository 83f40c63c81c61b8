/*
 * Shows and edits the report share settings (server, user, password, folder, port) together with
 * the local report file and the name it gets on the server. The fields start from
 * GlobalSettings().ReportShare. The overridden accept checks the server file name and the port,
 * writes the fields back, saves the settings, and stores the secrets only when the password
 * changed, then closes. Afterwards ServerFileName gives the caller the trimmed name.
 */
#include "app/gui/upload_report_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>

#include "app/gui/secret_store.h"
#include "foundation/settings.h"
#include "foundation/utils.h"

namespace {

QLineEdit* NewEdit(QWidget* parent, const QString& name, const QString& text) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    return edit;
}

} // namespace

TfmUploadReport::TfmUploadReport(const QString& reportFile, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmUploadReport"));
    setWindowTitle(QStringLiteral("Upload Report"));
    const TWebShare& rs = GlobalSettings().ReportShare;
    fEnabled = new QCheckBox(QStringLiteral("Enable Report Uploading via FTP"), this);
    fEnabled->setObjectName(QStringLiteral("chkRSEnabled"));
    fEnabled->setChecked(rs.Enabled);
    fServer = NewEdit(this, QStringLiteral("edtRSServerName"), rs.ServerName);
    fUser = NewEdit(this, QStringLiteral("edtRSUsername"), rs.Username);
    fPassword = NewEdit(this, QStringLiteral("edtRSPassword"), rs.Password);
    fPassword->setEchoMode(QLineEdit::Password);
    fPath = NewEdit(this, QStringLiteral("edtRSInitialPath"), rs.InitialPath);
    fPort = NewEdit(this, QStringLiteral("edtRSPort"), QString::number(rs.Port));
    fLocalFile = NewEdit(this, QStringLiteral("edtLocalFile"), reportFile);
    fLocalFile->setReadOnly(true);
    // The server name defaults to the report's file name without its folder, e.g.
    // "reports/week1.pdf" gives "week1.pdf".
    fServerFile =
        NewEdit(this, QStringLiteral("edtServerFile"), QFileInfo(reportFile).fileName());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Connected to the override rather than QDialog::accept, so OK always goes through the checks
    // in accept.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmUploadReport::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->addRow(fEnabled);
    form->addRow(QStringLiteral("Server"), fServer);
    form->addRow(QStringLiteral("User name"), fUser);
    form->addRow(QStringLiteral("Password"), fPassword);
    form->addRow(QStringLiteral("Initial folder"), fPath);
    form->addRow(QStringLiteral("Port"), fPort);
    form->addRow(QStringLiteral("Report file"), fLocalFile);
    form->addRow(QStringLiteral("Server file name"), fServerFile);
    form->addRow(buttons);
}

QString TfmUploadReport::ServerFileName() const {
    return fServerFile->text().trimmed();
}

void TfmUploadReport::accept() {
    if (ServerFileName().isEmpty()) {
        ShowMessageBox(QStringLiteral("Server filename is blank!"), mtError, mbOK);
        fServerFile->setFocus();
        return;
    }
    bool portOk = false;
    // toInt fails on text like "ftp" or an empty field; "0" and "70000" parse but fall outside 1
    // to 65535. In each case focus returns to the port field.
    const int port = fPort->text().trimmed().toInt(&portOk);
    if (!portOk || port < 1 || port > 65535) {
        ShowMessageBox(QStringLiteral("'%1' is not a valid port: give a number from 1 to 65535.")
                           .arg(fPort->text()),
                       mtError, mbOK);
        fPort->setFocus();
        return;
    }
    TGlobalSettings& gs = GlobalSettings();
    TWebShare& rs = gs.ReportShare;
    // Kept so that the keyring is written only when the password really changed.
    const QString oldPassword = rs.Password;
    rs.Enabled = fEnabled->isChecked();
    // Only the server name is trimmed; user name, password and folder are stored exactly as typed.
    rs.ServerName = fServer->text().trimmed();
    rs.Username = fUser->text();
    rs.Password = fPassword->text();
    rs.InitialPath = fPath->text();
    rs.Port = port;
    gs.Save();
    if (rs.Password != oldPassword)
        SaveSecrets(this);
    QDialog::accept();
}
