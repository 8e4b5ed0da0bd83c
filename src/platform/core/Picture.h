#pragma once

#include <QImage>
#include <QRect>

class Graphics;
class PictureMask;

// The part of the rectangle (x, y, width, height) that lies inside bounds. The arithmetic is
// 64-bit, so rectangles placed anywhere in the 32-bit range clip without overflowing.
QRect clipTo(const QRect& bounds, qint64 x, qint64 y, qint64 width, qint64 height);

// A 32-bit picture with a transparency mask.
//
// The mask is a greyscale picture of the same size: 0 opaque, 255 transparent, greys blend, the
// darker the more opaque. Colour and mask share one non-premultiplied ARGB32 image in which the
// alpha of a pixel is 255 minus its mask grey. Sharing the storage keeps a picture at four bytes a
// pixel and lets a whole picture, mask included, be copied with one memcpy per row; keeping it
// non-premultiplied keeps the colour of a fully transparent pixel, which a mask edit may reveal
// again later.
class Picture {
  public:
    // A new picture is fully transparent (mask white, colour black), so whatever is drawn into it
    // keeps the transparency it had.
    Picture(int width, int height);
    // Adopts the pixels of an image of any format; its alpha becomes the mask.
    explicit Picture(const QImage& image);

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    ::Graphics Graphics();
    PictureMask Mask();

    const QImage& image() const { return image_; }
    QImage& image() { return image_; }

    // A copy of the mask as a Format_Grayscale8 image.
    QImage maskImage() const;

    // Copies src's pixels, mask included, over this picture's pixels in area (the same coordinates
    // in both pictures), clipped to both.
    void copyFrom(const Picture& src, const QRect& area);

  private:
    QImage image_;
};

// The mask of a Picture, seen as a greyscale picture of its own. Drawing into its graphics
// changes only the owning picture's transparency.
class PictureMask {
  public:
    explicit PictureMask(Picture& owner) : owner_(&owner) {}
    int Width() const { return owner_->Width(); }
    int Height() const { return owner_->Height(); }
    ::Graphics Graphics();

  private:
    Picture* owner_;
};
