/*
 * Lets the user list, add, rename and delete the roster's attendance statuses, keeping a list
 * widget row for row in step with fRoster.Activities. Every edit changes the collection first and
 * then calls Fill, which rebuilds the list and reselects a row, so a list row index is always a
 * collection index. fModified records any change, and EditActivities returns it once the modal
 * dialog closes. Deletion goes through DeleteActivities, which clears occupants' references before
 * removing the items.
 */
#include "app/gui/activities_dialog.h"

#include "app/gui/dialog_parts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "document/roster.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "engine/time_slot.h"
#include "foundation/utils.h"

// An empty vector does nothing. Otherwise every occupant of every time slot of every role is
// checked against the whole vector, and its Activity is set to null before the items are deleted,
// so no occupant is left pointing at a removed status.
void DeleteActivities(TRoster& roster, const std::vector<TActivity*>& activities) {
    if (activities.empty())
        return;
    const auto dropped = [&activities](const TActivity* a) {
        return std::find(activities.begin(), activities.end(), a) != activities.end();
    };
    for (TRole* role : roster.Roles->Items())
        for (TTimeSlot* slot : role->TimeSlots->Items())
            for (const auto& occupant : slot->Occupants)
                if (dropped(occupant->Activity))
                    occupant->Activity = nullptr;
    auto& collection = *roster.Activities;
    // Each index is looked up just before its own deletion, because earlier deletions shift the
    // positions of the items after them.
    for (TActivity* activity : activities)
        collection.Delete(collection.IndexOf(activity));
}

TfmActivities::TfmActivities(TRoster& roster, QWidget* parent)
    : TrvoForm(QStringLiteral("Activities"), parent), fRoster(roster) {
    setWindowTitle(QStringLiteral("Attendance Status"));
    fList = new QListWidget(this);
    fList->setObjectName(QStringLiteral("lstActivities"));
    fName = new QLineEdit(this);
    fName->setObjectName(QStringLiteral("edtName"));

    const TListEditButtons buttons = NewListEditButtons(this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), fName);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fList);
    layout->addLayout(form);
    layout->addLayout(buttons.Row);

    // Selects the first status, or no row when the collection is empty.
    Fill(0);
    connect(fList, &QListWidget::currentRowChanged, this, &TfmActivities::SelectActivity);
    connect(buttons.Add, &QPushButton::clicked, this, &TfmActivities::AddActivity);
    connect(buttons.Save, &QPushButton::clicked, this, &TfmActivities::RenameActivity);
    connect(buttons.Delete, &QPushButton::clicked, this, &TfmActivities::DeleteActivity);
    connect(buttons.Close, &QPushButton::clicked, this, &QDialog::accept);
}

TActivity* TfmActivities::Selected() const {
    const int row = fList->currentRow();
    // Gives null for row -1 (no selection) or any row past the end; this relies on Fill keeping
    // list order equal to collection order.
    return row >= 0 && row < fRoster.Activities->Count() ? fRoster.Activities->At(row) : nullptr;
}

void TfmActivities::Fill(int selectRow) {
    // Without the blocker, clear and setCurrentRow would emit currentRowChanged, reach
    // SelectActivity and call Fill again from inside itself.
    const QSignalBlocker blocker(fList);
    fList->clear();
    for (TActivity* activity : fRoster.Activities->Items())
        fList->addItem(activity->Name());
    // Clamps to the last row. For example, deleting row 2 of 3 leaves 2 rows, so row 1 is
    // selected; an empty list gives -1, which clears the name field.
    fList->setCurrentRow(std::min(selectRow, fList->count() - 1));
    TActivity* selected = Selected();
    fName->setText(selected ? selected->Name() : QString());
}

void TfmActivities::SelectActivity(int row) {
    Fill(row);
}

QString TfmActivities::NameOrComplain() const {
    const QString name = fName->text().trimmed();
    if (name.isEmpty())
        ShowMessageBox(QStringLiteral("You need to provide a name first!"), mtError);
    return name;
}

bool TfmActivities::AddActivity() {
    const QString name = NameOrComplain();
    if (name.isEmpty())
        return false;
    // Occupants name their status by its identifier in the file.
    TActivity* activity = fRoster.Activities->AddItem(0);
    activity->SetName(name);
    fModified = true;
    // Selects the new status by its position in the collection.
    Fill(fRoster.Activities->IndexOf(activity));
    return true;
}

bool TfmActivities::RenameActivity() {
    TActivity* activity = Selected();
    if (!activity)
        return false;
    const QString name = NameOrComplain();
    if (name.isEmpty())
        return false;
    // A name equal to the current one refreshes the list without marking the roster modified.
    if (name != activity->Name()) {
        activity->SetName(name);
        fModified = true;
    }
    Fill(fRoster.Activities->IndexOf(activity));
    return true;
}

bool TfmActivities::DeleteActivity() {
    TActivity* activity = Selected();
    if (!activity)
        return false;
    // Read before deletion so Fill selects the status that moves into this row, or the new last
    // row through the clamp.
    const int row = fList->currentRow();
    DeleteActivities(fRoster, {activity});
    fModified = true;
    Fill(row);
    return true;
}

// Edits reach the roster as they are made, so the result reports changes however the dialog was
// closed.
bool EditActivities(QWidget* parent, TRoster& roster) {
    TfmActivities dialog(roster, parent);
    dialog.exec();
    return dialog.Modified();
}
