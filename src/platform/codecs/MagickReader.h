#pragma once

#include "ReaderSupport.h"

namespace reader {

// Reads the open file with the named ImageMagick coder ("PSD", "SGI" or "TGA") and no other: the
// format was decided from the file's first bytes, so ImageMagick is never asked to guess. Checks
// the size from the header before decoding, takes the first scene only (for a PSD the flattened
// picture) and returns it upright in sRGB.
ReadResult readWithMagick(OpenFile& in, const char* coder);

}  // namespace reader
