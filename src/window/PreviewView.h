#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <functional>

#include "CanvasView.h"
#include "DisplayCache.h"
#include "ZoomState.h"

class Canvas;
class MenuBar;
class MenuItem;
class QScrollBar;

// The preview canvas's view of its picture: fitted or zoomed, scrolled with scroll bars, panned
// by dragging, zoomed with the View menu and Ctrl+wheel. It maps canvas points to picture points
// for the window's mouse handlers and keeps the scaled-down picture (DisplayCache) between paints.
//
// A new picture opens fitted: the whole picture, never enlarged past its own size, from the
// canvas's top-left corner; the fitted view follows the canvas's size. At its own size the picture
// shows as it is, 1:1 from the top-left corner.
class PreviewView : public QObject, public CanvasView {
    Q_OBJECT
  public:
    explicit PreviewView(Canvas* canvas);
    ~PreviewView() override;

    // The View menu's items answer this view, enabled while a picture shows.
    void answerMenu(MenuBar& bar);

    void fitInWindow();
    void actualSize();
    void zoomIn();
    void zoomOut();
    // Zooms to a scale keeping the picture point under `at` (canvas coordinates) in place.
    void zoomAbout(double scale, QPoint at);

    bool fitted() const { return zoom_.fitted(); }
    // Screen pixels per picture pixel across (0 without a picture).
    double shownScale() const;
    // The picture's size on screen and where the canvas's top-left corner lies in it.
    QSize shownSize() const { return shown_; }
    QPoint scrollPosition() const;
    // The part of the canvas that shows the picture, scroll bars left out.
    QRect viewport() const;

    // The picture pixel under a canvas point (which may be outside the canvas).
    QPoint toPicture(QPoint at) const;

    // A press outside the watermark pans a picture that does not fit; false when nothing can pan.
    bool startPanning(QPoint at);
    void stopPanning() { panning_ = false; }
    bool panning() const { return panning_; }
    void panTo(QPoint at);

    const DisplayCache& cache() const { return cache_; }
    // Past this many shown pixels (a huge picture zoomed to two thirds, say) the scaled picture
    // is not kept, as it would take as much memory as a picture of its own: what is exposed is
    // filtered from the picture as it is painted.
    void setMaxCachedPixels(qint64 pixels);

    // Pixels of the picture that wait to be composed (while a watermark is dragged): whether
    // any wait, how to compose picture rows for the scaled picture without writing them, and
    // how to write an area's pixels before it is shown as it is.
    struct Pending {
        std::function<bool()> waiting;
        DisplayCache::RowSource rows;
        std::function<void(const QRect&)> complete;
    };
    void setPending(Pending pending) { pending_ = std::move(pending); }

    // CanvasView
    void backdropChanged(const Picture* picture) override;
    QRect backdropRefreshed(const QRect& pictureArea) override;
    void paintBackdrop(QPainter& painter, const QRect& exposed) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum class Fit { Same, Downscaled, Enlarged };
    Fit fit() const;
    // Works out the shown size and the scroll bars for the canvas's size; rescales the cache
    // when the shown size changed (or always, with `rebuild`).
    void relayout(bool rebuild);
    void scrollTo(QPoint position);
    void updateCommands();
    QSize pictureSize() const;
    double fittedScale() const;
    bool waiting() const { return pending_.waiting && pending_.waiting(); }
    // Brings the picture's pixels in area up to date before they are read as they are.
    void complete(const QRect& area);

    Canvas* canvas_;
    QScrollBar* horizontal_;
    QScrollBar* vertical_;
    ZoomState zoom_;
    DisplayCache cache_;
    QSize picture_;  // the size the layout was worked out for
    QSize shown_;
    bool panning_ = false;
    QPoint panFrom_;
    int wheelRest_ = 0;
    qint64 maxCachedPixels_ = qint64{1} << 24;
    Pending pending_;
    // Where the last zoom kept the picture still.
    struct Anchor {
        QPoint at;
        QPointF picture;
        QPoint scroll;
        QSize shown;
    } anchor_;
    MenuItem* fitItem_ = nullptr;
    MenuItem* actualItem_ = nullptr;
    MenuItem* inItem_ = nullptr;
    MenuItem* outItem_ = nullptr;
};
