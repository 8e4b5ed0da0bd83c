#include "Rectangle.h"

#include <QMouseEvent>
#include <QPainter>

Rectangle::Rectangle(QWidget* parent) : QWidget(parent) {}

void Rectangle::setFillColor(QRgb colour) {
    fill_ = colour;
    update();
}

void Rectangle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(fill_));
    const int b = BorderWidth;
    if (b <= 0) {
        return;
    }
    p.fillRect(0, 0, width(), b, QColor::fromRgb(TopLeftColor));
    p.fillRect(0, 0, b, height(), QColor::fromRgb(TopLeftColor));
    p.fillRect(0, height() - b, width(), b, QColor::fromRgb(BottomRightColor));
    p.fillRect(width() - b, 0, b, height(), QColor::fromRgb(BottomRightColor));
}

void Rectangle::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    pressTaken_ = MouseDown && MouseDown(at.x(), at.y());
    event->setAccepted(pressTaken_);
}

void Rectangle::mouseReleaseEvent(QMouseEvent* event) {
    // Qt keeps sending a pressed widget's mouse events to it until the release, so the release
    // arrives here even when it happens outside the swatch.
    if (pressTaken_) {
        pressTaken_ = false;
        const QPoint at = event->position().toPoint();
        if (MouseUp) {
            MouseUp(at.x(), at.y());
        }
    }
}
