/*
 * Decodes CMYK and YCCK JPEGs that carry an embedded ICC profile into 32-bit sRGB QImages, using
 * libjpeg and Little CMS. It can also find such a file's frame size by walking its markers without
 * decoding. decode sets up the decompressor and error manager and passes them to run, which may
 * leave by longjmp at any libjpeg error. decode then releases whatever Held holds, whatever the
 * outcome. run converts each scanline from CMYK through the profile's transform. Every outcome but
 * Decoded returns a null image.
 */
#include "CmykJpeg.h"

#include <QIODevice>
#include <QSysInfo>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <lcms2.h>

#include "PixelBuffer.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "JpegErrorManager.h"

namespace {

using ErrorManager = JpegErrorManager;

// What a longjmp out of libjpeg must not lose: it all lives in the caller's frame and is released
// there.
struct Held {
    JOCTET* icc = nullptr;  // malloc'ed by libjpeg
    unsigned int iccSize = 0;
    cmsHTRANSFORM transform = nullptr;
    // The row buffer lives in Held rather than as a local in run, so its memory is still freed
    // when a longjmp skips run's destructors.
    std::vector<JSAMPLE> row;
};

// A QImage's 32-bit pixel as the bytes lie in memory.
const cmsUInt32Number kPixelFormat =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TYPE_BGRA_8 : TYPE_ARGB_8;

// Returns null when the profile cannot be parsed or is not a CMYK profile, and run reports both as
// Unsupported.
cmsHTRANSFORM cmykToSrgb(const JOCTET* icc, unsigned int size, bool inverted) {
    cmsHPROFILE cmyk = cmsOpenProfileFromMem(icc, size);
    if (cmyk == nullptr) {
        return nullptr;
    }
    cmsHTRANSFORM transform = nullptr;
    if (cmsGetColorSpace(cmyk) == cmsSigCmykData) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        // Adobe's CMYK JPEG files store the inks inverted (0 for full ink).
        transform = cmsCreateTransform(cmyk, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb,
                                       kPixelFormat, INTENT_PERCEPTUAL, 0);
        cmsCloseProfile(srgb);
    }
    cmsCloseProfile(cmyk);
    return transform;
}

bool run(jpeg_decompress_struct& cinfo, ErrorManager& errors, QByteArrayView data, qint64 maxPixels,
         Held& held, JpegDecoder::Result& result) {
    // This is nonzero when a libjpeg error jumps back here. result and held belong to the caller,
    // so decode still releases what was acquired before the error.
    if (setjmp(errors.jump) != 0) {
        result.outcome = JpegDecoder::Outcome::Failed;
        result.reason = QStringLiteral("the JPEG data is damaged (%1)")
                            .arg(QString::fromLocal8Bit(errors.message));
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
    // This must come before jpeg_read_header, which is where markers are read; without it the APP2
    // profile chunks are discarded and jpeg_read_icc_profile finds none.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xffff);  // where the profile is
    jpeg_read_header(&cinfo, TRUE);
    result.width = cinfo.image_width;
    result.height = cinfo.image_height;
    if (cinfo.jpeg_color_space != JCS_CMYK && cinfo.jpeg_color_space != JCS_YCCK) {
        result.outcome = JpegDecoder::Outcome::Unsupported;
        return false;
    }
    if (!jpeg_read_icc_profile(&cinfo, &held.icc, &held.iccSize)) {
        result.outcome = JpegDecoder::Outcome::Unsupported;
        return false;
    }
    held.transform = cmykToSrgb(held.icc, held.iccSize, cinfo.saw_Adobe_marker);
    if (held.transform == nullptr) {
        result.outcome = JpegDecoder::Outcome::Unsupported;
        return false;
    }
    // This runs once the header gives the size and before any pixel memory is taken: with
    // maxPixels at 100 million, a 20000 × 15000 picture is refused.
    if (result.width * result.height > maxPixels) {
        result.outcome = JpegDecoder::Outcome::TooLarge;
        return false;
    }
    // Asking for CMYK output makes libjpeg turn YCCK into CMYK, so the transform always gets four
    // 8-bit channels per pixel.
    cinfo.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    result.image = PixelBuffer::scratchImage(width, static_cast<int>(cinfo.output_height),
                                             QImage::Format_ARGB32);
    if (result.image.isNull()) {
        result.outcome = JpegDecoder::Outcome::Failed;
        result.reason = QStringLiteral("there is not enough memory for the picture");
        return false;
    }
    result.image.fill(0xff000000u);  // the transform writes colour only: alpha stays opaque
    held.row.resize(static_cast<size_t>(width) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW row = held.row.data();
        jpeg_read_scanlines(&cinfo, &row, 1);
        cmsDoTransform(held.transform, row, result.image.scanLine(y),
                       static_cast<cmsUInt32Number>(width));
    }
    jpeg_finish_decompress(&cinfo);
    result.outcome = JpegDecoder::Outcome::Decoded;
    return true;
}

}  // namespace

