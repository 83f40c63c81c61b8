/*
 * Implements the test helpers declared in the header. TScriptedInteraction registers itself as the
 * user-interaction handler when built and clears that registration when destroyed. Each of its Ask
 * methods takes its answer from the front of a queue and falls back to a cancelled result when the
 * queue is empty. TScopedConfig points the configuration environment variables at its own empty
 * folders and resets the configuration files. The free functions build fixtures: whole files,
 * repeatable bytes, date serials, and collections round-tripped through lines in memory.
 */
#include "tests/support/test_support.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "foundation/config.h"
#include "foundation/persist.h"
#include "foundation/tagged_file.h"
#include "foundation/utils.h"

TScriptedInteraction::TScriptedInteraction() { SetUserInteraction(this); }
TScriptedInteraction::~TScriptedInteraction() { SetUserInteraction(nullptr); }

TModalResult TScriptedInteraction::ShowMessage(const QString& caption, const QString& text,
                                               TMsgDlgType type, TMsgButtons buttons) {
    shown.push_back({caption, text, type, buttons});
    // A plain OK box asks nothing, so it uses up no queued answer. Any other button set takes the
    // next answer; if none is queued, the test fails and the box answers Cancel.
    if (buttons == mbOK)
        return mrOK;
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return mrCancel;
    }
    TModalResult r = answers.front();
    answers.pop_front();
    return r;
}

std::optional<QString> TScriptedInteraction::AskPassword(const QString&, const QString& label) {
    passwordPrompts << label;
    // The label is recorded first, so a test sees the prompt even when an empty queue makes it
    // answer as cancelled, with no value.
    if (passwords.empty())
        return std::nullopt;
    auto r = passwords.front();
    passwords.pop_front();
    return r;
}

std::optional<QString> TScriptedInteraction::AskSaveFileName(const QString&, const QString&,
                                                             const QString&) {
    if (saveNames.empty())
        return std::nullopt;
    auto r = saveNames.front();
    saveNames.pop_front();
    return r;
}

TBackupChoice TScriptedInteraction::AskBackup(const QString& title, const QString& target,
                                              bool remind) {
    // Recorded as, for example, Backup|/a.ros|T. With no queued choice the dialog counts as
    // cancelled and returns the offered target and remind flag unchanged.
    backupDialogs << title + '|' + target + '|' + (remind ? "T" : "F");
    if (backups.empty())
        return {mrCancel, target, remind};
    auto r = backups.front();
    backups.pop_front();
    return r;
}

bool TScriptedInteraction::KeyIsDown(TKeyCode key) {
    // Only Control and Shift can be scripted; every other key reads as up.
    return (key == vkControl && ctrlDown) || (key == vkShift && shiftDown);
}

void TScriptedInteraction::LogWindowLine(const QString& line) { logWindow << line; }

void TScriptedInteraction::LogWindowClear() {
    logWindow.clear();
    // The flag stays set after later lines arrive, so a test can tell that a clear happened even
    // when the window holds lines again.
    logWindowCleared = true;
}

QStringList TScriptedInteraction::ShownTexts() const {
    QStringList r;
    for (const auto& s : shown)
        r << s.text;
    return r;
}

TScopedConfig::TScopedConfig() {
    QDir(fDir.path()).mkpath("user");
    QDir(fDir.path()).mkpath("machine");
    qputenv("KESTROVA_USER_CONFIG_DIR", UserDir().toLocal8Bit());
    qputenv("KESTROVA_MACHINE_CONFIG_DIR", MachineDir().toLocal8Bit());
    ResetConfigFiles();
}

TScopedConfig::~TScopedConfig() { ResetConfigFiles(); }

QString TScopedConfig::UserDir() const { return fDir.path() + "/user"; }
QString TScopedConfig::MachineDir() const { return fDir.path() + "/machine"; }

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // A missing file and an empty file both give an empty array.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(data);
}

QByteArray RandomBytes(qsizetype size, quint32 seed) {
    // The explicit seed makes the same size and seed give the same bytes on every run; each byte
    // is drawn from 0 to 255.
    QRandomGenerator gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (auto& b : bytes)
        b = static_cast<char>(gen.bounded(256));
    return bytes;
}

double Day(int y, int m, int d) { return EncodeSerial(QDate(y, m, d)); }

double At(int y, int m, int d, int h, int n, int s) {
    return EncodeSerial(QDate(y, m, d), QTime(h, n, s));
}

QStringList SaveLines(TrvoCollection& list) {
    TGlobalIO io;
    io.Initialise(QStringLiteral("mem.ros"), foWrite);
    list.Save(io);
    return io.Lines();
}

void LoadLines(TrvoCollection& list, const QStringList& lines) {
    TGlobalIO io;
    io.InitialiseFromLines(lines);
    // The first line is taken as the collection's opening tag before Load starts, which matches
    // the first line that SaveLines produces.
    io.ReadTagField(list.XMLTag());
    list.Load(io);
}

void PrepareTestProcess(const QString& r) {
    // Every folder that the variables below name is created first.
    for (const char* sub : {"home", "config", "data", "tmp", "user", "machine"})
        QDir(r).mkpath(QString::fromLatin1(sub));
    qputenv("HOME", (r + "/home").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (r + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (r + "/data").toLocal8Bit());
    qputenv("TMPDIR", (r + "/tmp").toLocal8Bit());
    qputenv("KESTROVA_USER_CONFIG_DIR", (r + "/user").toLocal8Bit());
    qputenv("KESTROVA_MACHINE_CONFIG_DIR", (r + "/machine").toLocal8Bit());
    // A fixed UTF-8 C locale and the offscreen platform make text handling the same on every
    // machine and let GUI objects work without a display.
    qputenv("LANG", "C.UTF-8");
    qputenv("QT_QPA_PLATFORM", "offscreen");
}
