/*
 * Keeps the program's passwords in the system keyring through QtKeychain, running each job to its
 * end in a local event loop with a time limit. Secrets binds each keyring key to a field of the
 * settings: LoadSecrets fills those fields from the keyring, and SaveSecrets writes the filled
 * ones and deletes the empty ones. A password the keyring could not take is, if the user agrees,
 * written in plain text to the user configuration file after that file is made readable by its
 * owner alone; copies the file still holds are cleared once the keyring has the password or it was
 * emptied.
 */
#include "app/gui/secret_store.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include "foundation/config.h"
#include "foundation/debug_log.h"
#include "foundation/settings.h"
#include "messaging/relay_settings.h"
#include "foundation/utils.h"

namespace {

const QString kService = QStringLiteral("Kestrova");
// A keyring that does not answer in this time is taken as none, so the program never hangs.
constexpr int kKeyringTimeoutMs = 60000;

// value points into the live settings, so LoadSecrets writes through it and SaveSecrets reads
// through it.
struct TSecret {
    QString key;  // the keyring entry, which is also the name the configuration file uses
    QString what; // for the user
    QString* value;
};

// Built anew at each call from the current settings objects, so the pointers follow them.
std::vector<TSecret> Secrets() {
    TGlobalSettings& s = GlobalSettings();
    return {
        {QStringLiteral("AuthPasswd"), QStringLiteral("e-mail account"),
         &s.MailAccount.SMTPAuthPasswd},
        {QStringLiteral("SESPasswd"), QStringLiteral("Amazon SES account"),
         &RelaySettings().SESPasswd},
        {QStringLiteral("WSPassword"), QStringLiteral("web share"), &s.WebShare.Password},
        {QStringLiteral("WSS3SecretKey"), QStringLiteral("web share S3 secret key"),
         &s.WebShare.S3SecretKey},
        {QStringLiteral("WSHostedPassword"), QStringLiteral("hosted web share FTP"),
         &s.WebShare.HostedPassword},
        {QStringLiteral("RSPassword"), QStringLiteral("report share"), &s.ReportShare.Password},
    };
}

// Every result but srOK counts as not in the keyring for SaveSecrets, except srNotFound when
// deleting.
TSecretResult ResultOf(const QKeychain::Job& job) {
    switch (job.error()) {
    case QKeychain::NoError:
        return srOK;
    case QKeychain::EntryNotFound:
        return srNotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        return srNoKeyring;
    default:
        return srFailed;
    }
}

// Runs a keyring job to its end. A job that outlives the wait deletes itself when it ends.
TSecretResult Run(QKeychain::Job* job, const QString& key, QString* read = nullptr) {
    // Kept alive until its result and text have been read here.
    job->setAutoDelete(false);
    job->setKey(key);
    bool done = false;
    QEventLoop loop;
    // The loop runs only when the job did not already finish inside start.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&done, &loop] {
        done = true;
        loop.quit();
    });
    // The timer belongs to the loop, so it cannot fire after the loop is gone.
    QTimer::singleShot(kKeyringTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!done)
        loop.exec();
    // The loop and done die with this frame, so the job is cut off from them and left to delete
    // itself when it finishes.
    if (!done) {
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        DebugLog(QStringLiteral("Keyring did not answer for ") + key);
        return srNoKeyring;
    }
    const TSecretResult result = ResultOf(*job);
    if (result != srOK && result != srNotFound)
        DebugLog(QStringLiteral("Keyring %1: %2").arg(key, job->errorString()));
    // The text is taken only on success; otherwise the caller's value is left as it was.
    if (read != nullptr && result == srOK) {
        if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(job))
            *read = reader->textData();
    }
    job->deleteLater();
    return result;
}

QString StoredInFile(const QString& name) {
    return ConfigFiles().GetStoredSetting(hkCurrentUser, OptionsKey(), QString(), name);
}

bool RestrictToOwner(const QString& file) {
    return QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Writes the passwords into the user configuration file, which is made readable by its owner
// alone before and after, so that the passwords are never in a file others may read.
bool KeepInFile(const std::vector<const TSecret*>& secrets) {
    const QString file = ConfigFiles().UserConfigFile();
    // An empty file is made first so it can be restricted before any password goes into it.
    if (!QFileInfo::exists(file) && ForceFolderFor(file)) {
        QFile create(file);
        if (create.open(QIODevice::WriteOnly))
            create.close();
    }
    if (!RestrictToOwner(file))
        return false;
    bool ok = true;
    // Every secret is written even after one fails; ok remembers any failure.
    for (const TSecret* secret : secrets)
        ok = ConfigFiles().SaveSetting(hkCurrentUser, OptionsKey(), *secret->value, secret->key) &&
             ok;
    return RestrictToOwner(file) && ok;
}

} // namespace

TSecretResult ReadSecret(const QString& key, QString& value) {
    return Run(new QKeychain::ReadPasswordJob(kService), key, &value);
}

TSecretResult WriteSecret(const QString& key, const QString& value) {
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setTextData(value);
    return Run(job, key);
}

TSecretResult DeleteSecret(const QString& key) {
    return Run(new QKeychain::DeletePasswordJob(kService), key);
}

// Entries that are missing or fail to read leave their settings field unchanged.
void LoadSecrets() {
    for (const TSecret& secret : Secrets()) {
        QString value;
        if (ReadSecret(secret.key, value) == srOK)
            *secret.value = value;
    }
}

bool SaveSecrets(QWidget* parent) {
    Q_UNUSED(parent);
    std::vector<const TSecret*> homeless;
    const std::vector<TSecret> secrets = Secrets();
    for (const TSecret& secret : secrets) {
        // An empty password means the keyring entry is deleted rather than written.
        const bool keep = !secret.value->isEmpty();
        const TSecretResult result =
            keep ? WriteSecret(secret.key, *secret.value) : DeleteSecret(secret.key);
        // Deleting an entry the keyring does not have counts as done.
        const bool inKeyring = result == srOK || (!keep && result == srNotFound);
        // A copy the file still holds would outlive the keyring's or the user's change.
        if ((inKeyring || !keep) && !StoredInFile(secret.key).isEmpty())
            ConfigFiles().SaveSetting(hkCurrentUser, OptionsKey(), QString(), secret.key);
        // Only passwords that have a value and failed to reach the keyring are offered for the
        // file.
        if (keep && !inKeyring)
            homeless.push_back(&secret);
    }
    if (homeless.empty())
        return true;

    QStringList names;
    for (const TSecret* secret : homeless)
        names << secret->what;
    const QString question =
        QStringLiteral("No keyring is available to keep the %1 password safely. Keep it in the "
                       "configuration file %2 instead? That file will be readable only by you, "
                       "but the password is written there as plain text.")
            .arg(names.join(QStringLiteral(", ")), ConfigFiles().UserConfigFile());
    // Declining returns false and writes nothing to the file.
    if (ShowMessageBox(question, mtConfirmation, mbYesNo) != mrYes)
        return false;
    if (!KeepInFile(homeless)) {
        ShowMessageBox(QStringLiteral("The password could not be written to %1.")
                           .arg(ConfigFiles().UserConfigFile()),
                       mtError, mbOK);
        return false;
    }
    return true;
}
