/*
 * Parses update scripts: lines grouped into blocks headed by "[number]" lines, each block a run of
 * keyword lines that fill a TUpdateBlock. ScriptLines decodes raw bytes into lines and
 * TUpdateScript walks them with one cursor, NextBlock consuming a header and every line up to the
 * next header, SkipTo moving the cursor forward to a numbered header. ApplyKeywordLine recognises
 * one line by its keyword prefix and expands placeholders through TPlaceholders where paths are
 * expected. Free helpers split command lines into program, arguments and flags, compare OS
 * versions and complete relative addresses against the script's server.
 */
#include "updater/core/update_script.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <utility>

namespace {

// Only trailing whitespace goes, so leading blanks stay and make a line miss both header detection
// and the keyword prefixes.
QString RightTrimmed(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// A lone "/" is kept so the root folder stays the root.
QString NoTrailingSeparator(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Removes "<name ... >" from text and returns what stood between the name and the ">". A value
// that may hold placeholders of its own ends at the last ">" instead of the first.
std::optional<QString> TakeMarker(QString& text, const QString& name, bool toLastBracket = false) {
    // The marker is searched anywhere in the text and only its first occurrence is taken. Example
    // with toLastBracket: "a.zip <SaveAs=<TEMPDIR>/b.zip>" yields "<TEMPDIR>/b.zip" and leaves
    // "a.zip "; stopping at the first '>' would cut it to "<TEMPDIR".
    const qsizetype start = text.indexOf(name);
    if (start < 0)
        return std::nullopt;
    qsizetype close = toLastBracket ? text.lastIndexOf(QLatin1Char('>'))
                                    : text.indexOf(QLatin1Char('>'), start + name.size());
    // A '>' found before the end of the name (possible with lastIndexOf) means no closing bracket:
    // the value then runs to the end of the text, and all of that is removed.
    if (close < start + name.size())
        close = -1;
    const qsizetype end = close < 0 ? text.size() : close + 1;
    const QString inner =
        text.mid(start + name.size(), (close < 0 ? text.size() : close) - (start + name.size()));
    text.remove(start, end - start);
    return inner;
}

bool TakeFlag(QString& text, const QString& marker) {
    bool found = false;
    qsizetype at;
    // Every occurrence is removed, not just the first.
    while ((at = text.indexOf(marker)) >= 0) {
        text.remove(at, marker.size());
        found = true;
    }
    return found;
}

// "<MinVer=6,1>" reaches here as "=6,1" and gives {6, 1, 0}; parts that are not numbers are
// skipped and parts beyond the third ignored.
std::array<int, 3> VersionTriple(const QString& value) {
    static const QRegularExpression separators(QStringLiteral("[=,;]"));
    std::array<int, 3> version{0, 0, 0};
    size_t i = 0;
    for (const QString& part : value.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = part.trimmed().toInt(&ok);
        if (!ok)
            continue;
        if (i < version.size())
            version[i++] = number;
    }
    return version;
}

bool StartsWithScheme(const QString& value) {
    return value.startsWith(QLatin1String("http://")) ||
           value.startsWith(QLatin1String("https://"));
}

} // namespace

bool WindowTitleMatches(const QString& windowTitle, const QString& wanted) {
    // A blank wanted title never matches; otherwise it is a case-sensitive substring test.
    const QString text = wanted.trimmed();
    return !text.isEmpty() && windowTitle.contains(text);
}

QString CurrentUserName() {
    // Falls back to $USER only when the password database has no entry for the process's user.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

TPlaceholders TPlaceholders::ForThisMachine(const QString& clientFolder) {
    return TPlaceholders{clientFolder, CurrentUserName()};
}

QString TPlaceholders::Expand(const QString& text) const {
    // Text without '<' cannot hold a placeholder, so the table below is not built at all.
    if (!text.contains(QLatin1Char('<')))
        return text;
    const auto location = [](QStandardPaths::StandardLocation kind) {
        return NoTrailingSeparator(QStandardPaths::writableLocation(kind));
    };
    // Replaced in table order and case-sensitively; names without a per-user location map to fixed
    // system folders.
    const std::pair<const char*, QString> table[] = {
        {"<WINDIR>", QStringLiteral("/etc")},
        {"<SYSDIR>", QStringLiteral("/usr/lib")},
        {"<TEMPDIR>", NoTrailingSeparator(QDir::tempPath())},
        {"<CLIENTFOLDER>", NoTrailingSeparator(ClientFolder)},
        {"<PROGRAMFILES>", QStringLiteral("/opt")},
        {"<DESKTOPFOLDER>", location(QStandardPaths::DesktopLocation)},
        {"<FONTFOLDER>", location(QStandardPaths::FontsLocation)},
        {"<STARTMENU>", location(QStandardPaths::ApplicationsLocation)},
        {"<STARTUP>",
         location(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart")},
        {"<MYDOCUMENTS>", location(QStandardPaths::DocumentsLocation)},
        {"<USERNAME>", UserName},
    };
    QString result = text;
    for (const auto& [name, value] : table)
        result.replace(QLatin1String(name), value);
    return result;
}

// Only <USERNAME> is expanded, and '|' starts a new line: "Hi <USERNAME>|Bye" becomes "Hi alice",
// a line break and "Bye".
QString ExpandMessage(const QString& text, const QString& userName) {
    QString result = text;
    result.replace(QLatin1String("<USERNAME>"), userName);
    result.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return result;
}

// Same UTF-8 then Windows-1252 fallback as the settings file. A trailing newline yields a final
// empty line, which NextBlock skips as blank.
QStringList ScriptLines(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder cp1252("windows-1252");
        text = cp1252.isValid() ? cp1252.decode(bytes) : QString::fromLatin1(bytes);
    }
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.split(QLatin1Char('\n'));
}

QString UnrecognisedLineText(const QString& blockHeader, const QString& line) {
    return QStringLiteral("The following script line from block [%1] in the script was not "
                          "recognised as a Tolvar keyword line:\r\n\r\n\t%2\r\n\r\nPlease check "
                          "syntax, case-sensitivity etc..")
        .arg(blockHeader, line);
}

QString MissingArgumentsText(const QString& keyword, const QString& value, const QString& url) {
    return QStringLiteral("Missing or incomplete arguments in line '%1=%2' for URL %3!")
        .arg(keyword, value, url);
}

bool IsBlockHeader(const QString& line) {
    // "[12]" counts as a header, as does "[12]" followed by blanks; "  [12]" does not.
    const QString trimmed = RightTrimmed(line);
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

// Returns false for a line matching no keyword, leaving the warning to the caller. Prefixes are
// tested in order and case-sensitively, and some need no '=': any line starting "Reboot" sets
// Reboot. A malformed colour line sets endOfBlock and still returns true.
bool ApplyKeywordLine(TUpdateBlock& block, const QString& line, const TPlaceholders& placeholders,
                      const QString& scriptAddress, QStringList& warnings, bool& endOfBlock) {
    // The value is everything after the keyword, untrimmed unless a branch trims it.
    const auto value = [&line](const char* keyword) {
        return line.mid(qsizetype(qstrlen(keyword)));
    };
    const auto is = [&line](const char* keyword) {
        return line.startsWith(QLatin1String(keyword));
    };

    if (is("Filename=")) {
        block.Filename = value("Filename=");
    } else if (is("Zipfile=")) {
        QString zip = value("Zipfile=");
        if (const auto saveAs = TakeMarker(zip, QStringLiteral("<SaveAs="), true))
            block.SaveAs = placeholders.Expand(saveAs->trimmed());
        block.Zipfile = zip.trimmed();
    } else if (is("TargetFolder=")) {
        block.TargetFolder = placeholders.Expand(value("TargetFolder="));
        block.TargetFolderGiven = true;
    } else if (is("Backup=")) {
        // Only exactly "Yes" enables backups; "yes" or " Yes" does not.
        block.Backup = value("Backup=") == QLatin1String("Yes");
    } else if (is("Message=")) {
        block.Message = value("Message=");
    } else if (is("Importance=")) {
        // "Optional <Else[5] Permanent>" gives ElseBlock 5, PermanentRefusal true and Importance
        // "Optional"; an empty importance becomes "Compulsory", the only value that is not
        // optional.
        QString importance = value("Importance=");
        if (const auto suffix = TakeMarker(importance, QStringLiteral("<Else"))) {
            static const QRegularExpression number(QStringLiteral("\\[\\s*(-?\\d+)\\s*\\]"));
            const QRegularExpressionMatch match = number.match(*suffix);
            if (match.hasMatch())
                block.ElseBlock = match.captured(1).toInt();
            block.PermanentRefusal = suffix->contains(QLatin1String("Permanent"));
        }
        importance = importance.trimmed();
        block.Importance = importance.isEmpty() ? QStringLiteral("Compulsory") : importance;
        block.Optional = block.Importance != QLatin1String("Compulsory");
    } else if (is("WindowTitle=")) {
        TWindowTitle window;
        QString title = value("WindowTitle=");
        // "<NOWARN>" may stand anywhere in the title; "<Timeout=3000>" sets 3000 ms, while a
        // negative or non-numeric timeout keeps the default.
        window.NoWarn = TakeFlag(title, QStringLiteral("<NOWARN>"));
        if (const auto timeout = TakeMarker(title, QStringLiteral("<Timeout="))) {
            bool ok = false;
            const int ms = timeout->trimmed().toInt(&ok);
            if (ok && ms >= 0)
                window.TimeoutMs = ms;
        }
        window.Title = title.trimmed();
        block.WindowTitles.append(window);
    } else if (is("ExecBefore=")) {
        block.ExecBefore.append(value("ExecBefore="));
    } else if (is("ExecAfter=")) {
        block.ExecAfter.append(value("ExecAfter="));
    } else if (is("CheckFileExists=")) {
        block.CheckFileExists.append(placeholders.Expand(value("CheckFileExists=")));
    } else if (is("CheckFile=")) {
        block.CheckFiles.append(placeholders.Expand(value("CheckFile=")));
    } else if (is("FileVersion=")) {
        block.FileVersion = value("FileVersion=");
    } else if (is("FileDate=")) {
        block.FileDate = value("FileDate=");
    } else if (is("MoveFileEx=")) {
        // "MoveFileEx=a.tmp|a.dll" splits into "MoveFileEx", "a.tmp" and "a.dll"; parts beyond the
        // third are ignored.
        static const QRegularExpression separators(QStringLiteral("[=|]"));
        const QStringList parts = line.split(separators);
        if (parts.size() < 3 || parts.at(1).trimmed().isEmpty())
            warnings.append(MissingArgumentsText(QStringLiteral("MoveFileEx"), value("MoveFileEx="),
                                                 scriptAddress));
        else
            block.MoveFiles.append({placeholders.Expand(parts.at(1).trimmed()),
                                    placeholders.Expand(parts.at(2).trimmed())});
    } else if (is("SubmitVariable")) {
        // "SubmitVariable<name>=value" gives rest "<name>=value", name "name" and value "value";
        // any other shape is reported as unrecognised.
        const QString rest = value("SubmitVariable");
        const qsizetype close = rest.indexOf(QLatin1String(">="));
        if (!rest.startsWith(QLatin1Char('<')) || close < 0)
            return false;
        block.SubmitVariables.append({rest.mid(1, close - 1), rest.mid(close + 2)});
    } else if (is("SubmitForm=")) {
        QString form = value("SubmitForm=");
        // Everything after "Referrer=" (9 characters) becomes the referrer; of the placeholders
        // only <COMPUTERNAME> and <USERNAME> are expanded in the form.
        const qsizetype referrer = form.indexOf(QLatin1String("Referrer="));
        if (referrer >= 0) {
            block.Referrer = form.mid(referrer + 9).trimmed();
            form = form.left(referrer);
        }
        form.replace(QLatin1String("<COMPUTERNAME>"), QSysInfo::machineHostName());
        form.replace(QLatin1String("<USERNAME>"), placeholders.UserName);
        block.SubmitForm = form.trimmed();
    } else if (is("LoginAs=")) {
        block.LoginAs = value("LoginAs=");
    } else if (is("Password=")) {
        block.Password = value("Password=");
    } else if (is("Domain=")) {
        block.Domain = value("Domain=");
    } else if (is("SHA256=")) {
        block.Sha256 = value("SHA256=").trimmed();
    } else if (is("Reboot")) {
        block.Reboot = true;
    } else if (line == QLatin1String("NoSuccessMessage")) {
        block.NoSuccessMessage = true;
    } else if (is("FinalMessage=")) {
        block.FinalMessage = value("FinalMessage=");
    } else if (is("IniSectionID=")) {
        block.IniSectionID = value("IniSectionID=");
    } else if (is("CampaignManager=")) {
        QString address = value("CampaignManager=");
        // "<After>" sets CampaignAfter; "<Before>" is only stripped, leaving the flag as it was.
        if (TakeFlag(address, QStringLiteral("<After>")))
            block.CampaignAfter = true;
        TakeFlag(address, QStringLiteral("<Before>"));
        block.CampaignManager = address.trimmed();
    } else if (is("Title=")) {
        block.Title = value("Title=");
    } else if (is("Subtitle=")) {
        block.Subtitle = value("Subtitle=");
    } else if (is("Bitmap=")) {
        block.Bitmap = placeholders.Expand(value("Bitmap="));
    } else if (is("Icon=")) {
        block.Icon = placeholders.Expand(value("Icon="));
    } else if (is("DialogBk=") || is("DialogTxt=") || is("TitleTxt=") || is("TitleBk=")) {
        // "DialogBk=255,128,0" splits into four parts holding three integers; any other shape
        // warns and ends the block. Returning true keeps a second, unrecognised-line warning from
        // being added.
        static const QRegularExpression separators(QStringLiteral("[=,]"));
        const QStringList parts = line.split(separators);
        QList<int> colour;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            bool ok = false;
            const int component = parts.at(i).trimmed().toInt(&ok);
            if (ok)
                colour.append(component);
        }
        if (parts.size() != 4 || colour.size() != 3) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            warnings.append(MissingArgumentsText(line.left(eq), line.mid(eq + 1), scriptAddress));
            endOfBlock = true;
            return true;
        }
        // The prefix is tested again only to pick which colour field receives the value.
        QList<int>& target = is("DialogBk=")    ? block.DialogBk
                             : is("DialogTxt=") ? block.DialogTxt
                             : is("TitleTxt=")  ? block.TitleTxt
                                                : block.TitleBk;
        target = colour;
    } else if (line == QLatin1String("Testmode")) {
        block.Testmode = true;
    } else {
        return false;
    }
    return true;
}

TUpdateScript::TUpdateScript(QStringList lines, TPlaceholders placeholders, QString scriptAddress)
    : fLines(std::move(lines)), fPlaceholders(std::move(placeholders)),
      fScriptAddress(std::move(scriptAddress)) {
    // Lines before the first header are never parsed.
    SkipToHeader();
}

void TUpdateScript::SkipToHeader() {
    while (fPos < fLines.size() && !IsBlockHeader(fLines.at(fPos)))
        ++fPos;
}

bool TUpdateScript::AtEnd() const {
    return fPos >= fLines.size();
}

std::optional<TParsedBlock> TUpdateScript::NextBlock() {
    if (AtEnd())
        return std::nullopt;
    TParsedBlock parsed;
    const QString header = RightTrimmed(fLines.at(fPos++));
    // "[ 12 ]" keeps " 12 " as Header and gives Number 12; a header that is not a number gives 0.
    parsed.Block.Header = header.mid(1, header.size() - 2);
    parsed.Block.Number = parsed.Block.Header.trimmed().toInt();

    bool endOfBlock = false;
    // After endOfBlock the remaining lines are skipped but still consumed, so the cursor always
    // stops at the next header.
    for (; fPos < fLines.size() && !IsBlockHeader(fLines.at(fPos)); ++fPos) {
        const QString line = RightTrimmed(fLines.at(fPos));
        if (endOfBlock || line.isEmpty())
            continue;
        if (!ApplyKeywordLine(parsed.Block, line, fPlaceholders, fScriptAddress, parsed.Warnings,
                              endOfBlock))
            parsed.Warnings.append(UnrecognisedLineText(parsed.Block.Header, line));
    }
    return parsed;
}

bool TUpdateScript::SkipTo(int number) {
    // Searches only from the cursor onward, so blocks already passed cannot be reached; on failure
    // the cursor stays put, on success the next NextBlock parses the block found.
    for (qsizetype i = fPos; i < fLines.size(); ++i) {
        if (!IsBlockHeader(fLines.at(i)))
            continue;
        const QString header = RightTrimmed(fLines.at(i));
        if (header.mid(1, header.size() - 2).trimmed().toInt() == number) {
            fPos = i;
            return true;
        }
    }
    return false;
}

TUpdateCommand ParseCommand(const QString& text) {
    TUpdateCommand command;
    command.Text = text;
    QString rest = text;
    // With both Wait flags present, No wins because it is tested second; with neither, Wait keeps
    // its default.
    if (TakeFlag(rest, QStringLiteral("<Wait=Yes>")))
        command.Wait = true;
    if (TakeFlag(rest, QStringLiteral("<Wait=No>")))
        command.Wait = false;
    command.AsUser = TakeFlag(rest, QStringLiteral("<AsUser>"));
    command.BlockDone = TakeFlag(rest, QStringLiteral("<BlockDone>"));
    // The flags are removed wherever they stand before the program is split off.
    if (const auto minVer = TakeMarker(rest, QStringLiteral("<MinVer")))
        command.MinVersion = VersionTriple(*minVer);
    if (const auto maxVer = TakeMarker(rest, QStringLiteral("<MaxVer")))
        command.MaxVersion = VersionTriple(*maxVer);

    rest = rest.trimmed();
    qsizetype argumentsAt;
    // "\"/opt/my app/run\" -a \"b c\"" gives Program "/opt/my app/run" and Arguments "-a" and "b
    // c"; an unclosed quote takes the rest as the program.
    if (rest.startsWith(QLatin1Char('"'))) {
        const qsizetype close = rest.indexOf(QLatin1Char('"'), 1);
        command.Program = close < 0 ? rest.mid(1) : rest.mid(1, close - 1);
        argumentsAt = close < 0 ? rest.size() : close + 1;
    } else {
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        command.Program = blank < 0 ? rest : rest.left(blank);
        argumentsAt = blank < 0 ? rest.size() : blank + 1;
    }
    command.Arguments = QProcess::splitCommand(rest.mid(argumentsAt).trimmed());
    return command;
}

bool CommandAllowedOn(const TUpdateCommand& command, const std::array<int, 3>& osVersion) {
    // std::array compares lexicographically, so {6, 1, 0} is below {10, 0, 0}; an absent bound
    // does not restrict.
    if (command.MinVersion && osVersion < *command.MinVersion)
        return false;
    if (command.MaxVersion && osVersion > *command.MaxVersion)
        return false;
    return true;
}

bool IsScriptAddress(const QString& argument) {
    return StartsWithScheme(argument);
}

TScriptAddress SplitScriptAddress(const QString& address) {
    TScriptAddress split;
    split.Scheme = address.startsWith(QLatin1String("https://")) ? QStringLiteral("https://")
                                                                 : QStringLiteral("http://");
    const QString rest =
        address.startsWith(split.Scheme) ? address.mid(split.Scheme.size()) : address;
    // The server runs up to the first '/', and the path keeps that '/'; with no '/' the path is
    // empty.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    split.Server = slash < 0 ? rest : rest.left(slash);
    split.Path = slash < 0 ? QString() : rest.mid(slash);
    return split;
}

QString CompleteAddress(const QString& value, const TScriptAddress& script) {
    if (StartsWithScheme(value))
        return value;
    // "files/a.zip" and "/files/a.zip" both become scheme, server and "/files/a.zip"; a full http
    // or https address is returned as given.
    const QString path = value.startsWith(QLatin1Char('/')) ? value : QLatin1Char('/') + value;
    return script.Scheme + script.Server + path;
}
