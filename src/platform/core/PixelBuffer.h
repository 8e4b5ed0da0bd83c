#pragma once

#include <QImage>

// Memory for full-size pictures. A camera's photo takes tens of megabytes, and touching fresh
// memory for the first time costs a page fault every 4 KB: tens of milliseconds on every new
// picture. Large pictures therefore get memory mapped directly, in transparent huge pages where
// the system allows them (one fault every 2 MB), and already zero, so that a fully transparent
// picture needs no fill.
class PixelBuffer {
  public:
    // A Format_ARGB32 image of the given size with every pixel 0 (transparent black); a null
    // image when the size is empty or the memory cannot be had.
    static QImage transparentImage(int width, int height);
};