JpegDecoder::Result CmykJpeg::decode(QByteArrayView data, qint64 maxPixels) {
    JpegDecoder::Result result;
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = errors.install();
    Held held;
    run(cinfo, errors, data, maxPixels, held, result);
    // This runs whatever run returned, including after a jump, so libjpeg's own memory is always
    // released.
    jpeg_destroy_decompress(&cinfo);
    if (held.transform) {
        cmsDeleteTransform(held.transform);
    }
    std::free(held.icc);
    // An image partly written before a jump is dropped, so callers see pixels only with Decoded.
    if (result.outcome != JpegDecoder::Outcome::Decoded) {
        result.image = QImage();
    }
    return result;
}

// Reads only marker headers from the start of the device. It returns the frame's width and height
// only when the frame has four components and an ICC_PROFILE APP2 segment came before it. A
// truncated or malformed file gives nullopt.
std::optional<QSize> CmykJpeg::profiledCmykFrame(QIODevice& device) {
    if (!device.seek(0)) {
        return std::nullopt;
    }
    const auto readBytes = [&device](int n) {
        const QByteArray bytes = device.read(n);
        return bytes.size() == n ? bytes : QByteArray();
    };
    if (readBytes(2) != QByteArray("\xFF\xD8", 2)) {
        return std::nullopt;
    }
    bool profile = false;
    // A file has a few dozen markers before its frame; a long run of them is no photo.
    for (int markers = 0; markers < 1000; ++markers) {
        const QByteArray head = readBytes(4);
        if (head.isEmpty() || static_cast<uchar>(head[0]) != 0xFF) {
            return std::nullopt;
        }
        const auto marker = static_cast<uchar>(head[1]);
        // The segment length is big-endian and counts its own two bytes, so any value below 2 is
        // malformed.
        const int length = (static_cast<uchar>(head[2]) << 8) | static_cast<uchar>(head[3]);
        if (length < 2) {
            return std::nullopt;
        }
        // Frame markers are C0 to CF, leaving out C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic conditioning).
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            const QByteArray sof = readBytes(6);  // precision, height, width, components
            if (sof.isEmpty() || static_cast<uchar>(sof[5]) != 4 || !profile) {
                return std::nullopt;
            }
            // The six SOF bytes are precision, height, width and the component count, so height
            // bytes 0x0F 0xA0 give 4000.
            const int height = (static_cast<uchar>(sof[1]) << 8) | static_cast<uchar>(sof[2]);
            const int width = (static_cast<uchar>(sof[3]) << 8) | static_cast<uchar>(sof[4]);
            return QSize(width, height);
        }
        if (marker == 0xE2 && length >= 14) {
            profile = profile || readBytes(12) == QByteArray("ICC_PROFILE\0", 12);
            // The signature's 12 bytes have already been read, so a segment of length 100 skips
            // 100 - 2 - 12 = 86 more bytes.
            if (!device.seek(device.pos() + length - 2 - 12)) {
                return std::nullopt;
            }
        } else if (!device.seek(device.pos() + length - 2)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}
