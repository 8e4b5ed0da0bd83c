#pragma once

#include <QSize>

// How large the previewed picture shows on the canvas: fitted (the whole picture, never enlarged
// past its own size) or at a scale the user chose. A value with no widgets: the view asks it for
// the size the picture takes on screen and for the next step when zooming.
//
// Scales above 1 are whole numbers, so every picture pixel becomes a square block of screen
// pixels; below 1 the steps are simple fractions. A shown size is rounded to whole pixels, so
// the exact scale on each axis is the shown size over the picture size.
class ZoomState {
  public:
    bool fitted() const { return fitted_; }
    // The chosen scale; meaningless while fitted.
    double scale() const { return scale_; }

    void fit() { fitted_ = true; }
    void setScale(double scale);

    // The size the picture shows at on a canvas of the given size.
    QSize shownSize(QSize picture, QSize canvas) const;
    // The largest size, never above the picture's own, at which the whole picture fits.
    static QSize fittedSize(QSize picture, QSize canvas);
    // The picture's size at a scale.
    static QSize scaledSize(QSize picture, double scale);

    // The next step up or down from the scale shown now. Zooming out stops at the smaller of
    // the smallest step and the fitted scale, so a huge picture can still be seen whole.
    static double stepIn(double shown);
    static double stepOut(double shown, double fittedScale);
    static constexpr double kLargest = 16.0;

  private:
    bool fitted_ = true;
    double scale_ = 1.0;
};
