#include "WriterMagick.h"

#include <Magick++.h>

#include <QSysInfo>
#include <exception>
#include <list>

#include "ImageWriter.h"
#include "MagickRuntime.h"
#include "SafeFile.h"

namespace {

// The byte order of a 32-bit QImage pixel in memory, as ImageMagick names the channels. "P" skips
// the byte, which spares ImageMagick an alpha channel it would only have to write out as opaque.
const char* channelMap(bool withAlpha) {
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        return withAlpha ? "BGRA" : "BGRP";
    }
    return withAlpha ? "ARGB" : "PRGB";
}

Magick::Image toMagick(const QImage& image, bool withAlpha, const WriterMagick::Coder& coder) {
    // ImageMagick reads the pixels as one packed block; a QImage's rows may carry padding.
    QImage packed = image;
    if (packed.bytesPerLine() != static_cast<qsizetype>(packed.width()) * 4) {
        packed = image.copy();
    }
    Magick::Image magick(static_cast<size_t>(packed.width()), static_cast<size_t>(packed.height()),
                         channelMap(withAlpha), Magick::CharPixel, packed.constBits());
    magick.quiet(true);  // warnings must not turn into exceptions
    magick.depth(8);
    magick.matte(withAlpha);
    magick.compressType(coder.runLength ? Magick::RLECompression : Magick::NoCompression);
    if (!coder.withRenderingIntent) {
        magick.renderingIntent(Magick::UndefinedIntent);
    }
    if (!coder.iccProfile.isEmpty()) {
        magick.iccColorProfile(Magick::Blob(coder.iccProfile.constData(),
                                            static_cast<size_t>(coder.iccProfile.size())));
    }
    magick.magick(coder.magick);
    return magick;
}

// The colours matted onto white, the alpha kept.
QImage matteOntoWhite(const QImage& argb32) {
    QImage composite = ImageWriter::flattenOntoWhite(argb32).convertToFormat(QImage::Format_ARGB32);
    const int width = argb32.width();
    const int height = argb32.height();
    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(argb32.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(composite.scanLine(y));
        for (int x = 0; x < width; ++x) {
            dst[x] = (dst[x] & 0x00ffffffu) | (src[x] & 0xff000000u);
        }
    }
    return composite;
}

// ImageMagick's messages read "client: reason `detail' @ error/file.c/Function/line"; the
// reason is what a user can act on.
QString plainReason(const char* what) {
    QString message = QString::fromLocal8Bit(what);
    const qsizetype client = message.indexOf(QStringLiteral(": "));
    if (client > 0 && !message.left(client).contains(QChar(' '))) {
        message.remove(0, client + 2);
    }
    const qsizetype detail = message.indexOf(QStringLiteral(" `"));
    if (detail > 0) {
        message.truncate(detail);
    }
    return message;
}

}  // namespace

WriterMagick::Encoded WriterMagick::encode(const QImage& image, bool withAlpha, const Coder& coder,
                                           const QString& formatName) {
    if (image.isNull()) {
        return {
            {},
            QStringLiteral("Cannot encode the picture as %1: it has no pixels.").arg(formatName)};
    }
    MagickRuntime::initialize();
    Magick::Blob blob;
    try {
        if (coder.compositeOverWhite && withAlpha) {
            // ImageMagick takes the first image of a list as the composite, the rest as layers.
            std::list<Magick::Image> images;
            images.push_back(toMagick(matteOntoWhite(image), true, coder));
            images.push_back(toMagick(image, true, coder));
            Magick::writeImages(images.begin(), images.end(), &blob, true);
        } else {
            toMagick(image, withAlpha, coder).write(&blob);
        }
    } catch (const std::exception& e) {
        return {{},
                QStringLiteral("Cannot encode the picture as %1: %2")
                    .arg(formatName, plainReason(e.what()))};
    }
    if (blob.length() == 0) {
        return {{},
                QStringLiteral("Cannot encode the picture as %1: the encoder produced no data.")
                    .arg(formatName)};
    }
    return {
        QByteArray(static_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.length())),
        {}};
}

WriteResult WriterMagick::write(const QString& path, const QImage& image, bool withAlpha,
                                const Coder& coder, const QString& formatName) {
    const Encoded encoded = encode(image, withAlpha, coder, formatName);
    if (!encoded.error.isEmpty()) {
        return WriteResult::failure(encoded.error);
    }
    return SafeFile::saveBytes(path, encoded.bytes);
}
