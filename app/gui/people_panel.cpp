/*
 * Lists one kind of person from the roster through a table model that the panel's tab bars and
 * search box drive. Each filter change (kind, index key, folded search text, active-only setting)
 * makes the model rebuild its whole row list from the roster and reset the model, so the view
 * loses its current row; the panel then puts the previously selected person back when they are
 * still listed. Tabs set from code are guarded by fUpdatingTabs so their change signals are
 * ignored. SelectedPersonChanged is emitted only through NotifyIfChanged, which compares against
 * fLastSelected, so it fires once per real change.
 */
#include "app/gui/people_panel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/gui/drag_data.h"
#include "document/roster.h"
#include "domain/person.h"
#include "domain/person_list.h"
#include "engine/usage.h"

namespace {

// Always tab 0 of the index bar; index 0 stands for no key filter.
const QString kAllTab = QStringLiteral("All");
// Key for names whose initial is not A–Z; IndexKeys sorts it after the letters.
const QString kOtherKey = QStringLiteral("#");

// Tab order must follow the TPersonType order from ptPerson to ptComment, because tab indexes are
// cast straight to TPersonType and back; kKindCount must equal the length of this array.
const char* const kKindCaptions[] = {"Individuals", "Households", "Groups", "Comments"};
constexpr int kKindCount = 4;

// Returns a null QChar for an empty or all-blank name, which IsAsciiLetter rejects, so such names
// file under "#".
QChar Initial(const QString& name) {
    for (QChar c : name) {
        if (!c.isSpace())
            return c.toUpper();
    }
    return QChar();
}

// Only unaccented capitals count, so an initial such as "É" files under "#".
bool IsAsciiLetter(QChar c) {
    return c >= u'A' && c <= u'Z';
}

} // namespace

// Compatibility decomposition splits an accented letter into its base and a combining mark;
// dropping the marks and case-folding turns "Zoë" into "zoe".
QString SearchKey(const QString& name) {
    const QString decomposed = name.normalized(QString::NormalizationForm_KD);
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            key += c.toCaseFolded();
    }
    return key;
}

TPeopleModel::TPeopleModel(QObject* parent) : QAbstractTableModel(parent) {}

// Keys of the old roster may not exist in the new one, so the filter is dropped before rebuilding.
void TPeopleModel::SetRoster(TRoster* roster) {
    fRoster = roster;
    fIndexKey.clear();
    Refresh();
}

void TPeopleModel::Refresh() {
    const TGlobalSettings& settings = GlobalSettings();
    fTabFormat = settings.PeopleTabFormat;
    fNameFormat = settings.RMListNameFormat;
    fShowUsage = settings.ShowUsage_Personnel;
    fActiveOnly = settings.ShowActivePersonnel;
    Rebuild();
}

// Index keys differ per kind, so changing kind clears the key; selecting the same kind rebuilds
// nothing.
void TPeopleModel::SetKind(TPersonType kind) {
    if (kind == fKind)
        return;
    fKind = kind;
    fIndexKey.clear();
    Rebuild();
}

// Comparing folded text means edits that only change case, accents or surrounding spaces cause no
// rebuild. The index key is kept; the panel decides whether to clear it.
void TPeopleModel::SetSearchText(const QString& text) {
    const QString folded = SearchKey(text.trimmed());
    if (folded == fSearch)
        return;
    fSearch = folded;
    Rebuild();
}

bool TPeopleModel::Matches(TPerson* person) const {
    if (fSearch.isEmpty())
        return true;
    // The name as listed, the sort name and the name as written: "anne smi" finds Smith,
    // Anne whichever way round the list shows names.
    for (const QString& name :
         {person->FormattedName(fNameFormat), person->Name(), person->ViewName()}) {
        if (SearchKey(name).contains(fSearch))
            return true;
    }
    return false;
}

void TPeopleModel::SetIndexKey(const QString& key) {
    if (key == fIndexKey)
        return;
    fIndexKey = key;
    Rebuild();
}

// With tdHousehold, a member files under the household's name, so the whole household shares a tab
// and sorts together; without a household the person's own sort name is used.
QString TPeopleModel::FilingName(TPerson* person) const {
    if (fTabFormat == tdHousehold) {
        if (TPerson* household = person->Household())
            return household->Name();
    }
    return person->Name();
}

