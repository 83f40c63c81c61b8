#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QMenu;
class QToolButton;

// A date as a person types it: in the locale's short format (a two-digit year is taken in the
// 2000s) or as yyyy-mm-dd. Invalid when the text is no date.
QDate ParseTypedDate(const QString& text, const QLocale& locale = QLocale());
// A date and, optionally, a time of day after it ("hh:mm"); midnight without one.
QDateTime ParseTypedDateTime(const QString& text, const QLocale& locale = QLocale());
// The locale's short format with the year in four digits, as the field shows dates.
QString TypedDateFormat(const QLocale& locale = QLocale());

// A date field that takes what is typed in either of those forms, and keeps the calendar
// pop-up. It offers the part of QDateEdit's interface the dialogs use, so it stands in for one.
// Text that is no date is refused when the field is left: the field goes back to its date and
// says what it takes.
class TDateField : public QWidget {
    Q_OBJECT
public:
    explicit TDateField(QWidget* parent = nullptr);
    explicit TDateField(const QDate& date, QWidget* parent = nullptr);

    // The date typed when the text reads as one (also before the field is left), else the last
    // one taken. Invalid for an empty field that may be empty.
    QDate date() const;
    void setDate(const QDate& date);
    // With a time of day (see SetWithTime).
    QDateTime dateTime() const;
    void setDateTime(const QDateTime& dateTime);

    // The field also shows and takes a time of day.
    void SetWithTime(bool withTime);
    // An empty field is taken as "no date".
    void SetAllowEmpty(bool allowEmpty);
    void setMinimumDate(const QDate& date);
    void setMaximumDate(const QDate& date);
    // Kept for the dialogs written for QDateEdit: the pop-up is always there.
    void setCalendarPopup(bool) {}

    QLineEdit* LineEdit() const { return fEdit; }
    QToolButton* CalendarButton() const { return fButton; }
    QCalendarWidget* Calendar() const { return fCalendar; }
    // What the field said about the last text it refused; empty when none.
    QString LastRefusal() const { return fRefusal; }

    // Takes the text as typed, as leaving the field does. False when it was refused.
    bool Commit();

signals:
    void dateChanged(const QDate& date);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString Text(const QDateTime& value) const;
    QDateTime Parse(const QString& text) const;
    QDateTime Bounded(QDateTime value) const;
    void Show(const QDateTime& value);
    void Take(const QDateTime& value);

    QLineEdit* fEdit;
    QToolButton* fButton;
    QMenu* fMenu;
    QCalendarWidget* fCalendar;
    QDateTime fValue;
    QDate fMinimum{100, 1, 1};
    QDate fMaximum{9999, 12, 31};
    bool fWithTime = false;
    bool fAllowEmpty = false;
    QString fRefusal;
};
