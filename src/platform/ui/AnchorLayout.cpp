/*
 * Lays out child widgets by shifting or stretching each one's design rectangle by how far the
 * container's size differs from the design size. addWidget records the rectangle and its anchor
 * bits and puts the widget there at once; every later setGeometry recomputes each widget through
 * place. Items added through addItem get no anchors, so they keep their recorded rectangle, offset
 * only by the layout's origin.
 */
#include "AnchorLayout.h"

#include <QWidget>
#include <QWidgetItem>

AnchorLayout::AnchorLayout(QWidget* parent, QSize designSize, QSize minimumSize)
    : QLayout(parent), design_(designSize), minimum_(minimumSize) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

AnchorLayout::~AnchorLayout() {
    // takeAt returns null once the list is empty, which ends the loop; the layout owns each item,
    // so each is deleted here, but not the widgets they wrap.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void AnchorLayout::addWidget(QWidget* widget, const QRect& designGeometry, unsigned edges) {
    addChildWidget(widget);
    entries_.append({new QWidgetItem(widget), designGeometry, edges});
    widget->setGeometry(designGeometry);
    invalidate();
}

void AnchorLayout::addItem(QLayoutItem* item) {
    entries_.append({item, item->geometry(), 0});
}

QLayoutItem* AnchorLayout::itemAt(int index) const {
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* AnchorLayout::takeAt(int index) {
    if (index < 0 || index >= entries_.size()) {
        return nullptr;
    }
    return entries_.takeAt(index).item;
}

int AnchorLayout::count() const {
    return static_cast<int>(entries_.size());
}

QRect AnchorLayout::place(const QRect& d, unsigned edges, QSize size) const {
    // Example: design 400x300 in a 500x320 container gives dw 100 and dh 20; a widget anchored
    // Left|Right and 80 wide becomes 180 wide, while one anchored Right only moves from left 300
    // to 400.
    const int dw = size.width() - design_.width();
    const int dh = size.height() - design_.height();
    QRect r = d;
    if ((edges & Right) != 0) {
        if ((edges & Left) != 0) {
            r.setWidth(d.width() + dw);
        } else {
            r.moveLeft(d.left() + dw);
        }
    }
    if ((edges & Bottom) != 0) {
        if ((edges & Top) != 0) {
            r.setHeight(d.height() + dh);
        } else {
            r.moveTop(d.top() + dh);
        }
    }
    return r;
}

void AnchorLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    for (const Entry& e : entries_) {
        // setGeometry on the widget itself, not on its layout item: the item would squeeze a
        // control into its size hints, and a stretched label is meant to run past the edge.
        if (QWidget* w = e.item->widget()) {
            // place works relative to the layout's own origin, so the result is shifted by the
            // rectangle's top-left corner.
            w->setGeometry(place(e.design, e.edges, rect.size()).translated(rect.topLeft()));
        }
    }
}
