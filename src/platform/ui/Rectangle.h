#pragma once

#include <QRgb>
#include <QWidget>
#include <functional>

// A filled rectangle with a border: the colour swatch. A press that MouseDown takes (returns
// true for) brings the matching release to MouseUp, wherever the mouse is by then.
class Rectangle : public QWidget {
    Q_OBJECT
  public:
    explicit Rectangle(QWidget* parent = nullptr);

    QRgb FillColor() const { return fill_; }
    void setFillColor(QRgb colour);
    int BorderWidth = 1;
    QRgb TopLeftColor = 0xFF000000u;
    QRgb BottomRightColor = 0xFF000000u;

    std::function<bool(int, int)> MouseDown;
    std::function<void(int, int)> MouseUp;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QRgb fill_ = 0xFFFFFFFFu;
    bool pressTaken_ = false;
};
