/*
 * Parses dates typed in the locale's short format or as yyyy-mm-dd, with an optional trailing
 * hh:mm, and builds TDateField: a line edit beside a tool button whose menu holds a calendar. The
 * committed value lives in fValue. Take is the only place it changes and emits dateChanged, and
 * Show keeps the text in step with it. Leaving the edit, a calendar click, setDate, setDateTime
 * and the Up/Down keys all pass through Bounded, which clamps the date between the minimum and the
 * maximum. When Commit cannot parse the text, fValue stays, its text is restored and a refusal is
 * recorded and shown as a tooltip.
 */
#include "app/gui/date_field.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>
#include <QToolTip>
#include <QWidgetAction>

namespace {

// Two-digit years are this century's: the dates typed here are periods, absences and services.
QDate FourDigitYear(const QDate& date) {
    // Years 0 to 99 become 2000 to 2099, so year 24 gives 2024; invalid dates and years from 100
    // come back unchanged.
    if (!date.isValid() || date.year() >= 100)
        return date;
    return QDate(2000 + date.year(), date.month(), date.day());
}

// Replaces every regex match of pattern in a copy of format.
QString Replaced(QString format, const char* pattern, const char* with) {
    format.replace(QRegularExpression(QLatin1String(pattern)), QLatin1String(with));
    return format;
}

} // namespace

// A short format that already has yyyy is kept. Otherwise a lone "yy" becomes "yyyy"; the
// lookarounds keep it from matching inside a longer run of y. For example, "dd/MM/yy" gives
// "dd/MM/yyyy".
QString TypedDateFormat(const QLocale& locale) {
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    return format.contains(QLatin1String("yyyy")) ? format
                                                   : Replaced(format, "(?<!y)yy(?!y)", "yyyy");
}

