#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text files are written as UTF-8; files from Windows builds are Windows-1252, so a text that
// is not valid UTF-8 is read as Windows-1252.
bool IsValidUtf8(const QByteArray& bytes);
QString DecodeText(const QByteArray& bytes);
QString FromWindows1252(const QByteArray& bytes);
// Characters outside Windows-1252 become '?'.
QByteArray ToWindows1252(const QString& text);

// Splits at CR, LF or CR LF; a final line break does not add an empty line.
QStringList SplitLines(const QString& text);
