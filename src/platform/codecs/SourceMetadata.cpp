/*
 * Reads a source file's EXIF, IPTC and XMP tags and its RGB colour profile with Exiv2 into a
 * shared Data block, and later writes those tags into an encoded file held in memory. read() fills
 * a fresh Data and puts it in place only when every step succeeded, so a file that cannot be read
 * leaves the empty Data the constructor made, plus a problem text. embedInto() works on copies of
 * the stored tags: it strips thumbnails, previews and, on request, location, and brings
 * orientation and pixel size in line with the saved picture. It then rewrites the buffer through
 * Exiv2's own io. Both entry points run the one-time Exiv2 setup first.
 */
#include "SourceMetadata.h"

#include <QFile>
#include <exception>
#include <mutex>
#include <string>

#include <exiv2/exiv2.hpp>

// Filled once by read() and afterwards only read, through a pointer to const.
struct SourceMetadata::Data {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    QByteArray icc;
};

namespace {

// The XMP toolkit must be set up once before any thread parses XMP; Exiv2's warnings about odd
// but readable files would only clutter the program's error output.
void initializeExiv2() {
    // call_once runs the setup exactly once even when several threads read files at the same
    // moment.
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize();
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    });
}

QString reasonOf(const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
}

// An ICC profile's header names the colour space of the pixels it describes at byte 16.
bool isRgbProfile(const QByteArray& icc) {
    // A profile shorter than the 128-byte header cannot be checked and is dropped, as is any
    // non-RGB one.
    return icc.size() >= 128 && icc.mid(16, 4) == "RGB ";
}

bool startsWith(const std::string& s, const char* prefix) {
    // rfind starting at position 0 can only match at the start, so "SubThumb1" passes for the
    // prefix "SubThumb" while "ASubThumb" does not.
    return s.rfind(prefix, 0) == 0;
}

bool contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// EXIF thumbnails live in IFD1 ("Thumbnail"); previews in further IFDs and in maker notes, under
// names with Preview or Thumbnail in them.
bool isEmbeddedImage(const Exiv2::Exifdatum& tag) {
    const std::string group = tag.groupName();
    const std::string name = tag.tagName();
    return group == "Thumbnail" || startsWith(group, "SubThumb") || startsWith(group, "SubImage") ||
           group == "Image2" || group == "Image3" || contains(group, "Preview") ||
           contains(group, "Thumb") || contains(name, "Thumbnail") ||
           contains(name, "PreviewImage") || tag.key() == "Exif.Image.SubIFDs";
}

bool isLocation(const Exiv2::Exifdatum& tag) {
    return tag.groupName() == "GPSInfo" || tag.key() == "Exif.Image.GPSTag";
}

template <typename Container, typename Predicate>
void eraseIf(Container& tags, Predicate drop) {
    for (auto it = tags.begin(); it != tags.end();) {
        // erase returns the iterator after the removed tag, so the loop advances by itself only
        // when it keeps a tag; stepping past an erased one would skip its neighbour.
        it = drop(*it) ? tags.erase(it) : std::next(it);
    }
}

// Sets a tag that the source has to a new value; a tag it lacks stays absent.
template <typename Value>
void updateIfPresent(Exiv2::ExifData& exif, const char* key, Value value) {
    // Looked up first because writing through exif[key] would add a key the source never had.
    if (exif.findKey(Exiv2::ExifKey(key)) != exif.end()) {
        exif[key] = value;
    }
}

void updateIfPresent(Exiv2::XmpData& xmp, const char* key, const std::string& value) {
    if (xmp.findKey(Exiv2::XmpKey(key)) != xmp.end()) {
        xmp[key] = value;
    }
}

}  // namespace

SourceMetadata::SourceMetadata() : data_(std::make_shared<Data>()) {}

std::shared_ptr<const SourceMetadata> SourceMetadata::read(const QString& path) {
    initializeExiv2();
    // The result starts out with the constructor's empty Data, so a failure still returns an
    // object whose accessors work.
    auto result = std::make_shared<SourceMetadata>();
    auto data = std::make_shared<Data>();
    try {
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        data->exif = image->exifData();
        data->iptc = image->iptcData();
        data->xmp = image->xmpData();
        if (image->iccProfileDefined()) {
            const Exiv2::DataBuf* icc = image->iccProfile();
            QByteArray bytes(reinterpret_cast<const char*>(icc->pData_), icc->size_);
            if (isRgbProfile(bytes)) {
                data->icc = std::move(bytes);
            }
        }
    } catch (const std::exception& e) {
        // A format Exiv2 does not know has nothing it could carry over either.
        result->problem_ = reasonOf(e);
        return result;
    }
    // The filled Data replaces the empty one only here, after every read has succeeded.
    result->data_ = std::move(data);
    return result;
}

