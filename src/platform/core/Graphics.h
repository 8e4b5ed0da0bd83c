#pragma once

#include <QFont>
#include <QImage>
#include <QRgb>
#include <QString>

class Picture;
class QPainter;

// Drawing on a picture, on a picture's mask, or on a widget being painted.
//
// Every operation paints "over" what is there:
// - on a picture, with the foreground colour fully opaque (so the painted pixels become opaque)
//   and a drawn picture blended through its own mask;
// - on a mask, the grey of the foreground colour is what is painted, so text drawn in grey L into
//   a white mask makes the glyphs 255 - L opaque, their anti-aliased edges proportionally less.
// Text sizes are pixels (one point is one pixel), never screen points, so pictures do not depend
// on the display's resolution.
class Graphics {
  public:
    // Measures text only; drawing on it does nothing.
    Graphics() = default;
    Graphics(QImage& target, bool maskChannel);
    // Drawing on a widget during its paint event; width and height are the widget's.
    Graphics(QPainter& painter, int width, int height);

    QRgb ForeColor = 0xFF000000;
    QString TextFont;
    int TextSize = 12;

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Width of text drawn on one line.
    int StringWidth(const QString& text) const;
    // Height of text wrapped at wrapWidth pixels (0: not wrapped). An empty text is one line high.
    int StringHeight(const QString& text, int wrapWidth) const;

    void FillRect(int x, int y, int width, int height);
    // A one-pixel outline just inside the rectangle.
    void DrawRect(int x, int y, int width, int height);
    // One unwrapped line of text with its baseline at y.
    void DrawString(const QString& text, int x, int y);
    // Draws the whole picture unscaled with its top-left corner at (x, y), blended through its
    // mask and clipped to this graphics.
    void DrawPicture(const Picture& picture, int x, int y);
    // The same drawing blended onto under's pixels at the same place instead of this graphics'
    // own (under must be a picture of the same size): one pass where copying under's pixels
    // first and then drawing would take two.
    void DrawPictureOver(const Picture& picture, int x, int y, const Picture& under);
    // The same, only where the drawing falls in clip.
    void DrawPictureOver(const Picture& picture, int x, int y, const Picture& under,
                         const QRect& clip);
    // n pixels of a picture blended over the pixels under, written to d (which may be under):
    // the pixels DrawPicture and DrawPictureOver make. With the next row's pixels of both, they
    // are fetched from memory on the way.
    static void BlendRow(QRgb* d, const QRgb* under, const QRgb* picture, int n,
                         const QRgb* nextUnder = nullptr, const QRgb* nextPicture = nullptr);

    // The font the text settings stand for.
    QFont font() const;

  private:
    void blendPicture(const Picture& picture, int x, int y, const QImage* under, const QRect& clip);

    QImage* image_ = nullptr;
    QPainter* painter_ = nullptr;
    bool mask_ = false;
    int width_ = 0;
    int height_ = 0;
};
