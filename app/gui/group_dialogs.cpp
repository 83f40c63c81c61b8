/*
 * Edits the roster's role groups or event groups in one dialog, the kind fixed by TGroupKind. The
 * left list mirrors Groups() row for row; selecting a row shows the group's name and members in
 * the chosen list and, for role groups, its link flag and column colour. Items move between the
 * available and chosen lists by name only, and StoreItems turns the names back into roles or
 * events by FindName when Add or Save is pressed. Delete first clears the references the roster
 * holds to the group, then removes it. Every store or delete sets fModified, which EditRoleGroups
 * and EditEventGroups return after the dialog closes.
 */
#include "app/gui/group_dialogs.h"

#include "app/gui/dialog_parts.h"

#include <algorithm>

#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/gui/schedule_grid.h"
#include "document/roster.h"
#include "domain/association.h"
#include "domain/date_pattern.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "domain/role.h"
#include "domain/role_group.h"
#include "engine/restriction.h"
#include "foundation/settings.h"
#include "foundation/utils.h"

namespace {

// Shared by Add and Save when the name is blank.
const QString kNameFirst = QStringLiteral("You need to provide a name first!");

QToolButton* Arrow(QWidget* parent, const QString& name, Qt::ArrowType type) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setArrowType(type);
    return button;
}

// Member names of a role group or an event group in the group's own order; any other item, or
// null, gives an empty list.
QStringList ItemNames(const TrvoCollectionItem* group) {
    QStringList names;
    if (auto* roleGroup = dynamic_cast<const TRoleGroup*>(group))
        for (TRole* role : roleGroup->Roles())
            names << role->Name();
    else if (auto* eventGroup = dynamic_cast<const TEventGroup*>(group))
        for (TDatePattern* event : eventGroup->Events())
            names << event->Name();
    return names;
}

// Roles, associations and restrictions hold plain references to role groups; the group must be
// gone from all of them before it is freed.
void ForgetRoleGroup(TRoster& roster, TRoleGroup* group) {
    // People lose the group as their PARoleGroup; associations naming it through RRG are given the
    // name "-" instead of being set to null.
    for (TPerson* person : roster.Personnel->Items()) {
        if (person->PARoleGroup == group)
            person->PARoleGroup = nullptr;
        for (TAssociation* association : person->Associations)
            if (association->RRG && association->RRG->RoleGroup == group)
                association->RRG->SetName(QStringLiteral("-"));
    }
    // Restrictions naming the group through RoleOrRoleGroup get the same "-" name.
    for (const auto& restriction : roster.Restrictions)
        if (restriction->RoleOrRoleGroup && restriction->RoleOrRoleGroup->RoleGroup == group)
            restriction->RoleOrRoleGroup->SetName(QStringLiteral("-"));
}

// Only restrictions are checked; each EventGroup pointer equal to the group is set to null.
void ForgetEventGroup(TRoster& roster, TEventGroup* group) {
    for (const auto& restriction : roster.Restrictions)
        if (restriction->EventGroup == group)
            restriction->EventGroup = nullptr;
}

} // namespace

