#pragma once

#include <QString>

class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QWidget;

// A push button that Return in a field of the dialog does not press by accident.
QPushButton* NewButton(QWidget* parent, const QString& name, const QString& text);

QCheckBox* NewCheckBox(QWidget* parent, const QString& name, const QString& text, bool checked);

// The button row of the windows that edit a list of named things in place: "Add", "Save",
// "Delete" and, apart at the right, "Close" (btnAdd, btnSave, btnDelete, btnClose).
struct TListEditButtons {
    QHBoxLayout* Row;
    QPushButton* Add;
    QPushButton* Save;
    QPushButton* Delete;
    QPushButton* Close;
};
TListEditButtons NewListEditButtons(QWidget* parent);

// Shows a refusal as an error box; true when there is none.
bool NoFailure(const QString& failure);
