#pragma once

#include <QBrush>
#include <QWidget>
#include <functional>
#include <memory>

class CanvasView;
class Graphics;
class Picture;

// A drawing surface. Its backdrop picture shows unscaled from the top-left corner, clipped, so
// canvas coordinates are picture coordinates, unless a view is set that scales and scrolls it;
// Paint draws on top of it. A press that MouseDown
// takes brings MouseDrag events until the button is released, then MouseUp; MouseMove reports
// movement with the button up.
class Canvas : public QWidget {
    Q_OBJECT
  public:
    explicit Canvas(QWidget* parent = nullptr);

    const std::shared_ptr<const Picture>& Backdrop() const { return backdrop_; }
    // A different backdrop repaints the whole canvas; the same one repaints nothing by itself.
    void setBackdrop(std::shared_ptr<const Picture> picture);
    // Repaints the part of the canvas that shows the changed pixels of the backdrop.
    void refresh(const QRect& changed);

    // The view that shows the backdrop from now on (null: unscaled again). Not owned.
    void setView(CanvasView* view);
    CanvasView* view() const { return view_; }

    // What transparent parts of a picture show over.
    static const QBrush& checkerboard();

    std::function<void(Graphics&)> Paint;
    std::function<bool(int, int)> MouseDown;
    std::function<void(int, int)> MouseDrag;
    std::function<void(int, int)> MouseMove;
    std::function<void(int, int)> MouseUp;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::shared_ptr<const Picture> backdrop_;
    CanvasView* view_ = nullptr;
    bool dragging_ = false;
};
