#include "ImageReader.h"

#include <QImageReader>

#include "MagickReader.h"
#include "ReaderSupport.h"

ReadResult ImageReader::OpenAsPicture(const QString& path) {
    using reader::Signature;
    reader::OpenFile in;
    reader::open(path, in);
    if (!in.isOpen()) {
        return reader::failure(in.reason);
    }
    const Signature signature = reader::sniff(in.head);
    // Targa has no signature, so a file is taken for one only when nothing else claims it and
    // its header makes sense.
    const bool targa =
        signature == Signature::None && reader::plausibleTarga(in.head, in.file.size());

    // What ImageMagick reads, should Qt not: the format is fixed here, from the content.
    const char* const magickCoder = signature == Signature::Psd   ? "PSD"
                                    : signature == Signature::Sgi ? "SGI"
                                    : targa                       ? "TGA"
                                                                  : nullptr;

    if (signature == Signature::Jpeg) {
        if (std::optional<ReadResult> jpeg = reader::decodeJpeg(in)) {
            return std::move(*jpeg);
        }
    }
    QImageReader qt(&in.file);
    qt.setDecideFormatFromContent(true);
    const QByteArray qtFormat = qt.canRead() ? qt.format() : QByteArray();
    // Qt's weaker probes (ICO, for one) claim some Targa files and then fail on them; only its own
    // Targa reader gets a say on those.
    if (!qtFormat.isEmpty() && (!targa || qtFormat == "tga")) {
        ReadResult qtResult = reader::decodeWithQt(qt, in, signature);
        if (qtResult.picture && reader::changedSinceOpened(in)) {
            return reader::failure(reader::changedWhileRead());
        }
        if (qtResult.picture || magickCoder == nullptr) {
            return qtResult;
        }
    }
    if (magickCoder != nullptr) {
        ReadResult magickResult = reader::readWithMagick(in, magickCoder);
        if (magickResult.picture && reader::changedSinceOpened(in)) {
            return reader::failure(reader::changedWhileRead());
        }
        return magickResult;
    }
    return reader::failure(
        QStringLiteral("the file is not a picture in a format Inkbloom can open"));
}
