#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <memory>

// What a photo's file says besides its pixels: its EXIF, IPTC and XMP tags and its colour
// profile, read once from the source so that a saved copy can carry them on.
//
// The saved picture differs from the source in known ways, and the tags are made to agree: the
// pixels are upright (Orientation 1), the pixel dimensions are the saved picture's, and the EXIF
// thumbnail and preview images go, since they would show the photo without its watermark.
//
// Only an RGB colour profile is kept: the pictures are RGB, and a CMYK or grey profile would
// describe pixels the saved file does not have.
class SourceMetadata {
  public:
    // What of the source goes into a saved file. The colour profile always does where the format
    // can hold one: without it the pixels would be taken for sRGB and shown wrongly.
    struct Choice {
        bool keepTags = true;
        bool removeLocation = false;  // GPS tags only; the rest stay
    };

    SourceMetadata();

    // Everything of the file at `path` that a saved copy keeps. A file without metadata, or one
    // that cannot be read, gives an empty result whose problem() says why when there is a reason.
    static std::shared_ptr<const SourceMetadata> read(const QString& path);

    bool hasTags() const;
    // The embedded RGB colour profile, byte for byte; empty when there is none.
    QByteArray iccProfile() const;
    // The print resolution the EXIF tags give, in dots per inch; 0 x 0 when they give none.
    QSizeF dotsPerInch() const;
    // Why the source's metadata could not be read; empty when it was (or when there was none).
    QString problem() const { return problem_; }

    // Writes the chosen tags into a complete JPEG, PNG or PSD file held in memory, for a picture
    // of width x height pixels; the colour profile is the encoders' business. Returns the reason
    // when the file could not be changed; `file` is then as it was.
    QString embedInto(QByteArray& file, int width, int height, const Choice& choice) const;

  private:
    struct Data;
    std::shared_ptr<const Data> data_;
    QString problem_;
};
