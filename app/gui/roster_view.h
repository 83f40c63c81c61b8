#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QSplitter;
class TEventsPanel;
class TPeoplePanel;
class TRolesPanel;
class TScheduleGrid;
class TPerson;
class TRoster;

// The main window's view of one roster: events and people on the left, the roles with the
// selected role's members, and the schedule grid. It reads the roster directly and holds no
// copy of it, so after a change to the roster the owner calls Refresh.
class TRosterView : public QWidget {
    Q_OBJECT
public:
    explicit TRosterView(QWidget* parent = nullptr);

    // nullptr clears every panel.
    void SetRoster(TRoster* roster);
    TRoster* Roster() const { return fRoster; }
    void Refresh();
    void SetPeriodText(const QString& text);
    QString PeriodText() const;

    TPerson* SelectedPerson() const;

    TEventsPanel* EventsPanel() const { return fEvents; }
    TPeoplePanel* PeoplePanel() const { return fPeople; }
    TRolesPanel* RolesPanel() const { return fRoles; }
    TScheduleGrid* ScheduleGrid() const { return fGrid; }

signals:
    void PeriodClicked();
    void SelectedPersonChanged();

private:
    TRoster* fRoster = nullptr;
    QLabel* fPeriodCaption = nullptr;
    QLabel* fPeriodText = nullptr;
    QPushButton* fPeriodButton = nullptr;
    QSplitter* fSplitter = nullptr;
    TEventsPanel* fEvents = nullptr;
    TPeoplePanel* fPeople = nullptr;
    TRolesPanel* fRoles = nullptr;
    TScheduleGrid* fGrid = nullptr;
};
