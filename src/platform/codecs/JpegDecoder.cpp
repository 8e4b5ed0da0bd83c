#include "JpegDecoder.h"

#include <QIODevice>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "PixelBuffer.h"
#include "ReaderSupport.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "JpegErrorManager.h"

namespace {

// Bytes libjpeg may read before the frame header tells the picture's size: room for any amount of
// real metadata (EXIF, ICC profiles, XMP), nothing like the gigabytes a hostile file can claim.
constexpr qint64 kHeaderAllowance = qint64{64} << 20;

// Compressed bytes a picture's samples can need once its size is known. Even noise at the highest
// quality stays well below two bytes a sample; more than this is not picture data.
constexpr qint64 kBytesPerSample = 8;

// Passes over the picture's blocks that the scans of a progressive file may make together. The
// usual progressions visit each block four to six times; a file whose scans are nearly empty can
// ask for any number of passes over a huge frame, each of which costs time without adding detail.
constexpr qint64 kBlockPassesAllowed = 24;

constexpr size_t kChunkBytes = size_t{64} << 10;

using ErrorManager = JpegErrorManager;

[[noreturn]] void failWith(j_common_ptr cinfo, const char* reason) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    errors->reason = reason;
    std::longjmp(errors->jump, 1);
}

[[noreturn]] void onError(j_common_ptr cinfo) {
    JpegErrorManager::exit(cinfo);
}

// Warnings that leave the picture whole: metadata libjpeg does not understand, stray bytes between
// the header's markers, a little padding after a scan's data. Every other warning means libjpeg
// made up pixels the file does not have (it pads missing data with grey and carries on over
// corrupt data), which is a damaged picture. So do many bytes left over after a scan's data: the
// data did not decode as it was written, as when a stretch of it was overwritten.
bool harmless(const jpeg_decompress_struct& cinfo) {
    constexpr int kPaddingBytes = 16;
    switch (cinfo.err->msg_code) {
        case JWRN_JFIF_MAJOR:
        case JWRN_ADOBE_XFORM:
        case JWRN_BOGUS_ICC:
        case JWRN_NOT_SEQUENTIAL:
            return true;
        case JWRN_EXTRANEOUS_DATA:
            return cinfo.input_scan_number == 0 || cinfo.err->msg_parm.i[0] <= kPaddingBytes;
        default:
            return false;
    }
}

void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && !harmless(*reinterpret_cast<j_decompress_ptr>(cinfo))) {
        onError(cinfo);  // leaving from a warning is as safe as from an error: both come anywhere
    }
}

// Reads the file in chunks as libjpeg asks for them, within an allowance of bytes: a file that
// ends, shrinks or claims more data than its picture can have stops the decode there.
struct Source {
    jpeg_source_mgr pub;
    QIODevice* device;
    JOCTET* buffer;
    qint64 consumed;   // bytes handed to libjpeg or skipped
    qint64 allowance;  // the most it may have
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<Source*>(cinfo->src);
    const qint64 room = source->allowance - source->consumed;
    if (room <= 0) {
        failWith(reinterpret_cast<j_common_ptr>(cinfo),
                 "the file holds far more data than its picture can use: it is not a usable JPEG");
    }
    const qint64 got = source->device->read(reinterpret_cast<char*>(source->buffer),
                                            std::min<qint64>(room, qint64{kChunkBytes}));
    if (got < 0) {
        failWith(reinterpret_cast<j_common_ptr>(cinfo), "the file could not be read");
    }
    if (got == 0) {
        failWith(reinterpret_cast<j_common_ptr>(cinfo),
                 "the JPEG data stops before the end of the picture: the file is truncated or "
                 "damaged");
    }
    source->consumed += got;
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = static_cast<size_t>(got);
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
    auto* source = reinterpret_cast<Source*>(cinfo->src);
    if (count <= 0) {
        return;
    }
    const auto skip = static_cast<size_t>(count);
    if (skip <= source->pub.bytes_in_buffer) {
        source->pub.next_input_byte += skip;
        source->pub.bytes_in_buffer -= skip;
        return;
    }
    // Past the buffer: seek, so that skipped metadata is never read. A seek past the end is
    // caught by the next read, which finds nothing.
    const qint64 beyond = qint64(skip - source->pub.bytes_in_buffer);
    source->pub.bytes_in_buffer = 0;
    source->consumed += beyond;
    if (source->consumed > source->allowance ||
        !source->device->seek(source->device->pos() + beyond)) {
        failWith(reinterpret_cast<j_common_ptr>(cinfo),
                 "the JPEG data stops before the end of the picture: the file is truncated or "
                 "damaged");
    }
}

// Counts the block passes the scans of a multi-scan file make while libjpeg reads them all in,
// and stops a file with too many scans or passes before the picture is allocated.
struct Progress {
    jpeg_progress_mgr pub;
    bool readingScans;
    qint64 passes;     // blocks visited by the scans so far
    qint64 allowance;  // the most they may visit
};

