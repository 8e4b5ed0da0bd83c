// Arbitrary bytes as a picture file: content sniffing, the JPEG decoder (full and reduced), Qt's
// readers with our checks around them, the PNG reader, and the checks before ImageMagick for PSD,
// SGI and Targa. Whatever the bytes, a read ends with a picture or a reason, in bounded time and
// memory; the sanitizers and libFuzzer's own limits catch the rest.
#include <QCoreApplication>
#include <QDir>
#include <QSize>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "ImageReader.h"
#include "JpegDecoder.h"
#include "PngReader.h"

namespace {

QString* file = nullptr;
int descriptor = -1;

bool rewrite(const uint8_t* data, size_t size) {
    if (::ftruncate(descriptor, 0) != 0) {
        return false;
    }
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::pwrite(descriptor, data + written, size - written, off_t(written));
        if (n <= 0) {
            return false;
        }
        written += size_t(n);
    }
    return true;
}

void check(const ReadResult& result) {
    // Either a picture or a reason, never neither.
    if (!result.picture && result.reason.isEmpty()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    // The readers take a path: every input goes into the same file of this process.
    QByteArray name = QFile::encodeName(QDir::tempPath()) + "/inkbloom-fuzz-XXXXXX";
    descriptor = ::mkstemp(name.data());
    if (descriptor < 0) {
        std::abort();
    }
    file = new QString(QFile::decodeName(name));
    std::atexit([] { ::unlink(QFile::encodeName(*file).constData()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!rewrite(data, size)) {
        std::abort();
    }
    check(ImageReader::OpenAsPicture(*file));
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
        check(JpegDecoder::decodeReduced(*file, QSize(17, 9)));
    }
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1A\n", 8) == 0) {
        check(PngReader::openWithMask(*file, 2.2));
    }
    return 0;
}
