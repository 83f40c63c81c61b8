/*
 * Draws one preview page as a white sheet with a drop shadow inside a scroll area.
 * ComputeZoomGeometry places and sizes the sheet from the client size, the paper size in
 * millimetres, the screen dpi and the preview's zoom. Refresh turns that geometry into scroll bar
 * policies, ranges and steps. paintEvent draws the sheet at PaperRect, which is the geometry
 * offset by the current scroll bar values, so any scroll only needs a repaint. Keys and mouse
 * drags move the scroll bars or ask the preview to change page.
 */
#include "app/gui/paper_preview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

// Refresh runs last, once the bar steps and the viewport background are set, so the geometry and
// ranges are valid before the first paint.
TPaperPreview::TPaperPreview(TPrintPreview& preview, QWidget* parent)
    : QAbstractScrollArea(parent), fPreview(preview) {
    setObjectName(QStringLiteral("PaperPreview"));
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(8);
    verticalScrollBar()->setSingleStep(8);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    Refresh();
}

// A scroll bar is shown only in a direction where the geometry reports a nonzero range, and is
// otherwise forced off.
void TPaperPreview::Refresh() {
    const QSize client = contentsRect().size();
    fGeometry = ComputeZoomGeometry(client, fPreview.PaperMm(), logicalDpiX(), fPreview.Zoom(),
                                    fPreview.ZoomState());
    setHorizontalScrollBarPolicy(fGeometry.HRange != 0 ? Qt::ScrollBarAlwaysOn
                                                       : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(fGeometry.VRange != 0 ? Qt::ScrollBarAlwaysOn
                                                     : Qt::ScrollBarAlwaysOff);
    // A shown scroll bar takes room from the other direction.
    const QSize view = maximumViewportSize() -
                       QSize(fGeometry.VRange != 0 ? verticalScrollBar()->sizeHint().width() : 0,
                             fGeometry.HRange != 0 ? horizontalScrollBar()->sizeHint().height()
                                                   : 0);
    // The range is the sheet's extent plus a 12-pixel margin, less the visible size, and never
    // negative. For example, ViewWidth 900 in a 700-pixel view gives 0..212.
    horizontalScrollBar()->setRange(
        0, fGeometry.HRange != 0 ? std::max(0, fGeometry.ViewWidth + 12 - view.width()) : 0);
    verticalScrollBar()->setRange(
        0, fGeometry.VRange != 0 ? std::max(0, fGeometry.ViewHeight + 12 - view.height()) : 0);
    // A page step of the visible size is what Ctrl+arrow uses to move one screenful.
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
    // The open hand shows only when the geometry allows dragging, which is the same test
    // mousePressEvent uses.
    viewport()->setCursor(fGeometry.HandCursor() ? Qt::OpenHandCursor : Qt::ArrowCursor);
    viewport()->update();
}

// The scroll values are subtracted, so scrolling right or down moves the sheet left or up in the
// viewport.
QRect TPaperPreview::PaperRect() const {
    return QRect(fGeometry.ViewLeft - horizontalScrollBar()->value(),
                 fGeometry.ViewTop - verticalScrollBar()->value(), fGeometry.ViewWidth,
                 fGeometry.ViewHeight);
}

// The shadow is the sheet offset 4 pixels and translucent. Page content is drawn only for a page
// number above zero and is clipped to the sheet. The border comes last without antialiasing and is
// shrunk by one pixel so it stays inside the sheet.
void TPaperPreview::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QRect paper = PaperRect();
    painter.fillRect(paper.translated(4, 4), QColor(0, 0, 0, 90));
    painter.fillRect(paper, Qt::white);
    if (fPreview.CurrentPage() > 0) {
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        painter.setClipRect(paper);
        fPreview.DrawPage(painter, fPreview.CurrentPage(), QRectF(paper));
        painter.setClipping(false);
    }
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawRect(paper.adjusted(0, 0, -1, -1));
}

void TPaperPreview::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, so Refresh reads the new size.
    QAbstractScrollArea::resizeEvent(event);
    Refresh();
}

// The base would shift viewport pixels. Here only a repaint is needed, because PaperRect reads the
// bar values afresh.
void TPaperPreview::scrollContentsBy(int, int) {
    viewport()->update();
}

// Ctrl turns Home and End to the vertical bar and turns the arrows into page steps. Handled keys
// are accepted, and all other keys go to the base class.
void TPaperPreview::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Home:
        (ctrl ? v : h)->setValue((ctrl ? v : h)->minimum());
        break;
    case Qt::Key_End:
        (ctrl ? v : h)->setValue((ctrl ? v : h)->maximum());
        break;
    case Qt::Key_Left:
        h->setValue(h->value() - (ctrl ? h->pageStep() : h->singleStep()));
        break;
    case Qt::Key_Right:
        h->setValue(h->value() + (ctrl ? h->pageStep() : h->singleStep()));
        break;
    case Qt::Key_Up:
        v->setValue(v->value() - (ctrl ? v->pageStep() : v->singleStep()));
        break;
    case Qt::Key_Down:
        v->setValue(v->value() + (ctrl ? v->pageStep() : v->singleStep()));
        break;
    case Qt::Key_PageDown:
        fPreview.SetCurrentPage(ctrl ? fPreview.TotalPages() : fPreview.CurrentPage() + 1);
        break;
    case Qt::Key_PageUp:
        fPreview.SetCurrentPage(ctrl ? 1 : fPreview.CurrentPage() - 1);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Dragging starts only with the left button and only when the geometry gives the hand cursor. The
// press point and both bar values are kept as the origin of the drag.
void TPaperPreview::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && fGeometry.HandCursor()) {
        fDragging = true;
        fDragFrom = event->position().toPoint();
        fScrollFrom = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

// Each bar is set to its value at the press minus the mouse movement, so the sheet follows the
// hand. QScrollBar clamps the value to its range.
void TPaperPreview::mouseMoveEvent(QMouseEvent* event) {
    if (fDragging) {
        const QPoint moved = event->position().toPoint() - fDragFrom;
        horizontalScrollBar()->setValue(fScrollFrom.x() - moved.x());
        verticalScrollBar()->setValue(fScrollFrom.y() - moved.y());
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

// Releasing the button ends the drag and restores the open hand, which only a drag can have
// replaced.
void TPaperPreview::mouseReleaseEvent(QMouseEvent* event) {
    if (fDragging) {
        fDragging = false;
        viewport()->setCursor(Qt::OpenHandCursor);
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}
