#pragma once

#include <QByteArrayView>
#include <QSize>
#include <optional>

#include "JpegDecoder.h"

class QIODevice;

// CMYK JPEG files (print work, stock photos) that carry a colour profile, decoded through that
// profile into sRGB: the ink amounts mean nothing on a screen without it, and a plain formula
// gives colours far off what the file's author saw. The profile describes ink, not the RGB the
// picture becomes, so it is not kept with the picture.
namespace CmykJpeg {

// Decoded, TooLarge or Failed as JpegDecoder gives them; Unsupported when the file is not CMYK
// or carries no usable CMYK profile (another reader then takes it as before).
JpegDecoder::Result decode(QByteArrayView data, qint64 maxPixels);

// The frame size of a four-channel JPEG that carries an ICC profile, found by walking its
// markers up to the frame header; nothing for any other file. Reads only marker headers and
// leaves the device's position anywhere.
std::optional<QSize> profiledCmykFrame(QIODevice& device);

}  // namespace CmykJpeg
