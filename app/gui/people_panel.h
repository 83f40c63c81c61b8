#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <vector>

#include "foundation/captions.h"
#include "foundation/settings.h"

class QLineEdit;
class QTabBar;
class QTreeView;
class TPerson;
class TRoster;

// A name folded for searching: lower case, accents dropped ("Zoë" is found by "zoe").
QString SearchKey(const QString& name);

// The people of one kind (individuals, households, groups or comments), optionally limited to
// the names filed under one index tab, read straight from the roster.
class TPeopleModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colName, colUsage, colTotal };

    explicit TPeopleModel(QObject* parent = nullptr);

    void SetRoster(TRoster* roster);
    // Re-reads the roster and the display settings.
    void Refresh();
    void SetKind(TPersonType kind);
    TPersonType Kind() const { return fKind; }
    // The index tab's key ("" for all); see IndexKeys.
    void SetIndexKey(const QString& key);
    // The index tabs for the current kind and tab format, "All" excluded, in order.
    QStringList IndexKeys() const;
    // Only people whose name holds this text (case and accents aside); empty: everyone.
    void SetSearchText(const QString& text);
    QString SearchText() const { return fSearch; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Rows drag onto the schedule grid.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    TPerson* PersonAt(int row) const;
    int RowOf(const TPerson* person) const;

private:
    // The text a person is filed under: the sort name, or the household's for tdHousehold.
    QString FilingName(TPerson* person) const;
    QString KeyOf(TPerson* person) const;
    bool Matches(TPerson* person) const;
    void Rebuild();

    TRoster* fRoster = nullptr;
    TPersonType fKind = ptPerson;
    QString fIndexKey;
    // Folded as SearchKey folds names.
    QString fSearch;
    TTabDisplayAs fTabFormat = tdNone;
    TNameFormat fNameFormat = nfLastnamePrefname;
    bool fShowUsage = true;
    bool fActiveOnly = false;
    std::vector<TPerson*> fPeople;
};

// The people list of the main window: a tab per kind of person, index tabs by name (as the
// tab format setting asks) and the usage columns when they are shown.
class TPeoplePanel : public QWidget {
    Q_OBJECT
public:
    explicit TPeoplePanel(QWidget* parent = nullptr);

    void SetRoster(TRoster* roster);
    void Refresh();

    TPerson* SelectedPerson() const;
    // Selects the person when it is listed; false otherwise.
    bool SelectPerson(const TPerson* person);
    // The kind shown: ptPerson, ptHousehold, ptGroup or ptComment.
    TPersonType Kind() const;
    void SetKind(TPersonType kind);

    TPeopleModel* Model() const { return fModel; }
    QTreeView* View() const { return fView; }
    QTabBar* KindTabs() const { return fKindTabs; }
    QTabBar* IndexTabs() const { return fIndexTabs; }
    QLineEdit* SearchBox() const { return fSearch; }
    // Ctrl+F: the search box takes the keyboard, its text selected.
    void FocusSearch();

signals:
    void SelectedPersonChanged();
    void KindChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RebuildIndexTabs();
    void ApplyColumns();
    void NotifyIfChanged();

    TPeopleModel* fModel;
    QTabBar* fKindTabs;
    QTabBar* fIndexTabs;
    QLineEdit* fSearch;
    QTreeView* fView;
    const TPerson* fLastSelected = nullptr;
    bool fUpdatingTabs = false;
};
