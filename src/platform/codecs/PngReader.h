#pragma once

#include <QString>

#include "ImageReader.h"

class PngReader {
  public:
    // Reads a PNG file (recognised by its signature, whatever its name) with its transparency as
    // the picture's mask. A gamma of 0.0 leaves the pixels as stored, whatever gamma the file
    // declares. Any other value is the gamma to re-encode to, as Qt 5's QImageReader::setGamma()
    // had it: a file that declares its gamma g (gAMA, or sRGB for 1/2.2) gets its colour values
    // raised to gamma / g, and a file that declares none is left as stored. Files that are not
    // PNG give no picture.
    static ReadResult openWithMask(const QString& path, double gamma);
};
