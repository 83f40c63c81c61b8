#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <optional>

#include "foundation/user_interaction.h"
#include "tests/support/qt_print.h"

// Answers questions from a script and records everything shown, so tests can check the
// exact texts a person would see.
class TScriptedInteraction : public TUserInteraction {
public:
    struct TShown {
        QString caption;
        QString text;
        TMsgDlgType type;
        TMsgButtons buttons;
    };

    TScriptedInteraction();
    ~TScriptedInteraction() override;

    std::deque<TModalResult> answers;                 // next answers to questions
    std::deque<std::optional<QString>> passwords;     // next password prompt answers
    std::deque<std::optional<QString>> saveNames;     // next file dialog answers
    std::deque<TBackupChoice> backups;                // next backup dialog answers
    QStringList backupDialogs;                        // title, offered target, remind (T/F)
    std::vector<TShown> shown;                        // every message box, in order
    QStringList passwordPrompts;                      // labels of the password prompts
    QStringList logWindow;                            // lines of the "Messages" window
    bool logWindowCleared = false;
    bool ctrlDown = false;
    bool shiftDown = false;

    TModalResult ShowMessage(const QString& caption, const QString& text, TMsgDlgType type,
                             TMsgButtons buttons) override;
    std::optional<QString> AskPassword(const QString& caption, const QString& label) override;
    std::optional<QString> AskSaveFileName(const QString& caption, const QString& filter,
                                           const QString& suggested) override;
    TBackupChoice AskBackup(const QString& title, const QString& target, bool remind) override;
    bool KeyIsDown(TKeyCode key) override;
    void LogWindowLine(const QString& line) override;
    void LogWindowClear() override;

    QStringList ShownTexts() const;
};

// Fresh user and machine configuration folders for one test; restores the process-wide
// configuration object on both ends.
class TScopedConfig {
public:
    TScopedConfig();
    ~TScopedConfig();
    QString UserDir() const;
    QString MachineDir() const;

private:
    QTemporaryDir fDir;
};

class TrvoCollection;

// Day serials for fixtures.
// Every test process runs with its own home, configuration and temporary folders under root,
// so no test can touch the real ones; call before the application object exists.
void PrepareTestProcess(const QString& root);

double Day(int y, int m, int d);
double At(int y, int m, int d, int h, int n = 0, int s = 0);

// A collection written to lines in memory, and read back from lines that begin with its
// opening line.
QStringList SaveLines(TrvoCollection& list);
void LoadLines(TrvoCollection& list, const QStringList& lines);

// Reads and writes whole files for fixtures.
QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& data);
// Repeatable pseudo-random bytes.
QByteArray RandomBytes(qsizetype size, quint32 seed);