void onProgress(j_common_ptr common) {
    auto* progress = reinterpret_cast<Progress*>(common->progress);
    if (!progress->readingScans) {
        return;
    }
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (cinfo->input_scan_number > JpegDecoder::kMaxScans) {
        failWith(common, "the JPEG file has more scans than any real picture needs");
    }
    // Called once for each row of blocks a scan reads in.
    for (int i = 0; i < cinfo->comps_in_scan; ++i) {
        const jpeg_component_info* component = cinfo->cur_comp_info[i];
        progress->passes += qint64{component->width_in_blocks} * component->v_samp_factor;
    }
    if (progress->passes > progress->allowance) {
        failWith(common, "the JPEG file has more scans than any real picture needs");
    }
}

// The orientation tag of the first EXIF block, read as Qt's JPEG reader reads it: 1 when there is
// none or it makes no sense.
int exifOrientation(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker != nullptr;
         marker = marker->next) {
        const JOCTET* data = marker->data;
        const size_t length = marker->data_length;
        if (marker->marker != JPEG_APP0 + 1 || length < 14 ||
            std::memcmp(data, "Exif\0\0", 6) != 0) {
            continue;
        }
        const JOCTET* tiff = data + 6;
        const size_t size = length - 6;
        const bool little = tiff[0] == 'I' && tiff[1] == 'I';
        if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) {
            return 1;
        }
        const auto u16 = [&](size_t at) -> quint32 {
            return at + 2 > size ? 0
                   : little      ? quint32(tiff[at] | tiff[at + 1] << 8)
                                 : quint32(tiff[at] << 8 | tiff[at + 1]);
        };
        const auto u32 = [&](size_t at) -> quint32 {
            return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
        };
        if (u16(2) != 42) {
            return 1;
        }
        const size_t directory = u32(4);
        const quint32 entries = u16(directory);
        for (quint32 i = 0; i < entries; ++i) {
            const size_t entry = directory + 2 + 12 * size_t{i};
            if (entry + 12 > size) {
                break;
            }
            if (u16(entry) == 0x0112) {
                const quint32 value = u16(entry + 8);
                return value >= 1 && value <= 8 ? int(value) : 1;
            }
        }
        return 1;
    }
    return 1;
}

// CMYK as the files Photoshop writes store it, every channel inverted, which is how Qt's reader
// takes every CMYK JPEG: pictures read either way look the same.
void toRgb(const JSAMPLE* cmyk, QRgb* out, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4) {
        const int k = cmyk[3];
        out[x] = qRgb(k * cmyk[0] / 255, k * cmyk[1] / 255, k * cmyk[2] / 255);
    }
}

int scaleFor(const jpeg_decompress_struct& cinfo, QSize fitInto) {
    if (!fitInto.isValid()) {
        return 1;
    }
    for (const int denominator : {8, 4, 2}) {
        const qint64 width = (qint64{cinfo.image_width} + denominator - 1) / denominator;
        const qint64 height = (qint64{cinfo.image_height} + denominator - 1) / denominator;
        if (width >= fitInto.width() && height >= fitInto.height()) {
            return denominator;
        }
    }
    return 1;
}

// Everything libjpeg's longjmp can cross is plain data, and the image it writes into lives in the
// caller's frame, so leaving by an error destroys nothing half-made.
thread_local JpegDecoder::RowsDecoded rowsDecoded;

