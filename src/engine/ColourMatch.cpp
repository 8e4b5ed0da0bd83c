/*
 * Converts colours and watermark images into a photo's ICC colour space with Little CMS. The local
 * Transform class opens both profiles and builds one conversion, and closes all of it when it goes
 * out of scope. The static fromSrgb and convert build a fresh Transform on each call. A
 * ColourMatch object remembers the picture's and the watermark's profiles and caches the last
 * converted colour and watermark image. The picture profile should be set before colour() or
 * watermark() is called, and changing a profile throws away whatever cache depends on it.
 */
#include "ColourMatch.h"

#include <QSysInfo>

#include <lcms2.h>

#include "SourceMetadata.h"

namespace {

// The profile handles of one conversion, closed together.
class Transform {
  public:
    // An empty profile stands for sRGB. The conversion is built only when both profiles open and
    // both are RGB; otherwise operator bool is false and callers hand back their input unchanged.
    Transform(const QByteArray& from, const QByteArray& to, cmsUInt32Number format) {
        source_ = from.isEmpty() ? cmsCreate_sRGBProfile()
                                 : cmsOpenProfileFromMem(from.constData(),
                                                         static_cast<cmsUInt32Number>(from.size()));
        target_ = to.isEmpty() ? cmsCreate_sRGBProfile()
                               : cmsOpenProfileFromMem(to.constData(),
                                                       static_cast<cmsUInt32Number>(to.size()));
        if (source_ && target_ && cmsGetColorSpace(source_) == cmsSigRgbData &&
            cmsGetColorSpace(target_) == cmsSigRgbData) {
            // Relative colorimetric keeps every colour both spaces share exactly where it is,
            // which is what "looks the same" means for a watermark.
            transform_ = cmsCreateTransform(source_, format, target_, format,
                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_COPY_ALPHA);
        }
    }
    // Each handle is released only if it was made, since a failed open or a refused transform
    // leaves it null.
    ~Transform() {
        if (transform_) {
            cmsDeleteTransform(transform_);
        }
        if (source_) {
            cmsCloseProfile(source_);
        }
        if (target_) {
            cmsCloseProfile(target_);
        }
    }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    explicit operator bool() const { return transform_ != nullptr; }
    // Callers must check operator bool first, because this passes the transform handle to Little
    // CMS unchecked.
    void run(const void* in, void* out, cmsUInt32Number pixels) const {
        cmsDoTransform(transform_, in, out, pixels);
    }

  private:
    cmsHPROFILE source_ = nullptr;
    cmsHPROFILE target_ = nullptr;
    cmsHTRANSFORM transform_ = nullptr;
};

// A QImage's 32-bit pixel as the bytes lie in memory.
const cmsUInt32Number kPixelFormat =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TYPE_BGRA_8 : TYPE_ARGB_8;

}  // namespace

QRgb ColourMatch::fromSrgb(QRgb colour, const QByteArray& profile) {
    if (profile.isEmpty()) {
        return colour;
    }
    // An empty source array means sRGB, so this converts from sRGB into the picture's profile. A
    // QRgb has the same byte layout as one ARGB32 pixel, so it is converted as a single pixel.
    const Transform transform({}, profile, kPixelFormat);
    if (!transform) {
        return colour;
    }
    QRgb converted = colour;
    transform.run(&colour, &converted, 1);
    return converted;
}

QImage ColourMatch::convert(const QImage& argb32, const QByteArray& from, const QByteArray& to) {
    // Equal profiles, including two empty ones, mean the pixels already mean the same colours.
    if (from == to || argb32.isNull()) {
        return argb32;
    }
    const Transform transform(from, to, kPixelFormat);
    if (!transform) {
        return argb32;
    }
    QImage out(argb32.size(), QImage::Format_ARGB32);
    const QImage in = argb32.convertToFormat(QImage::Format_ARGB32);
    // If the image cannot be allocated or converted, the original is returned rather than a null
    // image.
    if (out.isNull() || in.isNull()) {
        return argb32;
    }
    const auto width = static_cast<cmsUInt32Number>(in.width());
    for (int y = 0; y < in.height(); ++y) {
        transform.run(in.constScanLine(y), out.scanLine(y), width);
    }
    return out;
}

void ColourMatch::setPictureFile(const QString& path) {
    setPictureProfile(SourceMetadata::read(path)->iccProfile());
}

void ColourMatch::setPictureProfile(const QByteArray& profile) {
    // A repeat of the same profile keeps both caches. A new one invalidates the cached colour and
    // the converted watermark, since both depend on it.
    if (profile == pictureProfile_) {
        return;
    }
    pictureProfile_ = profile;
    haveColour_ = false;
    converted_.reset();
}

void ColourMatch::setWatermarkFile(const QString& path) {
    setWatermarkProfile(SourceMetadata::read(path)->iccProfile());
}

void ColourMatch::setWatermarkProfile(const QByteArray& profile) {
    // Only the watermark cache depends on this profile; the cached text colour comes from the
    // picture's profile alone.
    if (profile != watermarkProfile_) {
        watermarkProfile_ = profile;
        converted_.reset();
    }
}

QRgb ColourMatch::colour(QRgb srgb) const {
    if (!haveColour_ || srgb != lastSrgb_) {
        lastSrgb_ = srgb;
        lastColour_ = fromSrgb(srgb, pictureProfile_);
        haveColour_ = true;
    }
    return lastColour_;
}

std::shared_ptr<const Picture> ColourMatch::watermark(const std::shared_ptr<const Picture>& file) {
    if (!file || pictureProfile_ == watermarkProfile_) {
        return file;
    }
    // The copy is keyed by the source image's cache key, so handing in a different watermark image
    // rebuilds it even when the profiles are unchanged.
    if (!converted_ || convertedFrom_ != file->image().cacheKey()) {
        convertedFrom_ = file->image().cacheKey();
        converted_ =
            std::make_shared<Picture>(convert(file->image(), watermarkProfile_, pictureProfile_));
    }
    return converted_;
}