TfmGroups::TfmGroups(TRoster& roster, TGroupKind kind, QWidget* parent)
    : TrvoForm(kind == gkRoleGroups ? QStringLiteral("RoleGroups") : QStringLiteral("EventGroups"),
               parent),
      fRoster(roster), fKind(kind) {
    // Picks the title and labels; the role-only widgets are built below only when this is true.
    const bool roles = kind == gkRoleGroups;
    setWindowTitle(roles ? QStringLiteral("Role Groups") : QStringLiteral("Event Groups"));

    fGroups = new QListWidget(this);
    fGroups->setObjectName(QStringLiteral("lstGroups"));
    fName = new QLineEdit(this);
    fName->setObjectName(QStringLiteral("edtName"));
    fAvailable = new QListWidget(this);
    fAvailable->setObjectName(QStringLiteral("lstAvailable"));
    fChosen = new QListWidget(this);
    fChosen->setObjectName(QStringLiteral("lstChosen"));

    auto* choose = Arrow(this, QStringLiteral("btnChoose"), Qt::RightArrow);
    auto* unchoose = Arrow(this, QStringLiteral("btnUnchoose"), Qt::LeftArrow);
    auto* up = Arrow(this, QStringLiteral("btnUp"), Qt::UpArrow);
    auto* down = Arrow(this, QStringLiteral("btnDown"), Qt::DownArrow);
    auto* shift = new QVBoxLayout;
    shift->addStretch();
    shift->addWidget(choose);
    shift->addWidget(unchoose);
    shift->addStretch();
    auto* order = new QVBoxLayout;
    order->addStretch();
    order->addWidget(up);
    order->addWidget(down);
    order->addStretch();

    auto* items = new QGridLayout;
    items->addWidget(new QLabel(roles ? QStringLiteral("Roles") : QStringLiteral("Events"), this),
                     0, 0);
    items->addWidget(new QLabel(QStringLiteral("In the group"), this), 0, 2);
    items->addWidget(fAvailable, 1, 0);
    items->addLayout(shift, 1, 1);
    items->addWidget(fChosen, 1, 2);
    items->addLayout(order, 1, 3);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), fName);
    // The link, colour and white-text widgets exist only for role groups and stay null for event
    // groups; ShowGroup returns early and ShowColour checks the button for that reason.
    if (roles) {
        fLinkMembers = new QCheckBox(QStringLiteral("Link members"), this);
        fLinkMembers->setObjectName(QStringLiteral("chkLinkMembers"));
        fLinkMembers->setToolTip(
            QStringLiteral("Keep the members of all roles of the group alike"));
        fColourButton = NewButton(this, QStringLiteral("btnColour"), QStringLiteral("Colour..."));
        fWhiteText = new QCheckBox(QStringLiteral("White text"), this);
        fWhiteText->setObjectName(QStringLiteral("chkWhiteText"));
        auto* colours = new QHBoxLayout;
        colours->addWidget(fColourButton);
        colours->addWidget(fWhiteText);
        colours->addStretch();
        form->addRow(QString(), fLinkMembers);
        form->addRow(QStringLiteral("Column"), colours);
        connect(fColourButton, &QPushButton::clicked, this, &TfmGroups::ChooseColour);
        connect(fWhiteText, &QCheckBox::toggled, this, &TfmGroups::ShowColour);
    }

    // The Add, Save, Delete and Close buttons in one row, wired at the end of the constructor.
    const TListEditButtons buttons = NewListEditButtons(this);

    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addLayout(items);
    auto* top = new QHBoxLayout;
    top->addWidget(fGroups, 1);
    top->addLayout(right, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons.Row);

    // The available list is filled once; Choose checks each name against a fresh AvailableNames.
    fAvailable->addItems(AvailableNames());
    // Selects the first group, or nothing when there are none.
    FillGroups(0);

    connect(fGroups, &QListWidget::currentRowChanged, this, &TfmGroups::SelectGroup);
    connect(choose, &QToolButton::clicked, this, [this] {
        if (QListWidgetItem* item = fAvailable->currentItem())
            Choose(item->text());
    });
    connect(fAvailable, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Choose(item->text()); });
    // With no selection currentRow is -1; takeItem then returns null and deleting null does
    // nothing.
    connect(unchoose, &QToolButton::clicked, this, [this] { Unchoose(fChosen->currentRow()); });
    connect(up, &QToolButton::clicked, this, [this] { MoveChosen(fChosen->currentRow(), -1); });
    connect(down, &QToolButton::clicked, this, [this] { MoveChosen(fChosen->currentRow(), 1); });
    connect(buttons.Add, &QPushButton::clicked, this, &TfmGroups::AddGroup);
    connect(buttons.Save, &QPushButton::clicked, this, &TfmGroups::SaveGroup);
    connect(buttons.Delete, &QPushButton::clicked, this, &TfmGroups::DeleteGroup);
    connect(buttons.Close, &QPushButton::clicked, this, &QDialog::accept);
}

