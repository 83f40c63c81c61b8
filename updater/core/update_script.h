#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

struct TWindowTitle {
    QString Title;
    bool NoWarn = false;
    int TimeoutMs = 5000;
};

// True when a top-level window's title contains the wanted text. A wanted text that trims to
// nothing matches no window: every title contains it, and each match is closed and its program
// ended.
bool WindowTitleMatches(const QString& windowTitle, const QString& wanted);

using TVariableList = QList<QPair<QString, QString>>;

struct TUpdateBlock {
    QString Header; // the text between the brackets of "[n]"
    int Number = 0;

    QString Filename;
    QString Zipfile;
    QString SaveAs; // expanded
    QString TargetFolder;
    bool TargetFolderGiven = false;
    bool Backup = false;
    QString Message; // raw; see ExpandMessage()

    QString Importance = QStringLiteral("Compulsory");
    bool Optional = false;
    std::optional<int> ElseBlock;
    bool PermanentRefusal = false;

    QList<TWindowTitle> WindowTitles;
    QStringList ExecBefore;
    QStringList ExecAfter;
    QStringList CheckFiles;
    QString FileVersion;
    QString FileDate;
    QStringList CheckFileExists; // expanded
    QList<QPair<QString, QString>> MoveFiles;
    TVariableList SubmitVariables;
    QString SubmitForm;
    QString Referrer;
    QString LoginAs;
    QString Password;
    QString Domain;
    // SHA-256 of the block's file or archive (hex), so that a signed script can vouch for a
    // payload fetched over plain http.
    QString Sha256;
    bool Reboot = false;
    bool NoSuccessMessage = false;
    QString FinalMessage;
    QString IniSectionID;
    QString CampaignManager;
    bool CampaignAfter = false;

    QString Title;
    QString Subtitle;
    QString Bitmap;
    QString Icon;
    QList<int> DialogBk;
    QList<int> DialogTxt;
    QList<int> TitleTxt;
    QList<int> TitleBk;

    bool Testmode = false;

    bool HasTransfer() const { return !Filename.isEmpty() || !Zipfile.isEmpty(); }
    // A block that shows its message and ends there (after a campaign it names): it leaves the
    // run counters alone and installs, runs, posts and restarts nothing.
    bool OnlyShowsMessage() const {
        return !HasTransfer() && !TargetFolderGiven && !Message.isEmpty();
    }
};

// What the placeholders of a script stand for on this machine. The Windows folders map to:
//   <WINDIR>        /etc               (system-wide configuration, as win.ini once lived there)
//   <SYSDIR>        /usr/lib           (the shared system libraries)
//   <TEMPDIR>       QDir::tempPath()   ($TMPDIR or /tmp)
//   <CLIENTFOLDER>  the folder of the running updater
//   <PROGRAMFILES>  /opt               (add-on software packages)
//   <DESKTOPFOLDER> the XDG desktop folder
//   <FONTFOLDER>    the user's font folder (~/.local/share/fonts)
//   <STARTMENU>     the user's application entries (~/.local/share/applications)
//   <STARTUP>       the XDG autostart folder ($XDG_CONFIG_HOME/autostart)
//   <MYDOCUMENTS>   the XDG documents folder
//   <USERNAME>      the login name
// None of the folders carries a trailing separator.
struct TPlaceholders {
    QString ClientFolder;
    QString UserName;

    static TPlaceholders ForThisMachine(const QString& clientFolder);
    QString Expand(const QString& text) const;
};

QString CurrentUserName();

// "<USERNAME>" becomes the user name and "|" a line break.
QString ExpandMessage(const QString& text, const QString& userName);

// The script bytes as text: UTF-8 when valid, else Windows-1252. "\r\n" ends a line.
QStringList ScriptLines(const QByteArray& bytes);

// 57353.
QString UnrecognisedLineText(const QString& blockHeader, const QString& line);
// 143.
QString MissingArgumentsText(const QString& keyword, const QString& value, const QString& url);

struct TParsedBlock {
    TUpdateBlock Block;
    QStringList Warnings; // texts to show as warnings, in order
};

// Walks the blocks of an update script. Lines before the first header and blank lines between
// blocks are skipped.
class TUpdateScript {
public:
    TUpdateScript(QStringList lines, TPlaceholders placeholders, QString scriptAddress);

    bool AtEnd() const;
    std::optional<TParsedBlock> NextBlock();
    // Moves forward to the header "[number]"; false (position unchanged) when no later block has
    // that number.
    bool SkipTo(int number);

private:
    void SkipToHeader();

    QStringList fLines;
    TPlaceholders fPlaceholders;
    QString fScriptAddress;
    qsizetype fPos = 0;
};

bool IsBlockHeader(const QString& line);

// Applies one right-trimmed, non-empty keyword line to the block. Returns false when the line is
// no keyword line. A colour line with the wrong number of parts sets endOfBlock and adds a
// warning.
bool ApplyKeywordLine(TUpdateBlock& block, const QString& line, const TPlaceholders& placeholders,
                      const QString& scriptAddress, QStringList& warnings, bool& endOfBlock);

struct TUpdateCommand {
    QString Text; // as written in the script
    QString Program;
    QStringList Arguments;
    bool Wait = false;
    bool AsUser = false;
    bool BlockDone = false;
    std::optional<std::array<int, 3>> MinVersion;
    std::optional<std::array<int, 3>> MaxVersion;
};

// The program is the quoted path at the start or the text up to the first blank; the rest is
// split into arguments as a shell would split words, but the command is never run by a shell.
TUpdateCommand ParseCommand(const QString& text);

// True when the version lies inside the command's "<MinVer=" and "<MaxVer=" limits.
bool CommandAllowedOn(const TUpdateCommand& command, const std::array<int, 3>& osVersion);

// The only argument the updater accepts: an address beginning "http://" or "https://".
bool IsScriptAddress(const QString& argument);

struct TScriptAddress {
    QString Scheme; // "http://" or "https://"
    QString Server; // host and port
    QString Path;   // from the first "/" after the server
};

TScriptAddress SplitScriptAddress(const QString& address);

// A value that is no full address is fetched from the script's server with the script's scheme.
QString CompleteAddress(const QString& value, const TScriptAddress& script);
