#pragma once

#include <QByteArrayView>

#include "JpegDecoder.h"

// CMYK JPEG files (print work, stock photos) that carry a colour profile, decoded through that
// profile into sRGB: the ink amounts mean nothing on a screen without it, and a plain formula
// gives colours far off what the file's author saw. The profile describes ink, not the RGB the
// picture becomes, so it is not kept with the picture.
namespace CmykJpeg {

// Decoded, TooLarge or Failed as JpegDecoder gives them; Unsupported when the file is not CMYK
// or carries no usable CMYK profile (another reader then takes it as before).
JpegDecoder::Result decode(QByteArrayView data, qint64 maxPixels);

}  // namespace CmykJpeg
