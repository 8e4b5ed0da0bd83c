#include "PngReader.h"

#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <array>
#include <cmath>

#include "ReaderSupport.h"

namespace {

// The gamma the file declares (its gAMA chunk, or the sRGB chunk's 1/2.2), 0.0 when it declares
// none. Reads the chunks that come before the image data and leaves the file where it found it.
double declaredGamma(QFile& file) {
    const qint64 start = file.pos();
    double gamma = 0.0;
    qint64 at = 8;  // past the signature
    for (;;) {
        char header[8];
        if (!file.seek(at) || file.read(header, 8) != 8) {
            break;
        }
        const quint32 length = qFromBigEndian<quint32>(header);
        const QByteArray type(header + 4, 4);
        if (type == "IDAT" || type == "IEND") {
            break;
        }
        if (type == "gAMA" && length == 4) {
            char value[4];
            if (file.read(value, 4) == 4) {
                gamma = qFromBigEndian<quint32>(value) / 100000.0;
            }
            break;
        }
        if (type == "sRGB") {
            gamma = 1 / 2.2;
        }
        at += 12 + qint64{length};  // length, type, data, CRC
    }
    file.seek(start);
    return gamma;
}

// Re-encodes the colour channels from the file's gamma to the one asked for; alpha stays linear.
void applyGamma(QImage& image, double exponent) {
    std::array<uchar, 256> table{};
    for (int v = 0; v < 256; ++v) {
        table[size_t(v)] = static_cast<uchar>(std::lround(255.0 * std::pow(v / 255.0, exponent)));
    }
    for (int y = 0; y < image.height(); ++y) {
        auto* pixel = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = pixel[x];
            pixel[x] = qRgba(table[size_t(qRed(p))], table[size_t(qGreen(p))],
                             table[size_t(qBlue(p))], qAlpha(p));
        }
    }
}

}  // namespace

ReadResult PngReader::openWithMask(const QString& path, double gamma) {
    reader::OpenFile in;
    reader::open(path, in);
    if (!in.isOpen()) {
        return reader::failure(in.reason);
    }
    if (reader::sniff(in.head) != reader::Signature::Png) {
        return reader::failure(QStringLiteral("the file is not a PNG file"));
    }
    // Qt 6's reader no longer takes a gamma and never corrects; the correction is the one Qt 5's
    // setGamma() asked libpng for: stored values raised to gamma / declared gamma.
    const double fileGamma = gamma > 0.0 ? declaredGamma(in.file) : 0.0;
    QImageReader qt(&in.file, "png");
    qt.setAutoDetectImageFormat(false);
    ReadResult result = reader::decodeWithQt(qt, in, reader::Signature::Png);
    if (result.picture && fileGamma > 0.0 && std::abs(gamma / fileGamma - 1.0) > 1e-6) {
        applyGamma(result.picture->image(), gamma / fileGamma);
    }
    return result;
}
