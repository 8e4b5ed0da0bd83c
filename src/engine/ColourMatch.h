#pragma once

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QString>
#include <memory>

#include "Picture.h"

// Makes the watermark look on a photo as it looks on screen.
//
// A saved picture keeps its source's colour profile, and its pixels are that profile's numbers.
// The colour picked for a text watermark is sRGB, as is a PNG watermark without a profile of its
// own; drawn as they are onto a wide-gamut photo (Display P3, Adobe RGB) they would come out
// duller. So they are converted into the picture's profile before they are composed. A picture
// without a profile is taken as sRGB, and then nothing changes.
class ColourMatch {
  public:
    // An sRGB colour (alpha kept) in the colour space of `profile`; unchanged when the profile is
    // empty, unreadable or not RGB.
    static QRgb fromSrgb(QRgb colour, const QByteArray& profile);

    // A Format_ARGB32 image from the colour space of `from` into that of `to` (either sRGB when
    // empty), alpha kept; the image itself when no conversion is needed or possible.
    static QImage convert(const QImage& argb32, const QByteArray& from, const QByteArray& to);

    // The picture now composed: its file's profile is read once here, for every composition of
    // that picture.
    void setPictureFile(const QString& path);
    void setPictureProfile(const QByteArray& profile);
    const QByteArray& pictureProfile() const { return pictureProfile_; }

    // The PNG watermark's own file, whose profile says what its pixels mean.
    void setWatermarkFile(const QString& path);
    void setWatermarkProfile(const QByteArray& profile);
    const QByteArray& watermarkProfile() const { return watermarkProfile_; }

    // The settings' sRGB colour, for the current picture.
    QRgb colour(QRgb srgb) const;

    // The PNG watermark, for the current picture: the picture given, or a converted copy kept
    // until the watermark or the picture's profile changes. Null for null.
    std::shared_ptr<const Picture> watermark(const std::shared_ptr<const Picture>& file);

  private:
    QByteArray pictureProfile_;
    QByteArray watermarkProfile_;
    // The last conversions, since a drag composes many times with the same inputs.
    mutable QRgb lastSrgb_ = 0;
    mutable QRgb lastColour_ = 0;
    mutable bool haveColour_ = false;
    std::shared_ptr<const Picture> converted_;
    qint64 convertedFrom_ = 0;  // the cache key of the watermark image converted_ was made from
};