// For tdThreeLetter the letter is rounded down to a group of three: "M" is 12, 12/3*3 = 12, giving
// "MNO"; "Y" is 24, giving only "YZ" because the loop stops at 26.
QString TPeopleModel::KeyOf(TPerson* person) const {
    const QChar initial = Initial(FilingName(person));
    if (!IsAsciiLetter(initial))
        return kOtherKey;
    if (fTabFormat == tdThreeLetter) {
        const int first = (initial.unicode() - u'A') / 3 * 3;
        QString key;
        for (int i = first; i < first + 3 && i < 26; ++i)
            key += QChar(u'A' + i);
        return key;
    }
    return QString(initial);
}

// Uses the same kind and active filters as Rebuild but ignores the search and the current key, so
// the tabs cover everyone who could be listed. Empty with no roster or tdNone, and the panel then
// hides the index bar.
QStringList TPeopleModel::IndexKeys() const {
    QStringList keys;
    if (fRoster == nullptr || fTabFormat == tdNone)
        return keys;
    for (TPerson* person : fRoster->Personnel->Items()) {
        if (person->PersonType != fKind || (fActiveOnly && !person->IsEnabled()))
            continue;
        const QString key = KeyOf(person);
        if (!keys.contains(key))
            keys << key;
    }
    // Letters in order, anything else last.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        // When exactly one side is "#", a sorts first only if b is "#".
        if ((a == kOtherKey) != (b == kOtherKey))
            return b == kOtherKey;
        return a < b;
    });
    return keys;
}

// The key filter applies only when tabs are in use and a key is set. Household filing is the only
// order that is sorted; stable_sort keeps roster order within each household, and other formats
// keep roster order throughout.
void TPeopleModel::Rebuild() {
    beginResetModel();
    fPeople.clear();
    if (fRoster) {
        const bool filtered = fTabFormat != tdNone && !fIndexKey.isEmpty();
        for (TPerson* person : fRoster->Personnel->Items()) {
            if (person->PersonType != fKind || (fActiveOnly && !person->IsEnabled()))
                continue;
            if ((filtered && KeyOf(person) != fIndexKey) || !Matches(person))
                continue;
            fPeople.push_back(person);
        }
        if (fTabFormat == tdHousehold) {
            std::stable_sort(fPeople.begin(), fPeople.end(), [this](TPerson* a, TPerson* b) {
                return FilingName(a).compare(FilingName(b), Qt::CaseInsensitive) < 0;
            });
        }
    }
    endResetModel();
}

int TPeopleModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fPeople.size());
}

int TPeopleModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // With usage shown there are three columns; otherwise only the name column.
    return fShowUsage ? colTotal + 1 : colName + 1;
}

TPerson* TPeopleModel::PersonAt(int row) const {
    if (row < 0 || row >= static_cast<int>(fPeople.size()))
        return nullptr;
    return fPeople[row];
}

// Linear search; -1 when the person has been filtered out.
int TPeopleModel::RowOf(const TPerson* person) const {
    const auto it = std::find(fPeople.begin(), fPeople.end(), person);
    return it == fPeople.end() ? -1 : static_cast<int>(it - fPeople.begin());
}

Qt::ItemFlags TPeopleModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    return index.isValid() ? base | Qt::ItemIsDragEnabled : base;
}

QStringList TPeopleModel::mimeTypes() const {
    return {kScheduleDragMime};
}

// Only the first index is dragged, matching the view's single selection.
QMimeData* TPeopleModel::mimeData(const QModelIndexList& indexes) const {
    TPerson* person = indexes.isEmpty() ? nullptr : PersonAt(indexes.first().row());
    return person ? NewDragMimeData({dsPeople, person, nullptr}) : nullptr;
}

