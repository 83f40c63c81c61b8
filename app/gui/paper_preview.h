#pragma once

#include <QAbstractScrollArea>
#include <QPoint>

#include "reports/print_preview.h"

// One page of a preview document on a sheet of paper, zoomed and scrolled as the preview's
// zoom state says. Keys: Home/End scroll across (with Ctrl: up and down), the arrows scroll a
// little (with Ctrl: a screenful), Page Down/Page Up turn the page (with Ctrl: last/first).
class TPaperPreview : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TPaperPreview(TPrintPreview& preview, QWidget* parent = nullptr);

    // Recomputes the paper's place and repaints; call when the preview changed.
    void Refresh();
    const TZoomGeometry& Geometry() const { return fGeometry; }
    // The paper's rectangle in the viewport.
    QRect PaperRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    TPrintPreview& fPreview;
    TZoomGeometry fGeometry;
    bool fDragging = false;
    QPoint fDragFrom;
    QPoint fScrollFrom;
};
