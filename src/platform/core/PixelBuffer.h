#pragma once

#include <QImage>

// Memory for full-size pictures. A camera's photo takes tens of megabytes, and touching fresh
// memory costs a page fault every 4 KB: tens of milliseconds for every new picture, more than a
// tenth of decoding it. Large pictures therefore take their memory from a small pool that keeps
// the last two released buffers: looking through photos of one camera, the next picture gets the
// memory the previous one gave back, already in place. Any other request empties the pool first,
// so it never holds memory beside a picture that needs new memory.
class PixelBuffer {
  public:
    // A Format_ARGB32 image with every pixel 0 (transparent black); null when the size is empty
    // or the memory cannot be had.
    static QImage transparentImage(int width, int height);

    // A 32-bit image (ARGB32 or RGB32) whose every pixel the caller is about to write (a
    // decoder's target, a picture about to be copied over): its contents are undefined.
    static QImage scratchImage(int width, int height, QImage::Format format);

    // Readies memory for count pictures of this size about to be made (a photo being decoded
    // and its composed copy): the buffers join the pool at once, their pages are mapped in on
    // other threads meanwhile, and whatever else the pool held goes.
    static void prepare(int width, int height, int count);

    // Gives the pool's memory back to the system. Called once a new picture has what it needs,
    // so that memory nobody reused is not held.
    static void trim();

    // Buffers smaller than this come from Qt's own allocation.
    static constexpr qsizetype kPooledBytes = qsizetype{4} << 20;
};