QVariant TPeopleModel::data(const QModelIndex& index, int role) const {
    TPerson* person = index.isValid() ? PersonAt(index.row()) : nullptr;
    if (person == nullptr)
        return QVariant();
    // Checked before the column switch, so disabled people are grey in every column.
    if (role == Qt::ForegroundRole && !person->IsEnabled())
        return QColor(Qt::gray);
    switch (index.column()) {
    case colName:
        if (role == Qt::DisplayRole)
            return person->FormattedName(fNameFormat);
        if (role == Qt::ToolTipRole && fTabFormat == tdHousehold && person->Household())
            return person->Household()->Name();
        break;
    case colUsage:
        if (role == Qt::DisplayRole)
            return person->Usage->PeriodCount();
        if (role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case colTotal:
        if (role == Qt::DisplayRole)
            return person->Usage->AllCount();
        if (role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant TPeopleModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case colName:
        return QStringLiteral("Name");
    case colUsage:
        return QStringLiteral("Usage");
    case colTotal:
        return QStringLiteral("All");
    default:
        return QVariant();
    }
}

// The event filter on the search box lets it intercept Enter, Down and Escape before the line edit
// handles them.
TPeoplePanel::TPeoplePanel(QWidget* parent)
    : QWidget(parent), fModel(new TPeopleModel(this)), fKindTabs(new QTabBar(this)),
      fIndexTabs(new QTabBar(this)), fSearch(new QLineEdit(this)), fView(new QTreeView(this)) {
    setObjectName(QStringLiteral("pnlPeople"));
    fKindTabs->setObjectName(QStringLiteral("tabPeopleKind"));
    fIndexTabs->setObjectName(QStringLiteral("tabPeopleIndex"));
    fView->setObjectName(QStringLiteral("lvPeople"));
    fSearch->setObjectName(QStringLiteral("edtFindPerson"));
    fSearch->setPlaceholderText(QStringLiteral("Find by name (Ctrl+F)"));
    fSearch->setClearButtonEnabled(true);
    fSearch->installEventFilter(this);
    for (const char* caption : kKindCaptions)
        fKindTabs->addTab(QString::fromLatin1(caption));
    fIndexTabs->setUsesScrollButtons(true);
    fIndexTabs->setExpanding(false);
    fView->setModel(fModel);
    fView->setRootIsDecorated(false);
    fView->setUniformRowHeights(true);
    fView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fView->setSelectionMode(QAbstractItemView::SingleSelection);
    fView->setDragEnabled(true);
    fView->setDragDropMode(QAbstractItemView::DragOnly);
    fView->header()->setStretchLastSection(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fKindTabs);
    layout->addWidget(fIndexTabs);
    layout->addWidget(fSearch);
    layout->addWidget(fView);

    // Refresh and SetKind move this tab themselves under fUpdatingTabs; without the guard the
    // handler would call SetKind again and rewrite the setting.
    connect(fKindTabs, &QTabBar::currentChanged, this, [this](int index) {
        if (!fUpdatingTabs && index >= 0 && index < kKindCount)
            SetKind(static_cast<TPersonType>(index));
    });
    connect(fIndexTabs, &QTabBar::currentChanged, this, [this](int index) {
        if (fUpdatingTabs || index < 0)
            return;
        // Tab 0 is "All", which maps to the empty key.
        fModel->SetIndexKey(index == 0 ? QString() : fIndexTabs->tabText(index));
        NotifyIfChanged();
    });
    connect(fView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { NotifyIfChanged(); });
    connect(fSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Taken before the search resets the model, which clears the view's current row.
        const TPerson* selected = fLastSelected;
        // A search looks through every index tab: a name filed under another letter would
        // otherwise stay hidden.
        if (fModel->SearchText().isEmpty() && !text.trimmed().isEmpty() &&
            fIndexTabs->currentIndex() > 0)
            fIndexTabs->setCurrentIndex(0);
        fModel->SetSearchText(text);
        // When the earlier selection is gone, the first match is selected instead.
        if (!SelectPerson(selected) && fModel->rowCount() > 0)
            fView->setCurrentIndex(fModel->index(0, 0));
        NotifyIfChanged();
    });
    Refresh();
}

void TPeoplePanel::SetRoster(TRoster* roster) {
    fModel->SetRoster(roster);
    Refresh();
}

void TPeoplePanel::Refresh() {
    const TPerson* selected = fLastSelected;
    const TPersonType kind = GlobalSettings().PeopleShowFilter;
    // A stored kind outside the four tabs is ignored, and the current kind stays.
    if (kind >= ptPerson && kind <= ptComment) {
        fUpdatingTabs = true;
        fKindTabs->setCurrentIndex(kind);
        fUpdatingTabs = false;
        fModel->SetKind(kind);
    }
    fModel->Refresh();
    RebuildIndexTabs();
    ApplyColumns();
    // SelectPerson already notifies when it succeeds.
    if (!SelectPerson(selected))
        NotifyIfChanged();
}

void TPeoplePanel::RebuildIndexTabs() {
    const QStringList keys = fModel->IndexKeys();
    fUpdatingTabs = true;
    // Only a real key is remembered; "All" or no tab leaves current empty.
    const QString current = fIndexTabs->currentIndex() > 0
                                ? fIndexTabs->tabText(fIndexTabs->currentIndex())
                                : QString();
    while (fIndexTabs->count() > 0)
        fIndexTabs->removeTab(0);
    fIndexTabs->addTab(kAllTab);
    for (const QString& key : keys)
        fIndexTabs->addTab(key);
    // A key that vanished gives -1, which selects tab 0 ("All").
    const int keep = current.isEmpty() ? -1 : keys.indexOf(current);
    fIndexTabs->setCurrentIndex(keep + 1);
    fUpdatingTabs = false;
    // The tab signals were suppressed while rebuilding, so the model's key is set here directly.
    fModel->SetIndexKey(keep < 0 ? QString() : current);
    fIndexTabs->setVisible(!keys.isEmpty());
}

// The name column stretches while the usage columns size to their numbers; the constructor turns
// off stretching of the last section so the name column takes the spare width.
void TPeoplePanel::ApplyColumns() {
    QHeaderView* header = fView->header();
    if (fModel->columnCount() > 0)
        header->setSectionResizeMode(TPeopleModel::colName, QHeaderView::Stretch);
    for (int column = TPeopleModel::colUsage; column < fModel->columnCount(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

void TPeoplePanel::FocusSearch() {
    fSearch->setFocus(Qt::ShortcutFocusReason);
    fSearch->selectAll();
}

bool TPeoplePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fSearch && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter or the down arrow goes on to the people found; Escape empties the box.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
            key->key() == Qt::Key_Down) {
            fView->setFocus(Qt::OtherFocusReason);
            if (!fView->currentIndex().isValid() && fModel->rowCount() > 0)
                fView->setCurrentIndex(fModel->index(0, 0));
            return true;
        }
        // With an empty box Escape is not consumed and passes on.
        if (key->key() == Qt::Key_Escape && !fSearch->text().isEmpty()) {
            fSearch->clear();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TPeoplePanel::NotifyIfChanged() {
    const TPerson* now = SelectedPerson();
    // Pointer comparison: a different row showing the same person is no change.
    if (now == fLastSelected)
        return;
    fLastSelected = now;
    emit SelectedPersonChanged();
}

TPerson* TPeoplePanel::SelectedPerson() const {
    const QModelIndex current = fView->currentIndex();
    return current.isValid() ? fModel->PersonAt(current.row()) : nullptr;
}

bool TPeoplePanel::SelectPerson(const TPerson* person) {
    // Null or unlisted people return false and leave the selection as it was.
    const int row = person ? fModel->RowOf(person) : -1;
    if (row < 0)
        return false;
    fView->setCurrentIndex(fModel->index(row, 0));
    NotifyIfChanged();
    return true;
}

TPersonType TPeoplePanel::Kind() const {
    return fModel->Kind();
}

void TPeoplePanel::SetKind(TPersonType kind) {
    if (kind < ptPerson || kind > ptComment)
        return;
    // Stored in the global settings so the next Refresh shows the same kind.
    GlobalSettings().PeopleShowFilter = kind;
    fUpdatingTabs = true;
    fKindTabs->setCurrentIndex(kind);
    fUpdatingTabs = false;
    fModel->SetKind(kind);
    RebuildIndexTabs();
    NotifyIfChanged();
    emit KindChanged();
}
