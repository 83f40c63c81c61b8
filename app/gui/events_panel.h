#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <vector>

class QTreeView;
class TDatePattern;
class TRoster;

// The events of a roster (date patterns that are not role patterns) that the user may view.
class TEventsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colName, colRule, colCount };

    explicit TEventsModel(QObject* parent = nullptr);

    void SetRoster(TRoster* roster);
    void Refresh();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    TDatePattern* EventAt(int row) const;

private:
    TRoster* fRoster = nullptr;
    std::vector<TDatePattern*> fEvents;
};

// The events list of the main window: name, enabled state and date rules.
class TEventsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TEventsPanel(QWidget* parent = nullptr);

    void SetRoster(TRoster* roster);
    void Refresh();

    TEventsModel* Model() const { return fModel; }
    QTreeView* View() const { return fView; }
    // The selected event, or null.
    TDatePattern* SelectedEvent() const;

signals:
    void SelectedEventChanged();

private:
    TEventsModel* fModel;
    QTreeView* fView;
};
