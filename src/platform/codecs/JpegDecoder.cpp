#include "JpegDecoder.h"

#include <csetjmp>
#include <cstdio>

#include "PixelBuffer.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

[[noreturn]] void onError(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    // libjpeg pads a file that ends early with grey and only warns; that is a damaged picture.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        errors->truncated = true;
    }
}

// Everything libjpeg's longjmp can cross is plain data, and the image it writes into lives in the
// caller's frame, so leaving by an error destroys nothing half-made.
bool run(jpeg_decompress_struct& cinfo, ErrorManager& errors, QByteArrayView data, qint64 maxPixels,
         JpegDecoder::Result& result) {
    if (setjmp(errors.jump) != 0) {
        result.outcome = JpegDecoder::Outcome::Failed;
        result.reason = QStringLiteral("the JPEG data is damaged (%1)")
                            .arg(QString::fromLocal8Bit(errors.message));
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    result.width = cinfo.image_width;
    result.height = cinfo.image_height;
    if (result.width * result.height > maxPixels) {
        result.outcome = JpegDecoder::Outcome::TooLarge;
        return false;
    }
    if (cinfo.jpeg_color_space != JCS_YCbCr && cinfo.jpeg_color_space != JCS_RGB &&
        cinfo.jpeg_color_space != JCS_GRAYSCALE) {
        result.outcome = JpegDecoder::Outcome::Unsupported;
        return false;
    }
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    result.image =
        PixelBuffer::scratchImage(static_cast<int>(cinfo.output_width),
                                  static_cast<int>(cinfo.output_height), QImage::Format_ARGB32);
    if (result.image.isNull()) {
        result.outcome = JpegDecoder::Outcome::Failed;
        result.reason = QStringLiteral("there is not enough memory for the picture");
        return false;
    }
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height && !errors.truncated) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = result.image.scanLine(static_cast<int>(first + i));
        }
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    // Reading on to the end marker: a file cut off just before it is a damaged file too.
    if (!errors.truncated) {
        jpeg_finish_decompress(&cinfo);
    }
    if (errors.truncated) {
        result.outcome = JpegDecoder::Outcome::Failed;
        result.reason = QStringLiteral(
            "the JPEG data stops before the end of the picture: the file is truncated or damaged");
        return false;
    }
    result.outcome = JpegDecoder::Outcome::Decoded;
    return true;
}

}  // namespace

JpegDecoder::Result JpegDecoder::decode(QByteArrayView data, qint64 maxPixels) {
    Result result;
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = onError;
    errors.pub.emit_message = onMessage;
    run(cinfo, errors, data, maxPixels, result);
    jpeg_destroy_decompress(&cinfo);
    if (result.outcome != Outcome::Decoded) {
        result.image = QImage();
    }
    return result;
}