QDate ParseTypedDate(const QString& text, const QLocale& locale) {
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return QDate();
    // The ISO form is tried first and does not depend on the locale. An out-of-range part such as
    // 2024-13-01 returns an invalid QDate, and the locale formats are then not tried.
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    if (const QRegularExpressionMatch m = iso.match(typed); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Days and months are taken with or without their leading zero.
    QString four = Replaced(TypedDateFormat(locale), "(?<!d)dd(?!d)", "d");
    four = Replaced(four, "(?<!M)MM(?!M)", "M");
    // A year below 100 read under yyyy is still moved into the 2000s.
    QDate date = locale.toDate(typed, four);
    if (date.isValid())
        return FourDigitYear(date);
    // The second try reads a two-digit year. Whatever century Qt gives yy, year % 100 keeps the
    // two digits, so 1924 becomes 2024.
    date = locale.toDate(typed, Replaced(four, "yyyy", "yy"));
    if (date.isValid())
        return QDate(2000 + date.year() % 100, date.month(), date.day());
    return QDate();
}

// The time must come last, after whitespace, as h:mm or hh:mm. An impossible time such as 25:00
// makes the whole result invalid instead of falling back to midnight. The time is cut off before
// the date part is parsed.
QDateTime ParseTypedDateTime(const QString& text, const QLocale& locale) {
    QString typed = text.trimmed();
    QTime time(0, 0);
    static const QRegularExpression clock(QStringLiteral("\\s+(\\d{1,2}):(\\d{2})$"));
    if (const QRegularExpressionMatch m = clock.match(typed); m.hasMatch()) {
        time = QTime(m.captured(1).toInt(), m.captured(2).toInt());
        if (!time.isValid())
            return QDateTime();
        typed.truncate(m.capturedStart());
    }
    const QDate date = ParseTypedDate(typed, locale);
    return date.isValid() ? QDateTime(date, time) : QDateTime();
}

// The field starts on today's date.
TDateField::TDateField(QWidget* parent) : TDateField(QDate::currentDate(), parent) {}

TDateField::TDateField(const QDate& date, QWidget* parent)
    : QWidget(parent), fEdit(new QLineEdit(this)), fButton(new QToolButton(this)),
      fMenu(new QMenu(this)), fCalendar(new QCalendarWidget(fMenu)),
      fValue(QDateTime(date, QTime(0, 0))) {
    fEdit->setObjectName(QStringLiteral("edtTypedDate"));
    fButton->setObjectName(QStringLiteral("btnCalendar"));
    fButton->setArrowType(Qt::DownArrow);
    fButton->setPopupMode(QToolButton::InstantPopup);
    fButton->setMenu(fMenu);
    fButton->setFocusPolicy(Qt::NoFocus);
    fButton->setToolTip(QStringLiteral("Choose from the calendar"));
    // The QWidgetAction puts the calendar itself inside the menu, so pressing the button pops it
    // up.
    auto* holder = new QWidgetAction(fMenu);
    holder->setDefaultWidget(fCalendar);
    fMenu->addAction(holder);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(fEdit, 1);
    layout->addWidget(fButton);
    // Focus given to the field goes to the edit; the filter handles the Up and Down keys.
    setFocusProxy(fEdit);
    fEdit->installEventFilter(this);
    // The width fits a sample date plus a margin; SetWithTime widens it for the time.
    fEdit->setMinimumWidth(fEdit->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 ")) +
                           12);

    // Leaving the edit commits the text, which may refuse it.
    connect(fEdit, &QLineEdit::editingFinished, this, [this] { Commit(); });
    // date() reads the live text, so the calendar opens on what is typed when it parses, else on
    // fValue's date, else on today.
    connect(fMenu, &QMenu::aboutToShow, this, [this] {
        const QDate shown = this->date();
        fCalendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    });
    // A picked day keeps the current time of day, or midnight when the field is empty, and is
    // clamped before it is taken.
    connect(fCalendar, &QCalendarWidget::clicked, this, [this](const QDate& picked) {
        Take(Bounded(QDateTime(picked, fValue.isValid() ? fValue.time() : QTime(0, 0))));
        fMenu->close();
    });
    // Only Show runs here, not Take, so construction emits no dateChanged.
    Show(fValue);
}

// An invalid value shows as empty text, which is how "no date" appears.
QString TDateField::Text(const QDateTime& value) const {
    if (!value.isValid())
        return QString();
    const QLocale locale;
    QString text = locale.toString(value.date(), TypedDateFormat(locale));
    if (fWithTime)
        text += u' ' + value.time().toString(QStringLiteral("HH:mm"));
    return text;
}

// In date-only mode the result is midnight, and text with a time after the date does not parse.
QDateTime TDateField::Parse(const QString& text) const {
    if (fWithTime)
        return ParseTypedDateTime(text);
    const QDate date = ParseTypedDate(text);
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

// Only the date is clamped and the time is kept. An invalid value passes through, so "no date"
// stays empty.
QDateTime TDateField::Bounded(QDateTime value) const {
    if (!value.isValid())
        return value;
    if (value.date() < fMinimum)
        value.setDate(fMinimum);
    if (value.date() > fMaximum)
        value.setDate(fMaximum);
    return value;
}

// setText is skipped when the text already matches, leaving the edit as it is.
void TDateField::Show(const QDateTime& value) {
    const QString text = Text(value);
    if (fEdit->text() != text)
        fEdit->setText(text);
}

// The text is always re-shown, so "5/3/24" is reformatted even when the value is unchanged.
// dateChanged fires only when the value differs, and it carries just the date, so a change of time
// alone still emits the same date.
void TDateField::Take(const QDateTime& value) {
    fRefusal.clear();
    Show(value);
    if (value == fValue)
        return;
    fValue = value;
    emit dateChanged(fValue.date());
}

// Empty text is "no date" only when that is allowed. Otherwise it reaches Parse, fails and is
// refused.
bool TDateField::Commit() {
    const QString text = fEdit->text();
    if (text.trimmed().isEmpty() && fAllowEmpty) {
        Take(QDateTime());
        return true;
    }
    const QDateTime parsed = Parse(text);
    if (parsed.isValid()) {
        Take(Bounded(parsed));
        return true;
    }
    // What was typed is no date: the field keeps its date and says what it takes.
    fRefusal = QStringLiteral("\"%1\" is not a date: type it as %2 or yyyy-mm-dd")
                   .arg(text.trimmed(), TypedDateFormat().toLower());
    // Puts fValue's text back; the refusal stays available through LastRefusal until the next
    // Take.
    Show(fValue);
    // The tooltip is shown just below the edit, and only while the field is visible.
    if (isVisible())
        QToolTip::showText(fEdit->mapToGlobal(QPoint(0, fEdit->height())), fRefusal, fEdit);
    return false;
}

QDate TDateField::date() const {
    return dateTime().date();
}

// Text that does not parse falls back to fValue here, without refusing it and without changing
// anything.
QDateTime TDateField::dateTime() const {
    const QString text = fEdit->text();
    if (text.trimmed().isEmpty() && fAllowEmpty)
        return QDateTime();
    const QDateTime typed = Parse(text);
    return typed.isValid() ? Bounded(typed) : fValue;
}

// An invalid date is ignored unless the field may be empty. A valid one keeps the current time of
// day.
void TDateField::setDate(const QDate& date) {
    if (!date.isValid() && !fAllowEmpty)
        return;
    Take(Bounded(date.isValid() ? QDateTime(date, fValue.isValid() ? fValue.time() : QTime(0, 0))
                                : QDateTime()));
}

// The same rule as setDate applies, with the time taken as given.
void TDateField::setDateTime(const QDateTime& dateTime) {
    if (!dateTime.isValid() && !fAllowEmpty)
        return;
    Take(Bounded(dateTime));
}

// Re-showing adds the time to the text, or drops it.
void TDateField::SetWithTime(bool withTime) {
    fWithTime = withTime;
    fEdit->setMinimumWidth(fEdit->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00 ")) +
                           12);
    Show(fValue);
}

// Neither fValue nor the text changes here; the setting takes effect at the next Commit or set
// call.
void TDateField::SetAllowEmpty(bool allowEmpty) {
    fAllowEmpty = allowEmpty;
}

// An invalid date keeps the current bound. fValue is not re-clamped, so a value outside the new
// range stays until the next Take.
void TDateField::setMinimumDate(const QDate& date) {
    if (date.isValid())
        fMinimum = date;
    fCalendar->setMinimumDate(fMinimum);
}

void TDateField::setMaximumDate(const QDate& date) {
    if (date.isValid())
        fMaximum = date;
    fCalendar->setMaximumDate(fMaximum);
}

// Up and Down step the live date by one day, clamped, and the key is consumed even when the field
// is empty and nothing changes. Any other key passes on.
bool TDateField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int step = key->key() == Qt::Key_Up ? 1 : key->key() == Qt::Key_Down ? -1 : 0;
        if (step != 0) {
            const QDateTime now = dateTime();
            if (now.isValid())
                Take(Bounded(now.addDays(step)));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
