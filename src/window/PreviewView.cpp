/*
 * Lays the backdrop picture out on the canvas at the size the zoom state gives, adds scroll bars
 * where that size overflows, and maps between canvas, shown and picture coordinates. relayout is
 * the hub: backdrop changes, canvas resizes, zoom commands and the cached-pixel limit all pass
 * through it, and it rebuilds or drops the DisplayCache. Painting and refresh requests branch on
 * whether the picture is shown at its own size, scaled down or enlarged. Only the downscaled case
 * uses the cache, and only when its pixel count is within maxCachedPixels_. Before picture pixels
 * are read, complete hands the area about to be read to pending_.complete while waiting() holds.
 */
#include "PreviewView.h"

#include <QEvent>
#include <QKeySequence>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "Canvas.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Picture.h"

namespace {

// One notch of a common mouse wheel.
constexpr int kNotch = 120;

// Rounds toward negative infinity where C++ division truncates. For example, floorDiv(-3, 2) is
// -2, not -1, so a point left of or above the picture maps to a negative picture pixel instead of
// pixel 0.
qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

PreviewView::PreviewView(Canvas* canvas)
    : canvas_(canvas),
      horizontal_(new QScrollBar(Qt::Horizontal, canvas)),
      vertical_(new QScrollBar(Qt::Vertical, canvas)) {
    // Both bars start hidden with an empty range, so scrollPosition reads (0, 0) until relayout
    // shows one. Any change of value repaints the canvas.
    for (QScrollBar* bar : {horizontal_, vertical_}) {
        bar->hide();
        bar->setRange(0, 0);
        connect(bar, &QScrollBar::valueChanged, canvas_, qOverload<>(&QWidget::update));
    }
    canvas_->installEventFilter(this);
    canvas_->setView(this);
}

PreviewView::~PreviewView() {
    // The canvas outlives the view while its window is torn down.
    canvas_->setView(nullptr);
}

void PreviewView::answerMenu(MenuBar& bar) {
    const auto item = [&bar](const char* name) { return bar.Child(QString::fromLatin1(name)); };
    fitItem_ = item("ViewFitInWindow");
    actualItem_ = item("ViewActualSize");
    inItem_ = item("ViewZoomIn");
    outItem_ = item("ViewZoomOut");
    const std::pair<MenuItem*, void (PreviewView::*)()> commands[] = {
        {fitItem_, &PreviewView::fitInWindow},
        {actualItem_, &PreviewView::actualSize},
        {inItem_, &PreviewView::zoomIn},
        {outItem_, &PreviewView::zoomOut}};
    // Items the menu bar does not have stay null and get no connection; updateCommands skips them
    // as well.
    for (const auto& [menuItem, command] : commands) {
        if (menuItem != nullptr) {
            connect(menuItem, &QAction::triggered, this, command);
        }
    }
    // Ctrl+= as well: "+" is a shifted key on most keyboards.
    if (inItem_ != nullptr && inItem_->shortcuts().size() == 1) {
        // The second shortcut is added only while the item has exactly one, so calling answerMenu
        // again does not stack Ctrl+= twice.
        inItem_->setShortcuts({inItem_->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    }
    // The commands are refreshed each time the menus update, and they are enabled only while the
    // canvas has a backdrop.
    connect(&bar, &MenuBar::menusUpdating, this, &PreviewView::updateCommands);
    updateCommands();
}

void PreviewView::setMaxCachedPixels(qint64 pixels) {
    maxCachedPixels_ = pixels;
    // Forcing a rebuild makes the new limit take effect at once: the cache is either rebuilt or
    // dropped.
    relayout(true);
}

void PreviewView::updateCommands() {
    const bool shown = canvas_->Backdrop() != nullptr;
    for (MenuItem* menuItem : {fitItem_, actualItem_, inItem_, outItem_}) {
        if (menuItem != nullptr) {
            menuItem->setEnabled(shown);
        }
    }
}

QSize PreviewView::pictureSize() const {
    const auto& picture = canvas_->Backdrop();
    return picture ? picture->image().size() : QSize();
}

PreviewView::Fit PreviewView::fit() const {
    if (shown_ == picture_) {
        return Fit::Same;
    }
    // Both sides at most the picture's counts as downscaled. Anything else larger than the picture
    // counts as enlarged.
    return shown_.width() <= picture_.width() && shown_.height() <= picture_.height()
               ? Fit::Downscaled
               : Fit::Enlarged;
}

double PreviewView::shownScale() const {
    // Taken from the widths alone; it is 0 with no picture, so zoom steps are never computed for a
    // missing picture.
    return picture_.isEmpty() ? 0.0 : static_cast<double>(shown_.width()) / picture_.width();
}

double PreviewView::fittedScale() const {
    return static_cast<double>(ZoomState::fittedSize(picture_, canvas_->size()).width()) /
           picture_.width();
}

QPoint PreviewView::scrollPosition() const {
    // A hidden bar counts as 0, whatever value it last held.
    return {horizontal_->isHidden() ? 0 : horizontal_->value(),
            vertical_->isHidden() ? 0 : vertical_->value()};
}

QRect PreviewView::viewport() const {
    return {0, 0, canvas_->width() - (vertical_->isHidden() ? 0 : vertical_->width()),
            canvas_->height() - (horizontal_->isHidden() ? 0 : horizontal_->height())};
}

QPoint PreviewView::toPicture(QPoint at) const {
    if (picture_.isEmpty()) {
        return at;
    }
    const QPoint onShown = at + scrollPosition();
    // For example, a picture 1000 wide shown 250 wide maps shown x 10 to 10 * 1000 / 250 = 40, and
    // x -1 to floorDiv(-1000, 250) = -4.
    return {static_cast<int>(floorDiv(qint64{onShown.x()} * picture_.width(), shown_.width())),
            static_cast<int>(floorDiv(qint64{onShown.y()} * picture_.height(), shown_.height()))};
}

void PreviewView::backdropChanged(const Picture* picture) {
    // A drag under way belongs to the old picture, so it ends here.
    panning_ = false;
    if (picture == nullptr) {
        picture_ = QSize();
        shown_ = QSize();
        cache_.clear();
        horizontal_->hide();
        vertical_->hide();
    } else {
        // Every picture opens fitted.
        zoom_.fit();
        relayout(true);
        scrollTo({0, 0});
    }
    updateCommands();
}

void PreviewView::relayout(bool rebuild) {
    const QSize picture = pictureSize();
    picture_ = picture;
    if (picture.isEmpty()) {
        return;
    }
    // The old position is reapplied after the new ranges are set, and the scroll bars clamp it
    // into them.
    const QPoint keep = scrollPosition();
    const int thickness =
        canvas_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, horizontal_);
    const QSize canvas = canvas_->size();
    const QSize before = shown_;
    shown_ = zoom_.shownSize(picture, canvas);
    bool across = shown_.width() > canvas.width();
    bool down = shown_.height() > canvas.height();
    // Each bar takes room from the other direction.
    across = across || (down && shown_.width() > canvas.width() - thickness);
    down = down || (across && shown_.height() > canvas.height() - thickness);
    const int width = canvas.width() - (down ? thickness : 0);
    const int height = canvas.height() - (across ? thickness : 0);

    horizontal_->setGeometry(0, canvas.height() - thickness, std::max(width, 0), thickness);
    horizontal_->setRange(0, across ? shown_.width() - width : 0);
    horizontal_->setPageStep(std::max(width, 1));
    horizontal_->setSingleStep(std::max(width / 20, 1));
    horizontal_->setVisible(across);
    vertical_->setGeometry(canvas.width() - thickness, 0, thickness, std::max(height, 0));
    vertical_->setRange(0, down ? shown_.height() - height : 0);
    vertical_->setPageStep(std::max(height, 1));
    vertical_->setSingleStep(std::max(height / 20, 1));
    vertical_->setVisible(down);
    scrollTo(keep);

    // Only a downscaled picture is cached, and only when the shown pixels fit the limit. Otherwise
    // paintBackdrop scales each exposed part as it paints.
    if (fit() == Fit::Downscaled && qint64{shown_.width()} * shown_.height() <= maxCachedPixels_) {
        // Rebuilt when forced, when the shown size changed, or when the cache does not match it
        // (after a clear, say).
        if (rebuild || shown_ != before || cache_.image().size() != shown_) {
            // The rebuild reads every picture pixel, so the whole picture is completed first.
            complete(QRect(QPoint(0, 0), picture));
            cache_.rebuild(canvas_->Backdrop()->image(), shown_);
        }
    } else {
        cache_.clear();
    }
    canvas_->update();
}

void PreviewView::scrollTo(QPoint position) {
    horizontal_->setValue(position.x());
    vertical_->setValue(position.y());
}

QRect PreviewView::backdropRefreshed(const QRect& pictureArea) {
    if (picture_.isEmpty()) {
        return pictureArea;
    }
    if (pictureSize() != picture_) {
        // The same picture object with another size: start over.
        relayout(true);
        return canvas_->rect();
    }
    QRect shownArea;
    switch (fit()) {
        case Fit::Same:
            shownArea = pictureArea;
            break;
        case Fit::Downscaled:
            if (!cache_.isNull()) {
                // Waiting pixels are composed on the way into the cache, never written out.
                shownArea = waiting() ? cache_.update(canvas_->Backdrop()->image(), pictureArea,
                                                      pending_.rows)
                                      : cache_.update(canvas_->Backdrop()->image(), pictureArea);
            } else {
                // The shown pixels the area falls in, as the cache would work them out.
                const QRect inside = pictureArea & QRect(QPoint(0, 0), picture_);
                // Each side maps through shownPixel as the cache does. For example, with 1000
                // picture pixels on 250, pixel 3 gives (4 * 250 - 1) / 1000 = 0 and pixel 4 gives
                // 1. The corners are inclusive.
                const auto across = [this](qint64 x) {
                    return static_cast<int>(
                        DisplayCache::shownPixel(x, picture_.width(), shown_.width()));
                };
                const auto down = [this](qint64 y) {
                    return static_cast<int>(
                        DisplayCache::shownPixel(y, picture_.height(), shown_.height()));
                };
                shownArea = inside.isEmpty()
                                ? QRect()
                                : QRect(QPoint(across(inside.left()), down(inside.top())),
                                        QPoint(across(inside.right()), down(inside.bottom())));
            }
            break;
        case Fit::Enlarged: {
            // Scales above 1 are whole numbers.
            const int s = shown_.width() / picture_.width();
            // Each picture pixel is an s x s block. For example, with s = 3, area (2, 5) of size 4
            // x 1 becomes (6, 15) of size 12 x 3.
            shownArea = QRect(pictureArea.topLeft() * s, pictureArea.size() * s);
            break;
        }
    }
    // The result is in canvas coordinates and clipped to the viewport, so a change that is
    // scrolled out of view gives an empty rectangle.
    return shownArea.translated(-scrollPosition()) & viewport();
}

void PreviewView::paintBackdrop(QPainter& painter, const QRect& exposed) {
    const QPoint scroll = scrollPosition();
    // The exposed area is cut to the viewport and to where the shown picture sits, which is at
    // minus the scroll position.
    const QRect area = exposed & viewport() & QRect(-scroll, shown_);
    if (area.isEmpty()) {
        return;
    }
    // Transparent parts of the picture show over a light checkerboard, as in image editors; an
    // opaque picture covers it completely.
    painter.fillRect(area, Canvas::checkerboard());
    const QImage& image = canvas_->Backdrop()->image();
    switch (fit()) {
        case Fit::Same:
            // Only the pixels on screen, however many more wait.
            complete(area.translated(scroll));
            painter.drawImage(area.topLeft(), image, area.translated(scroll));
            break;
        case Fit::Downscaled:
            if (!cache_.isNull()) {
                painter.drawImage(area.topLeft(), cache_.image(), area.translated(scroll));
            } else {
                // Too big to keep scaled: the exposed part is scaled as it is painted, to the
                // same pixels a cache would hold.
                complete(image.rect());
                const QRect onShown = area.translated(scroll);
                painter.drawImage(area.topLeft(), DisplayCache::scaledPart(image, shown_, onShown));
            }
            break;
        case Fit::Enlarged: {
            // Only the picture pixels under the exposed area, each a square block.
            const int s = shown_.width() / picture_.width();
            const QRect onShown = area.translated(scroll);
            // These are the picture pixels whose blocks touch the area. For example, with s = 4,
            // shown columns 10 through 17 take picture columns 2 through 4.
            const QRect source = QRect(QPoint(onShown.left() / s, onShown.top() / s),
                                       QPoint(onShown.right() / s, onShown.bottom() / s)) &
                                 image.rect();
            complete(source);
            // The first block may start outside the area; the clip keeps partly covered blocks
            // from drawing past it.
            const QRect target(source.topLeft() * s - scroll, source.size() * s);
            painter.save();
            painter.setClipRect(area);
            painter.drawImage(target, image, source);
            painter.restore();
            break;
        }
    }
}

void PreviewView::complete(const QRect& area) {
    // Nothing is asked of pending_ unless pixels are waiting and a completer is set.
    if (waiting() && pending_.complete) {
        pending_.complete(area);
    }
}

void PreviewView::fitInWindow() {
    zoom_.fit();
    // The cache is kept unless the fitted size differs from the size shown now.
    relayout(false);
}

void PreviewView::actualSize() {
    zoom_.setScale(1.0);
    relayout(false);
    // The scroll goes back to the top-left corner, as when a picture opens.
    scrollTo({0, 0});
}

void PreviewView::zoomIn() {
    if (!picture_.isEmpty()) {
        // Zooms from the menu hold the viewport's centre in place.
        zoomAbout(ZoomState::stepIn(shownScale()), viewport().center());
    }
}

void PreviewView::zoomOut() {
    if (!picture_.isEmpty()) {
        zoomAbout(ZoomState::stepOut(shownScale(), fittedScale()), viewport().center());
    }
}

void PreviewView::zoomAbout(double scale, QPoint at) {
    if (picture_.isEmpty()) {
        return;
    }
    // The picture point under `at`, in fractions of a picture pixel. Zooming again about the same
    // place keeps the point it started from, so rounded scroll positions do not make it creep.
    QPointF under = anchor_.picture;
    // The anchor is recomputed only when the point, the scroll position or the shown size differs
    // from where the last zoom left them.
    if (at != anchor_.at || scrollPosition() != anchor_.scroll || shown_ != anchor_.shown) {
        const QPoint onShown = at + scrollPosition();
        under = QPointF(static_cast<double>(onShown.x()) * picture_.width() / shown_.width(),
                        static_cast<double>(onShown.y()) * picture_.height() / shown_.height());
    }
    zoom_.setScale(scale);
    relayout(false);
    // Scrolls so the same picture point lands under `at` again. For example, point 400 of a
    // picture 1000 wide, now shown 2000 wide, under x 100 gives scroll 800 - 100 = 700, which the
    // bar clamps to its range.
    scrollTo(
        {static_cast<int>(std::lround(under.x() * shown_.width() / picture_.width())) - at.x(),
         static_cast<int>(std::lround(under.y() * shown_.height() / picture_.height())) - at.y()});
    // Records the state after scrolling, so the next step can tell whether anything moved in
    // between.
    anchor_ = {at, under, scrollPosition(), shown_};
}

bool PreviewView::startPanning(QPoint at) {
    // Panning starts only while a bar shows, since there is nothing to move otherwise.
    panning_ = !horizontal_->isHidden() || !vertical_->isHidden();
    panFrom_ = at;
    return panning_;
}

void PreviewView::panTo(QPoint at) {
    // The picture follows the mouse.
    const QPoint moved = at - panFrom_;
    // Dragging 5 pixels right lowers the scroll position by 5, so the picture moves with the
    // mouse.
    scrollTo(scrollPosition() - moved);
    panFrom_ = at;
}

bool PreviewView::eventFilter(QObject* watched, QEvent* event) {
    // With no picture, every event passes through untouched.
    if (watched != canvas_ || picture_.isEmpty()) {
        return false;
    }
    if (event->type() == QEvent::Resize) {
        // The resize is not consumed, so the canvas still handles it itself.
        relayout(false);
    } else if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // Whole notches only, so a touchpad's small steps add up to one zoom step.
            wheelRest_ += wheel->angleDelta().y();
            const QPoint at = wheel->position().toPoint();
            // wheelRest_ keeps the remainder between events. For example, touchpad deltas of 40,
            // 40 and 40 reach 120 and give one step in with 0 left over.
            for (; wheelRest_ >= kNotch; wheelRest_ -= kNotch) {
                zoomAbout(ZoomState::stepIn(shownScale()), at);
            }
            for (; wheelRest_ <= -kNotch; wheelRest_ += kNotch) {
                zoomAbout(ZoomState::stepOut(shownScale(), fittedScale()), at);
            }
        } else {
            const QPoint delta = wheel->angleDelta();
            // Shift, or a wheel that moves only sideways, scrolls horizontally. Summing both
            // deltas takes whichever axis the movement came on.
            const bool sideways = (wheel->modifiers() & Qt::ShiftModifier) || delta.y() == 0;
            QScrollBar* bar = sideways ? horizontal_ : vertical_;
            // A positive delta (wheel away from the user) lowers the value, toward the top or
            // left; the bar clamps it.
            bar->setValue(bar->value() - (sideways ? delta.x() + delta.y() : delta.y()));
        }
        // Every wheel event on a shown picture is consumed, whether it zoomed, scrolled or fell
        // short of a notch.
        return true;
    }
    return false;
}
