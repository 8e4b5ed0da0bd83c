#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include "Design.h"
#include "Picture.h"
#include "WriterResult.h"

// What opening a design file gave: the design, or no design and the reason in plain words, fit
// for a message after "could not be opened: ". A design can open with a warning: a font that is
// not installed is replaced by the family that draws in its place, and the warning says which.
struct DesignReadResult {
    std::optional<Design> design;
    // The design's PNG watermark, read while checking the file; null when it names none.
    std::shared_ptr<Picture> watermark;
    QString reason;
    QString warning;
};

// Design files: one JSON document with a format version. The watermark PNG's path is written
// relative to the design file when the PNG lies beside or below it, so a folder holding a design
// and its logo can be moved or shared as a whole.
class DesignFile {
  public:
    static constexpr int kVersion = 1;
    // Larger files are refused unread: a design is a few hundred bytes.
    static constexpr qint64 kMaxBytes = 1 << 20;

    // Reads, checks and completes a design: the PNG it names must read as a PNG, and its font
    // must be installed (or is replaced, with a warning). Needs a running QGuiApplication.
    static DesignReadResult read(const QString& path);

    // The JSON alone, without touching the file system or the fonts: relative PNG paths are
    // resolved against `folder`. Never throws, whatever the bytes.
    static DesignReadResult parse(const QByteArray& bytes, const QString& folder);

    // The document for a design saved in `folder`.
    static QByteArray toJson(const Design& design, const QString& folder);

    // Saves safely: an existing file is replaced only by a complete new one.
    static WriteResult write(const QString& path, const Design& design);
};
