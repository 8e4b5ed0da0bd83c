#include "Canvas.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "Graphics.h"
#include "Picture.h"

Canvas::Canvas(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::setBackdrop(std::shared_ptr<const Picture> picture) {
    if (picture == backdrop_) {
        return;
    }
    backdrop_ = std::move(picture);
    update();
}

void Canvas::refresh(const QRect& changed) {
    update(changed);
}

void Canvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (backdrop_) {
        // Only the exposed part: a drag on a big photo repaints the watermark's rectangles only.
        const QImage& image = backdrop_->image();
        const QRect exposed = event->rect() & image.rect();
        if (!exposed.isEmpty()) {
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
    dragging_ = event->button() == Qt::LeftButton && MouseDown && MouseDown(at.x(), at.y());
}

void Canvas::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->buttons() == Qt::NoButton) {
        dragging_ = false;
        if (MouseMove) {
            MouseMove(at.x(), at.y());
        }
    } else if (dragging_ && MouseDrag) {
        MouseDrag(at.x(), at.y());
    }
}

void Canvas::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
}
