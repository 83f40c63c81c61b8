/*
 * Shows the roster's events as a two-column, read-only table: name with check box and colour
 * swatch, and the date-rule description. TEventsModel keeps only the Patterns that are not role
 * patterns and that the user may view, and it rebuilds that list with a full reset on each
 * Refresh. TEventsPanel puts the model in a single-selection tree view with editing switched off.
 * It keeps the selected event across a refresh by matching pointers and passes row changes on
 * through SelectedEventChanged.
 */
#include "app/gui/events_panel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/gui/schedule_grid.h"
#include "document/roster.h"
#include "domain/date_pattern.h"

TEventsModel::TEventsModel(QObject* parent) : QAbstractTableModel(parent) {}

void TEventsModel::SetRoster(TRoster* roster) {
    fRoster = roster;
    Refresh();
}

// A model reset drops every index, so views must reselect afterwards; a null roster leaves the
// table empty.
void TEventsModel::Refresh() {
    beginResetModel();
    fEvents.clear();
    if (fRoster) {
        for (TDatePattern* event : fRoster->Patterns->Items()) {
            if (!event->IsRolePattern && event->FCanView)
                fEvents.push_back(event);
        }
    }
    endResetModel();
}

// The table is flat: valid parents have no children.
int TEventsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fEvents.size());
}

int TEventsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount;
}

// Out-of-range rows give null, and data() turns a null event into an empty value.
TDatePattern* TEventsModel::EventAt(int row) const {
    if (row < 0 || row >= static_cast<int>(fEvents.size()))
        return nullptr;
    return fEvents[row];
}

QVariant TEventsModel::data(const QModelIndex& index, int role) const {
    TDatePattern* event = index.isValid() ? EventAt(index.row()) : nullptr;
    if (event == nullptr)
        return QVariant();
    if (index.column() == colName) {
        switch (role) {
        case Qt::DisplayRole:
            return event->Name();
        case Qt::CheckStateRole:
            // The check box only mirrors Enabled; flags() leaves it unchangeable.
            return event->Enabled ? Qt::Checked : Qt::Unchecked;
        case Qt::DecorationRole:
            return WindowsColor(event->Colour());
        case Qt::ForegroundRole:
            return event->Enabled ? QVariant() : QVariant(QColor(Qt::gray));
        default:
            return QVariant();
        }
    }
    if (index.column() == colRule) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return event->Description(true, true);
        // Disabled events show grey in both columns.
        if (role == Qt::ForegroundRole && !event->Enabled)
            return QColor(Qt::gray);
    }
    return QVariant();
}

QVariant TEventsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case colName:
        return QStringLiteral("Event");
    case colRule:
        return QStringLiteral("Date rules");
    default:
        return QVariant();
    }
}

// No ItemIsEditable or ItemIsUserCheckable, so clicks change neither the name nor the check box.
Qt::ItemFlags TEventsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Read-only: the check box shows the state, it does not change it.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

TEventsPanel::TEventsPanel(QWidget* parent)
    : QWidget(parent), fModel(new TEventsModel(this)), fView(new QTreeView(this)) {
    setObjectName(QStringLiteral("pnlEvents"));
    fView->setObjectName(QStringLiteral("lvEvents"));
    fView->setModel(fModel);
    fView->setRootIsDecorated(false);
    fView->setUniformRowHeights(true);
    fView->setAlternatingRowColors(true);
    fView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fView->setSelectionMode(QAbstractItemView::SingleSelection);
    fView->header()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fView);
    // Only the current row is forwarded, so a single-selection click reports the newly chosen
    // event.
    connect(fView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TEventsPanel::SelectedEventChanged);
}

void TEventsPanel::SetRoster(TRoster* roster) {
    fModel->SetRoster(roster);
}

// The event is remembered by pointer before the reset and reselected by searching the new rows. If
// it is no longer listed, nothing becomes current.
void TEventsPanel::Refresh() {
    TDatePattern* selected = SelectedEvent();
    fModel->Refresh();
    for (int row = 0; row < fModel->rowCount(); ++row) {
        if (fModel->EventAt(row) == selected) {
            fView->setCurrentIndex(fModel->index(row, 0));
            break;
        }
    }
}

TDatePattern* TEventsPanel::SelectedEvent() const {
    const QModelIndex current = fView->currentIndex();
    // Null when no row is current.
    return current.isValid() ? fModel->EventAt(current.row()) : nullptr;
}
