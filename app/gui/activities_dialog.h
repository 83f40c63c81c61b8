#pragma once

#include <vector>

#include "app/gui/rvo_form.h"

class QLineEdit;
class QListWidget;
class TActivity;
class TRoster;

// The attendance statuses an occupant can be marked with.
class TfmActivities : public TrvoForm {
    Q_OBJECT
public:
    TfmActivities(TRoster& roster, QWidget* parent = nullptr);

    // "Add": a new status named by the name field (made unique); refused without a name.
    bool AddActivity();
    // "Save": the selected status takes the name field.
    bool RenameActivity();
    // "Delete": the selected status goes, and every occupant marked with it loses the mark.
    bool DeleteActivity();
    void SelectActivity(int row);

    bool Modified() const { return fModified; }

private:
    TActivity* Selected() const;
    void Fill(int selectRow);
    // The trimmed name field, or empty after telling the user that a name is needed.
    QString NameOrComplain() const;

    TRoster& fRoster;
    bool fModified = false;
    QListWidget* fList;
    QLineEdit* fName;
};

// Removes the statuses from the roster; the occupants that carry one of them lose the mark
// first, as they point at it.
void DeleteActivities(TRoster& roster, const std::vector<TActivity*>& activities);

bool EditActivities(QWidget* parent, TRoster& roster);
