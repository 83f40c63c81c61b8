#pragma once

#include <QDialog>
#include <functional>

#include "document/schedule_export.h"

class QDateEdit;
class QListWidget;
class QMenu;
class QRadioButton;
class TMainWindow;
class TRoster;

// "Export Schedule": which roles, events and dates go into an importable data file.
class TExportScheduleDialog : public QDialog {
    Q_OBJECT
public:
    TExportScheduleDialog(TRoster& roster, QWidget* parent = nullptr);
    TScheduleDataFilter Filter() const;

    QRadioButton* fAllRoles;
    QRadioButton* fSelectedRoles;
    QListWidget* fRoles;
    QRadioButton* fAllEvents;
    QRadioButton* fSelectedEvents;
    QListWidget* fEvents;
    QRadioButton* fAllDates;
    QRadioButton* fPeriod;
    QRadioButton* fHorizon;
    QRadioButton* fRange;
    QDateEdit* fFrom;
    QDateEdit* fTo;

private:
    void UpdateEnabled();
    TRoster& fRoster;
};

// Runs the dialog; tests replace it to answer without a display.
extern std::function<bool(TExportScheduleDialog&)> RunExportScheduleDialog;

// The schedule's exports ("Export Roster" as text or HTML, the importable data file, the
// calendar and CSV) and "Import Schedule" in the window's File menu.
void AddScheduleExchangeCommands(TMainWindow& window, QMenu* fileMenu);
void ExportRosterGrid(TMainWindow& window);
void ExportScheduleData(TMainWindow& window);
void ExportScheduleCalendar(TMainWindow& window);
void ExportScheduleCsv(TMainWindow& window);
void ImportScheduleFile(TMainWindow& window);
