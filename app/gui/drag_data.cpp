/*
 * Packs a drag item into mime data and reads it back: the process id, the source, and the raw
 * Person and Member pointers. They are written in that order with fixed-width types, so the reader
 * must use the same order and widths.
 */
#include "app/gui/drag_data.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

QMimeData* NewDragMimeData(const TDragItem& item) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pointers travel as 64-bit integers and mean something only inside this process, hence the
    // process id.
    out << QCoreApplication::applicationPid() << qint32(item.Source)
        << quint64(reinterpret_cast<quintptr>(item.Person))
        << quint64(reinterpret_cast<quintptr>(item.Member));
    auto* data = new QMimeData;
    data->setData(kScheduleDragMime, bytes);
    return data;
}

std::optional<TDragItem> DragItemFrom(const QMimeData* data) {
    if (data == nullptr || !data->hasFormat(kScheduleDragMime))
        return std::nullopt;
    QDataStream in(data->data(kScheduleDragMime));
    qint64 pid = 0;
    qint32 source = 0;
    quint64 person = 0;
    quint64 member = 0;
    in >> pid >> source >> person >> member;
    // Rejects truncated data, data from another process, and a source outside
    // dsRoleMembers..dsGrid.
    if (in.status() != QDataStream::Ok || pid != QCoreApplication::applicationPid() ||
        source < dsRoleMembers || source > dsGrid)
        return std::nullopt;
    TDragItem item;
    item.Source = TDragSource(source);
    item.Person = reinterpret_cast<TPerson*>(quintptr(person));
    item.Member = reinterpret_cast<TRoleMember*>(quintptr(member));
    return item;
}
