/*
 * Small factories for named push buttons, check boxes and the Add/Save/Delete/Close row shared by
 * list-editing windows, plus NoFailure, which turns a validation message into an error box and a
 * boolean.
 */
#include "app/gui/dialog_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>

#include "foundation/utils.h"

QPushButton* NewButton(QWidget* parent, const QString& name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

QCheckBox* NewCheckBox(QWidget* parent, const QString& name, const QString& text, bool checked) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

TListEditButtons NewListEditButtons(QWidget* parent) {
    TListEditButtons b;
    b.Add = NewButton(parent, QStringLiteral("btnAdd"), QStringLiteral("Add"));
    b.Save = NewButton(parent, QStringLiteral("btnSave"), QStringLiteral("Save"));
    b.Delete = NewButton(parent, QStringLiteral("btnDelete"), QStringLiteral("Delete"));
    b.Close = NewButton(parent, QStringLiteral("btnClose"), QStringLiteral("Close"));
    // The row is returned without a parent; the caller adds it to a layout, which takes ownership.
    b.Row = new QHBoxLayout;
    b.Row->addWidget(b.Add);
    b.Row->addWidget(b.Save);
    b.Row->addWidget(b.Delete);
    // The stretch pushes Close to the right end.
    b.Row->addStretch();
    b.Row->addWidget(b.Close);
    return b;
}

bool NoFailure(const QString& failure) {
    // An empty message means nothing failed.
    if (failure.isEmpty())
        return true;
    ShowMessageBox(failure, mtError);
    return false;
}
