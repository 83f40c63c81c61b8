#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <memory>
#include <vector>

#include "app/gui/comment_editor.h"
#include "app/gui/schedule_editing.h"
#include "document/schedule_table.h"
#include "domain/date_rec.h"
#include "foundation/settings.h"

class QMenu;
class TOccupant;
class TRoleMember;

class TDatePattern;
class TPerson;
class TRole;
class TRoster;
class TTimeSlot;

// Column widths that fit into available pixels: narrow columns keep their width and the wide
// ones are cut to one common width, never below minimum. Unchanged when they fit already.
std::vector<int> FitColumnWidths(const std::vector<int>& natural, int available, int minimum);

// A Windows colour value (0x00BBGGRR) as a QColor.
QColor WindowsColor(int value);

// The schedule as a table, read straight from the roster. In gfNames a row is a visible date
// and a column a displayed role; in gfRoles a row is a person and a column a visible date.
class TScheduleModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TDataRole {
        // The core's text of the cell or caption, marks included.
        RawTextRole = Qt::UserRole + 1,
        // The cell's slot (gfNames), the date or the role is locked.
        LockedRole,
        // The cell's role is not available on the row's date.
        UnavailableRole,
        // The comments among the cell's lines (gfNames), drawn apart from names.
        CommentsRole,
    };

    explicit TScheduleModel(QObject* parent = nullptr);

    void SetRoster(TRoster* roster);
    TRoster* Roster() const { return fRoster; }
    // Re-reads the roster's dates, roles, people and settings.
    void Refresh();
    TGridFormat Format() const { return fTable.Format(); }
    TNameFormat NameFormat() const { return fTable.NameFormat(); }
    const TScheduleTable& Table() const { return fTable; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The visible dates, in grid order.
    int DateCount() const { return fTable.DateCount(); }
    const TDateRec& DateAt(int i) const { return fTable.Dates().at(i); }
    // gfNames: the role of a column and the slot of a cell (null when there is none).
    TRole* RoleAt(int column) const;
    TTimeSlot* SlotAt(int row, int column) const;
    // gfRoles: the person of a row.
    TPerson* PersonAt(int row) const;
    // The role of an index in either format (gfRoles: none).
    TRole* RoleOf(const QModelIndex& index) const;
    // The event of a visible date, or null.
    TDatePattern* EventAt(int dateIndex) const;
    // The displayed roles, in column order (gfNames).
    const std::vector<TRole*>& DisplayedRoles() const { return fTable.Roles(); }
    const TDateArray& Dates() const { return fTable.Dates(); }

    // The number of text lines of the tallest cell of a row.
    int RowLines(int row) const;

    // What a hover over a cell says: why each name drawn in red breaks a rule (the reason the
    // availability test gives), how many are still needed, or that the role is not needed.
    QString CellHint(int row, int column) const;

private:
    TDatePattern* EventOfDate(int dateIndex) const;
    int SlotLines(TTimeSlot* slot) const;

    TRoster* fRoster = nullptr;
    TScheduleTable fTable;
};

// Draws a cell's occupants line by line with their marks, "<Vacant>" and violations in red.
class TScheduleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The schedule grid of the main window: shows the schedule and edits it by hand (drag and
// drop, context menu, Delete, locks, comments) through its editor.
class TScheduleGrid : public QTableView {
    Q_OBJECT
    Q_MOC_INCLUDE("domain/role.h")
    Q_MOC_INCLUDE("domain/person.h")
    Q_MOC_INCLUDE("domain/role_member.h")
    Q_MOC_INCLUDE("domain/date_pattern.h")
public:
    explicit TScheduleGrid(QWidget* parent = nullptr);
    ~TScheduleGrid() override;

    void SetRoster(TRoster* roster);
    void Refresh();
    TScheduleModel* Model() const { return fModel; }
    TScheduleEditor* Editor() const { return fEditor.get(); }

    // The cell of an index in gfNames (no role for other indexes).
    TScheduleCell CellOf(const QModelIndex& index) const;
    // The occupant drawn at a point of the viewport, or null.
    TOccupant* OccupantAt(const QPoint& pos) const;
    // The context menu of a cell; an invalid index gives the caption menu. The caller owns it.
    QMenu* CreateContextMenu(const QModelIndex& index, QWidget* parent = nullptr);
    // The comment field over a cell: existing is the comment there, or null to add one.
    void EditComment(const QModelIndex& index, TPerson* existing);
    TCommentEditor* ActiveCommentEditor() const { return fCommentEditor; }
    // The menu commands: every date inside the scheduling period, every role.
    void SwapRowLocks();
    void SwapColumnLocks();
    // The width a role's column needs for its caption and every cell (gfNames).
    int NaturalWidth(TRole* role);
    // "Fit columns to window": every role column on view at once, as far as they can be.
    void FitColumnsToWindow();

signals:
    // A cell or caption of this role was clicked.
    void RoleClicked(TRole* role);
    void StatusMessage(const QString& text);
    // The schedule changed by an edit here; the grid has already refreshed itself.
    void ScheduleChanged();
    void EditMemberRequested(TRoleMember* member);
    void EditPersonRequested(TPerson* person);
    void EditEventRequested(TDatePattern* event);
    // "Clear..." from the grid's menu.
    void ClearRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplySettings();
    // Refreshes; keepWidths: the role columns keep their widths, else they take their natural
    // ones again (after the font changed).
    void Rebuild(bool keepWidths);
    // The role columns' natural widths are measured again on next use.
    void ResetWidths();
    // Keeps the widths the user gave the role columns across a refresh.
    void RememberWidths();
    void FitRows();
    // Refreshes and tells the window when an edit changed something.
    void Apply(const TEditResult& result);
    void PressCell(const QModelIndex& index, const QPoint& pos);
    // The press landed on an occupant line: its reason, and its lock near the left edge.
    void PressOccupant(TOccupant* oc, const QRect& cell, const QPoint& pos);
    // gfRoles: the person's turn shown as this line of the cell.
    TOccupant* RoleLineOccupant(const QModelIndex& index, size_t line) const;
    bool PressCaption(Qt::Orientation orientation, const QPoint& pos);
    void CaptionDoubleClicked(Qt::Orientation orientation, int section);
    void ChangeFontSize(int step);
    void StartDrag();
    TDropVerdict DragVerdict(QDropEvent* event);
    void AddCellEntries(QMenu* menu, const QModelIndex& index);
    void AddCandidateEntries(QMenu* menu, const QModelIndex& index);
    void ToggleAllRows();
    void ToggleAllColumns();
    void CloseCommentEditor();

    TScheduleModel* fModel;
    std::unique_ptr<TScheduleEditor> fEditor;
    QHash<const TRole*, int> fRoleWidths;
    // The widths the role columns were given from what they hold (not sized by hand).
    QHash<const TRole*, int> fNaturalWidths;
    QPointer<TCommentEditor> fCommentEditor;
    QPoint fPressPos;
    bool fDragArmed = false;
};

// A small padlock, for locked captions, cells and occupants.
QPixmap LockPixmap(int size);

// The key to the grid's colours and marks: each drawn as the grid draws it, with what it means.
class TScheduleLegend : public QWidget {
    Q_OBJECT
public:
    explicit TScheduleLegend(QWidget* parent = nullptr);
    // The explanations, in the order shown.
    QStringList Entries() const { return fEntries; }

private:
    QStringList fEntries;
};