bool run(jpeg_decompress_struct& cinfo, ErrorManager& errors, Source& source, Progress& progress,
         qint64 maxPixels, QSize fitInto, JpegDecoder::Result& result) {
    if (setjmp(errors.jump) != 0) {
        result.outcome = JpegDecoder::Outcome::Failed;
        result.reason = errors.reason != nullptr ? QString::fromUtf8(errors.reason)
                                                 : QStringLiteral("the JPEG data is damaged (%1)")
                                                       .arg(QString::fromLocal8Bit(errors.message));
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.src = &source.pub;
    cinfo.progress = &progress.pub;
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    result.width = cinfo.image_width;
    result.height = cinfo.image_height;
    result.orientation = exifOrientation(cinfo);
    // Orientations 5 to 8 turn the picture a quarter, so its width covers the height asked for.
    if (result.orientation >= 5) {
        fitInto.transpose();
    }
    if (result.width * result.height > maxPixels) {
        result.outcome = JpegDecoder::Outcome::TooLarge;
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (cinfo.jpeg_color_space != JCS_YCbCr && cinfo.jpeg_color_space != JCS_RGB &&
        cinfo.jpeg_color_space != JCS_GRAYSCALE && !cmyk) {
        result.outcome = JpegDecoder::Outcome::Unsupported;
        return false;
    }
    qint64 blocks = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& component = cinfo.comp_info[i];
        blocks += qint64{component.width_in_blocks} * component.height_in_blocks;
    }
    // With Huffman coding the first scan that covers a block spends at least a bit on it: a file
    // with less data than that cannot be whole, and is refused before a picture of the size it
    // claims is allocated. (Arithmetic coding can spend less on a predictable block.)
    const qint64 left =
        source.device->isSequential() || cinfo.arith_code
            ? -1
            : source.device->size() - source.device->pos() + qint64(source.pub.bytes_in_buffer);
    if (left >= 0 && left < blocks / 8) {
        failWith(reinterpret_cast<j_common_ptr>(&cinfo),
                 "the JPEG file holds far too little data for the picture its header claims: it "
                 "is truncated or damaged");
    }
    source.allowance = source.consumed + blocks * DCTSIZE2 * kBytesPerSample;
    progress.allowance = blocks * kBlockPassesAllowed;

    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned int>(scaleFor(cinfo, fitInto));
    // A reduced progressive picture comes from its first scan alone, which holds every block's
    // average colour: exactly what an eighth of the size shows, at a small part of the work.
    const bool firstScanOnly = fitInto.isValid() && !cmyk && jpeg_has_multiple_scans(&cinfo);
    cinfo.buffered_image = firstScanOnly ? TRUE : FALSE;
    progress.readingScans = true;
    jpeg_start_decompress(&cinfo);
    if (firstScanOnly) {
        jpeg_start_output(&cinfo, 1);
    }
    progress.readingScans = false;
    result.image =
        PixelBuffer::scratchImage(static_cast<int>(cinfo.output_width),
                                  static_cast<int>(cinfo.output_height), QImage::Format_ARGB32);
    if (result.image.isNull()) {
        result.outcome = JpegDecoder::Outcome::Failed;
        result.reason = QStringLiteral("there is not enough memory for the picture");
        return false;
    }
    if (cmyk) {
        // One row at a time through a row of its own, freed with the decoder.
        JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                    JPOOL_IMAGE, cinfo.output_width * 4, 1);
        while (cinfo.output_scanline < cinfo.output_height) {
            auto* out = reinterpret_cast<QRgb*>(
                result.image.scanLine(static_cast<int>(cinfo.output_scanline)));
            jpeg_read_scanlines(&cinfo, row, 1);
            toRgb(row[0], out, cinfo.output_width);
        }
        jpeg_finish_decompress(&cinfo);
        result.outcome = JpegDecoder::Outcome::Decoded;
        return true;
    }
    // Only rows that stay where they are in the picture: a turned picture is laid out anew.
    const bool tell = rowsDecoded && !fitInto.isValid() && result.orientation == 1;
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = result.image.scanLine(static_cast<int>(first + i));
        }
        const JDIMENSION read = jpeg_read_scanlines(&cinfo, rows, count);
        if (tell && read > 0) {
            rowsDecoded(result.image, static_cast<int>(first), static_cast<int>(read));
        }
    }
    if (firstScanOnly) {
        jpeg_finish_output(&cinfo);
        jpeg_abort_decompress(&cinfo);
        result.outcome = JpegDecoder::Outcome::Decoded;
        return true;
    }
    // Reading on to the end marker: a file cut off just before it is a damaged file too.
    jpeg_finish_decompress(&cinfo);
    result.outcome = JpegDecoder::Outcome::Decoded;
    return true;
}

}  // namespace

void JpegDecoder::listen(RowsDecoded listener) {
    rowsDecoded = std::move(listener);
}

JpegDecoder::Result JpegDecoder::decode(QIODevice& device, qint64 maxPixels, QSize fitInto) {
    Result result;
    std::vector<JOCTET> buffer(kChunkBytes);
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = onError;
    errors.pub.emit_message = onMessage;
    Source source{};
    source.pub.init_source = initSource;
    source.pub.fill_input_buffer = fillInputBuffer;
    source.pub.skip_input_data = skipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = termSource;
    source.device = &device;
    source.buffer = buffer.data();
    source.allowance = kHeaderAllowance;
    Progress progress{};
    progress.pub.progress_monitor = onProgress;
    run(cinfo, errors, source, progress, maxPixels, fitInto, result);
    jpeg_destroy_decompress(&cinfo);
    if (result.outcome != Outcome::Decoded) {
        result.image = QImage();
    }
    return result;
}

ReadResult JpegDecoder::decodeReduced(const QString& path, QSize fitInto) {
    reader::OpenFile in;
    reader::open(path, in);
    if (!in.isOpen()) {
        return reader::failure(in.reason);
    }
    if (reader::sniff(in.head) == reader::Signature::Jpeg) {
        if (std::optional<ReadResult> jpeg = reader::decodeJpeg(in, fitInto)) {
            return std::move(*jpeg);
        }
    }
    return ImageReader::OpenAsPicture(path);
}