bool SourceMetadata::hasTags() const {
    return !data_->exif.empty() || !data_->iptc.empty() || !data_->xmp.empty();
}

QByteArray SourceMetadata::iccProfile() const {
    return data_->icc;
}

QSizeF SourceMetadata::dotsPerInch() const {
    const Exiv2::ExifData& exif = data_->exif;
    const auto x = exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
    const auto y = exif.findKey(Exiv2::ExifKey("Exif.Image.YResolution"));
    // A tag with no values (count 0) is treated like a missing one.
    if (x == exif.end() || y == exif.end() || x->count() == 0 || y->count() == 0) {
        return {};
    }
    const auto unit = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
    // TIFF's units: 2 inches (the default), 3 centimetres; 1 means no unit, only an aspect.
    const long unitCode = unit == exif.end() || unit->count() == 0 ? 2 : unit->toLong();
    const double perInch = unitCode == 3 ? 2.54 : 1.0;
    if (unitCode != 2 && unitCode != 3) {
        return {};
    }
    const QSizeF dpi(static_cast<double>(x->toFloat()) * perInch,
                     static_cast<double>(y->toFloat()) * perInch);
    // A zero or negative resolution also gives 0 x 0.
    return dpi.width() > 0 && dpi.height() > 0 ? dpi : QSizeF();
}

QString SourceMetadata::embedInto(QByteArray& file, int width, int height,
                                  const Choice& choice) const {
    // Without tags to keep, the file stays exactly as the encoder made it, and the empty reason
    // means success.
    const bool withTags = choice.keepTags && hasTags();
    if (!withTags) {
        return {};
    }
    initializeExiv2();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte*>(file.constData()), static_cast<long>(file.size()));
        image->readMetadata();
        {
            // Working copies: the shared Data stays whole for later saves made with other choices.
            Exiv2::ExifData exif = data_->exif;
            Exiv2::XmpData xmp = data_->xmp;
            // ExifThumb removes the IFD1 thumbnail; the eraseIf passes then catch previews stored
            // elsewhere.
            Exiv2::ExifThumb(exif).erase();
            eraseIf(exif, isEmbeddedImage);
            eraseIf(xmp, [](const Exiv2::Xmpdatum& tag) {
                return startsWith(tag.key(), "Xmp.xmp.Thumbnails");
            });
            if (choice.removeLocation) {
                eraseIf(exif, isLocation);
                eraseIf(xmp, [](const Exiv2::Xmpdatum& tag) {
                    return startsWith(tag.key(), "Xmp.exif.GPS");
                });
            }
            // The saved pixels are already upright, so an orientation other than 1 would make
            // viewers turn them a second time.
            updateIfPresent(exif, "Exif.Image.Orientation", uint16_t{1});
            updateIfPresent(exif, "Exif.Photo.PixelXDimension", static_cast<uint32_t>(width));
            updateIfPresent(exif, "Exif.Photo.PixelYDimension", static_cast<uint32_t>(height));
            updateIfPresent(xmp, "Xmp.tiff.Orientation", "1");
            updateIfPresent(xmp, "Xmp.exif.PixelXDimension", std::to_string(width));
            updateIfPresent(xmp, "Xmp.exif.PixelYDimension", std::to_string(height));
            image->setExifData(exif);
            image->setIptcData(data_->iptc);
            image->setXmpData(xmp);
        }
        // The rewritten file lives in the image's io and is read back from there in full.
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0) {
            return QStringLiteral("the file in memory could not be read back");
        }
        const long size = io.size();
        // Left uninitialised because the read overwrites every byte; a short read is refused
        // below.
        QByteArray written(static_cast<qsizetype>(size), Qt::Uninitialized);
        io.seek(0, Exiv2::BasicIo::beg);
        const long got = io.read(reinterpret_cast<Exiv2::byte*>(written.data()), size);
        io.close();
        if (got != size) {
            return QStringLiteral("the file in memory could not be read back");
        }
        // The file is replaced only after a complete read-back, so any earlier return or exception
        // leaves it unchanged.
        file = std::move(written);
    } catch (const std::exception& e) {
        return reasonOf(e);
    }
    return {};
}