// The collection for fKind; every row of fGroups is used as an index into it.
TrvoCollection& TfmGroups::Groups() const {
    if (fKind == gkRoleGroups)
        return *fRoster.RoleGroups;
    return *fRoster.EventGroups;
}

TrvoCollectionItem* TfmGroups::SelectedGroup() const {
    const int row = fGroups->currentRow();
    // Null when nothing is selected or the row lies past the collection, such as row -1 on an
    // empty list.
    return row >= 0 && row < Groups().Count() ? Groups().At(row) : nullptr;
}

QStringList TfmGroups::AvailableNames() const {
    QStringList names;
    if (fKind == gkRoleGroups) {
        const TRole* unscheduled = fRoster.Roles->UnscheduledRole();
        for (TRole* role : fRoster.Roles->Items())
            if (role != unscheduled)
                names << role->Name();
    } else {
        for (TDatePattern* event : fRoster.Patterns->Items())
            if (!event->IsRolePattern)
                names << event->Name();
    }
    return names;
}

void TfmGroups::FillGroups(int selectRow) {
    // Signals are blocked so clearing and refilling do not call SelectGroup on each row change;
    // ShowGroup runs once at the end instead.
    const QSignalBlocker blocker(fGroups);
    fGroups->clear();
    for (TrvoCollectionItem* group : Groups().Items())
        fGroups->addItem(group->Name());
    // Clamps the wanted row to the last one: with 3 groups, deleting row 2 leaves 2 and min(2, 1)
    // selects row 1. With no groups the row is -1 and nothing is selected.
    const int row = std::min(selectRow, fGroups->count() - 1);
    fGroups->setCurrentRow(row);
    ShowGroup(SelectedGroup());
}

void TfmGroups::SelectGroup(int row) {
    // Called from currentRowChanged the row already matches; called directly it sets the row
    // without re-entering through the signal.
    if (row != fGroups->currentRow()) {
        const QSignalBlocker blocker(fGroups);
        fGroups->setCurrentRow(row);
    }
    ShowGroup(SelectedGroup());
}

void TfmGroups::ShowGroup(TrvoCollectionItem* group) {
    fName->setText(group ? group->Name() : QString());
    fChosen->clear();
    fChosen->addItems(ItemNames(group));
    if (fKind != gkRoleGroups)
        return;
    // Without a group the fields show what a new group starts with.
    auto* roleGroup = static_cast<TRoleGroup*>(group);
    // A new group starts unlinked, with white text and the grid border colour.
    fLinkMembers->setChecked(roleGroup && roleGroup->LinkMembers);
    fWhiteText->setChecked(!roleGroup || roleGroup->WhiteText);
    SetColour(roleGroup ? roleGroup->Colour : GlobalSettings().GridBorderColor);
}

void TfmGroups::Choose(const QString& name) {
    // Refuses names that are not available roles or events and names already chosen, so each item
    // appears in a group at most once.
    if (!AvailableNames().contains(name) || !fChosen->findItems(name, Qt::MatchExactly).isEmpty())
        return;
    fChosen->addItem(name);
    fChosen->setCurrentRow(fChosen->count() - 1);
}

void TfmGroups::Unchoose(int row) {
    delete fChosen->takeItem(row);
}

void TfmGroups::MoveChosen(int row, int delta) {
    const int to = row + delta;
    // Both ends are refused: with 3 items, row 2 and delta 1 give to 3 and nothing moves.
    if (row < 0 || row >= fChosen->count() || to < 0 || to >= fChosen->count())
        return;
    fChosen->insertItem(to, fChosen->takeItem(row));
    fChosen->setCurrentRow(to);
}

QStringList TfmGroups::ChosenNames() const {
    QStringList names;
    for (int i = 0; i < fChosen->count(); ++i)
        names << fChosen->item(i)->text();
    return names;
}

void TfmGroups::SetColour(int colour) {
    // Kept in fColour for StoreItems; the button only shows it.
    fColour = colour;
    ShowColour();
}

