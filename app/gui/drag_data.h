#pragma once

#include <QString>
#include <optional>

class QMimeData;
class TPerson;
class TRoleMember;

// Where a drag onto the schedule grid started.
enum TDragSource { dsRoleMembers, dsPeople, dsGrid };

// What is dragged: a member from the role members view, a person from the people view, or the
// occupant selected in the grid (whose slot the grid's editor remembers).
struct TDragItem {
    TDragSource Source = dsPeople;
    TPerson* Person = nullptr;
    TRoleMember* Member = nullptr;
};

// The mime type of a dragged person, member or occupant. The data only makes sense inside the
// process that started the drag, so it carries the process id.
inline const QString kScheduleDragMime = QStringLiteral("application/x-kestrova-schedule-item");

QMimeData* NewDragMimeData(const TDragItem& item);
// None when the data is not ours or comes from another process.
std::optional<TDragItem> DragItemFrom(const QMimeData* data);
