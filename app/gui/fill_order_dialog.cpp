/*
 * Lets the user reorder the roles for Auto Fill and set the two random-order flags of the roster's
 * build options. The constructor lists the roles in their current fill order, skipping the
 * unscheduled role, and keeps each role's pointer in its item's user data so the list can be read
 * back after moves. The arrow buttons swap the selected item with a neighbour; OK runs Accept,
 * which writes positions 0..n-1 into each listed role's AutofillOrder and stores both flags, and
 * the dialog ends as accepted only when something changed. SetAutoFillOrder returns that outcome.
 */
#include "app/gui/fill_order_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "document/roster.h"
#include "domain/role.h"

namespace {

// A named tool button drawn as an arrow of the given type.
QToolButton* Arrow(QWidget* parent, const QString& name, Qt::ArrowType type) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setArrowType(type);
    return button;
}

// Reads back the role pointer that the constructor stored as a quintptr in the item's Qt::UserRole
// data.
TRole* RoleOf(const QListWidgetItem* item) {
    return reinterpret_cast<TRole*>(item->data(Qt::UserRole).value<quintptr>());
}

} // namespace

TfmFillOrder::TfmFillOrder(TRoster& roster, QWidget* parent)
    : TrvoForm(QStringLiteral("FillOrder"), parent), fRoster(roster) {
    setWindowTitle(QStringLiteral("AutoFill Role Order"));
    fRoles = new QListWidget(this);
    fRoles->setObjectName(QStringLiteral("lstRoles"));
    auto* up = Arrow(this, QStringLiteral("btnUp"), Qt::UpArrow);
    auto* down = Arrow(this, QStringLiteral("btnDown"), Qt::DownArrow);
    fRandomOrder = new QCheckBox(QStringLiteral("Use random role order"), this);
    fRandomOrder->setObjectName(QStringLiteral("chkRandomRoleOrder"));
    fRememberOrder = new QCheckBox(QStringLiteral("Remember best random order"), this);
    fRememberOrder->setObjectName(QStringLiteral("chkRememberRandomOrder"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));

    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(up);
    arrows->addWidget(down);
    arrows->addStretch();
    auto* grid = new QGridLayout(this);
    grid->addWidget(fRoles, 0, 0);
    grid->addLayout(arrows, 0, 1);
    grid->addWidget(fRandomOrder, 1, 0, 1, 2);
    grid->addWidget(fRememberOrder, 2, 0, 1, 2);
    grid->addWidget(buttons, 3, 0, 1, 2);

    const TRole* unscheduled = roster.Roles->UnscheduledRole();
    TRole* role = nullptr;
    // Walks the roles in their current fill order, with role starting at null.
    while (roster.Roles->EnumerateFillOrder(role, false)) {
        // The unscheduled role is not listed, so Accept never renumbers it.
        if (role == unscheduled)
            continue;
        auto* item = new QListWidgetItem(role->Name(), fRoles);
        item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(role)));
    }
    // The first role starts selected so the arrow buttons act at once; an empty list keeps no
    // current row.
    if (fRoles->count() > 0)
        fRoles->setCurrentRow(0);
    fRandomOrder->setChecked(roster.BuildOptions.RandomRoleOrder);
    fRememberOrder->setChecked(roster.BuildOptions.RememberRandomRoleOrder);

    connect(up, &QToolButton::clicked, this, [this] { MoveSelected(-1); });
    connect(down, &QToolButton::clicked, this, [this] { MoveSelected(1); });
    // Accept writes the values either way; an unchanged order and flags end the dialog as
    // Rejected, so the caller sees no change.
    connect(buttons, &QDialogButtonBox::accepted, this,
            [this] { done(Accept() ? Accepted : Rejected); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::vector<TRole*> TfmFillOrder::ListedRoles() const {
    std::vector<TRole*> roles;
    for (int i = 0; i < fRoles->count(); ++i)
        roles.push_back(RoleOf(fRoles->item(i)));
    return roles;
}

void TfmFillOrder::SelectRow(int row) {
    fRoles->setCurrentRow(row);
}

void TfmFillOrder::MoveSelected(int delta) {
    // With no selection currentRow is -1 and nothing moves; row 0 with delta -1 gives to -1 and is
    // refused as well.
    const int row = fRoles->currentRow();
    const int to = row + delta;
    if (row < 0 || to < 0 || to >= fRoles->count())
        return;
    // takeItem detaches the item and insertItem puts it back at the target row, so the stored role
    // pointer travels with it.
    fRoles->insertItem(to, fRoles->takeItem(row));
    fRoles->setCurrentRow(to);
}

bool TfmFillOrder::Accept() {
    TBuildOptions& options = fRoster.BuildOptions;
    // A flag change counts as a change before any position is compared.
    bool changed = options.RandomRoleOrder != fRandomOrder->isChecked() ||
                   options.RememberRandomRoleOrder != fRememberOrder->isChecked();
    int position = 0;
    for (TRole* role : ListedRoles()) {
        // Roles are numbered 0, 1, 2 in list order; swapping the first two gives them 1 and 0.
        // changed turns true at the first differing position, and the remaining positions are
        // still written.
        changed = changed || role->AutofillOrder != position;
        role->AutofillOrder = position++;
    }
    options.RandomRoleOrder = fRandomOrder->isChecked();
    options.RememberRandomRoleOrder = fRememberOrder->isChecked();
    return changed;
}

// True only when Accept found a change.
bool SetAutoFillOrder(QWidget* parent, TRoster& roster) {
    TfmFillOrder dialog(roster, parent);
    return dialog.exec() == QDialog::Accepted;
}