void TfmGroups::ShowColour() {
    // Event groups have no colour button.
    if (!fColourButton)
        return;
    // An invalid colour leaves the button with its default style.
    const QColor back = WindowsColor(fColour);
    const QColor text = fWhiteText->isChecked() ? Qt::white : Qt::black;
    fColourButton->setStyleSheet(
        back.isValid() ? QStringLiteral("color: %1; background: %2").arg(text.name(), back.name())
                       : QString());
}

void TfmGroups::ChooseColour() {
    const QColor chosen = QColorDialog::getColor(WindowsColor(fColour), this);
    // Packs red into the low byte, green into the next and blue into the third: pure red (255, 0,
    // 0) becomes 255 and pure blue 16711680. A cancelled dialog returns an invalid colour and the
    // old one stays.
    if (chosen.isValid())
        SetColour(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
}

void TfmGroups::StoreItems(TrvoCollectionItem* group) {
    const QStringList names = ChosenNames();
    // The members are replaced wholesale in the order shown, each name looked up again in the
    // roster.
    if (auto* roleGroup = dynamic_cast<TRoleGroup*>(group)) {
        roleGroup->Clear();
        for (const QString& name : names)
            roleGroup->Add(fRoster.Roles->FindName(name));
        roleGroup->LinkMembers = fLinkMembers->isChecked();
        roleGroup->Colour = fColour;
        roleGroup->WhiteText = fWhiteText->isChecked();
        roleGroup->ResetColWidth();
    } else if (auto* eventGroup = dynamic_cast<TEventGroup*>(group)) {
        eventGroup->Clear();
        for (const QString& name : names)
            eventGroup->Add(fRoster.Patterns->FindName(name));
    }
    // Set on every store, even when nothing differs from before.
    fModified = true;
}

bool TfmGroups::AddGroup() {
    // Trimming makes a name of spaces count as empty.
    const QString name = fName->text().trimmed();
    if (name.isEmpty()) {
        ShowMessageBox(kNameFirst, mtError);
        return false;
    }
    // People, rules and usage targets name a group by its identifier in the file.
    TrvoCollectionItem* group = Groups().AddItem(0);
    group->SetName(name);
    StoreItems(group);
    // The list is rebuilt and the new group's row selected.
    FillGroups(Groups().IndexOf(group));
    return true;
}

bool TfmGroups::SaveGroup() {
    TrvoCollectionItem* group = SelectedGroup();
    if (!group)
        return false;
    const QString name = fName->text().trimmed();
    if (name.isEmpty()) {
        ShowMessageBox(kNameFirst, mtError);
        return false;
    }
    // SetName is called only for a real rename.
    if (name != group->Name())
        group->SetName(name);
    StoreItems(group);
    FillGroups(Groups().IndexOf(group));
    return true;
}

bool TfmGroups::DeleteGroup() {
    TrvoCollectionItem* group = SelectedGroup();
    if (!group)
        return false;
    // The row is taken before deletion so FillGroups can select the group that moves into that
    // place.
    const int row = fGroups->currentRow();
    // References are cleared while the group still exists, so the pointer comparisons see the live
    // group.
    if (fKind == gkRoleGroups)
        ForgetRoleGroup(fRoster, static_cast<TRoleGroup*>(group));
    else
        ForgetEventGroup(fRoster, static_cast<TEventGroup*>(group));
    Groups().Delete(row);
    fModified = true;
    FillGroups(row);
    return true;
}

namespace {

// The dialog ends by Close or by the window; either way the result is whether anything was stored
// or deleted.
bool EditGroups(QWidget* parent, TRoster& roster, TGroupKind kind) {
    TfmGroups dialog(roster, kind, parent);
    dialog.exec();
    return dialog.Modified();
}

} // namespace

bool EditRoleGroups(QWidget* parent, TRoster& roster) {
    return EditGroups(parent, roster, gkRoleGroups);
}

bool EditEventGroups(QWidget* parent, TRoster& roster) {
    return EditGroups(parent, roster, gkEventGroups);
}
