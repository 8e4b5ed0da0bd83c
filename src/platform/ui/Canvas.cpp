/*
 * Shows a backdrop picture and passes mouse input to the callback fields. With a view set, the
 * view is told of each new backdrop, maps refreshed picture areas to canvas areas and paints the
 * backdrop; without one, the picture is drawn at the origin over a checkerboard. Paint then draws
 * on top through Graphics. A press that MouseDown accepts sets dragging_, which sends later moves
 * to MouseDrag and the release to MouseUp.
 */
#include "Canvas.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "CanvasView.h"
#include "Graphics.h"
#include "Picture.h"

const QBrush& Canvas::checkerboard() {
    // Built once, on the first call, and shared by every canvas.
    static const QBrush brush = [] {
        constexpr int kSquare = 8;
        QImage tile(2 * kSquare, 2 * kSquare, QImage::Format_RGB32);
        tile.fill(QColor(255, 255, 255));
        for (int y = 0; y < tile.height(); ++y) {
            for (int x = 0; x < tile.width(); ++x) {
                // The 16x16 tile holds four 8-pixel squares; an odd sum picks the two grey ones,
                // e.g. x 10, y 3 gives 1 + 0, so grey.
                if ((x / kSquare + y / kSquare) % 2 == 1) {
                    tile.setPixel(x, y, qRgb(214, 214, 214));
                }
            }
        }
        return QBrush(tile);
    }();
    return brush;
}

Canvas::Canvas(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::setBackdrop(std::shared_ptr<const Picture> picture) {
    // Compares pointers, so only a different shared picture notifies the view and repaints.
    if (picture == backdrop_) {
        return;
    }
    backdrop_ = std::move(picture);
    if (view_ != nullptr) {
        view_->backdropChanged(backdrop_.get());
    }
    update();
}

void Canvas::refresh(const QRect& changed) {
    // Without a view, canvas and picture coordinates are the same, so the changed area is
    // repainted as it is.
    update(view_ != nullptr ? view_->backdropRefreshed(changed) : changed);
}

void Canvas::setView(CanvasView* view) {
    view_ = view;
    if (view_ != nullptr) {
        view_->backdropChanged(backdrop_.get());
    }
    update();
}

void Canvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (backdrop_ && view_ != nullptr) {
        view_->paintBackdrop(painter, event->rect());
    } else if (backdrop_) {
        // Only the exposed part: a drag on a big photo repaints the watermark's rectangles only.
        const QImage& image = backdrop_->image();
        const QRect exposed = event->rect() & image.rect();
        if (!exposed.isEmpty()) {
            // Transparent parts of the picture show over a light checkerboard, as in image
            // editors; an opaque picture covers it completely.
            painter.fillRect(exposed, checkerboard());
            painter.drawImage(exposed.topLeft(), image, exposed);
        }
    }
    if (Paint) {
        Graphics g(painter, width(), height());
        Paint(g);
    }
}

void Canvas::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Only a left press that MouseDown exists for and accepts starts a drag; any other press
    // clears it.
    dragging_ = event->button() == Qt::LeftButton && MouseDown && MouseDown(at.x(), at.y());
}

void Canvas::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // A move with no button held means no drag is running, so a leftover drag flag is cleared
    // here.
    if (event->buttons() == Qt::NoButton) {
        dragging_ = false;
        if (MouseMove) {
            MouseMove(at.x(), at.y());
        }
    } else if (dragging_ && MouseDrag) {
        MouseDrag(at.x(), at.y());
    }
}

void Canvas::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends a pressed widget's mouse events to it until the release, wherever the mouse is.
    if (std::exchange(dragging_, false) && MouseUp) {
        const QPoint at = event->position().toPoint();
        MouseUp(at.x(), at.y());
    }
}
