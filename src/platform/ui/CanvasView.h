#pragma once

#include <QRect>

class Picture;
class QPainter;

// How a canvas shows its backdrop when it is not shown unscaled from the top-left corner: a view
// scales and scrolls it. The canvas tells the view about a new backdrop and about changed picture
// pixels, and lets it paint the backdrop; the view tells the canvas what to repaint.
class CanvasView {
  public:
    virtual ~CanvasView() = default;

    // The canvas shows another picture now (null: none).
    virtual void backdropChanged(const Picture* picture) = 0;
    // These pixels of the backdrop changed; the answer is the part of the canvas showing them.
    virtual QRect backdropRefreshed(const QRect& pictureArea) = 0;
    // Paints the backdrop's part of the exposed area of the canvas.
    virtual void paintBackdrop(QPainter& painter, const QRect& exposed) = 0;
};
