#pragma once

#include <QChar>
#include <QString>

// Breaks a two-line column caption and separates names inside one grid cell.
inline constexpr QChar kCaptionBreak = QChar(0x0001);

// Formats a day serial with the date-time notation users type into the caption settings:
// d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after h/hh), yy yyyy, h hh, n nn,
// s ss, z zzz, am/pm a/p ampm, aaa aaaa, c, t, tt, '...' and "..." literals. Letters are read
// without case; everything else is copied. Day and month names are English.
QString FormatDelphiDateTime(const QString& format, double serial);

// A schedule column caption: "<EVENT>" and "<COMMENT>" in the format stand for the event name
// and the occurrence's comment, "|" breaks the caption (kCaptionBreak), a locked date gets "%".
QString DateCaption(const QString& format, double date, bool locked, const QString& eventName,
                    const QString& comment);

// The locale's short date and long time (without the time zone) of a day serial.
QString LocaleShortDate(double serial);
QString LocaleLongTime(double serial);
