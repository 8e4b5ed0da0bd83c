#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "ExportSettings.h"
#include "Picture.h"
#include "WatermarkPlacement.h"
#include "WatermarkSettings.h"

// One file of a batch: the picture to watermark and, when it was placed on its own, its own
// anchor and offsets in place of the design's.
struct BatchSource {
    QString path;
    std::optional<WatermarkPlacement> placement;
};

// What a batch does when the name it would write already exists.
enum class ExistsChoice {
    AddNumber,  // write name-1.jpg, name-2.jpg, ... the first that is free
    Replace,    // replace the file (atomically, as every save does)
    Skip,       // leave it and report the picture as skipped
};

// Everything a batch needs, captured when it starts: later changes to the window's controls do
// not reach a batch that is running.
struct BatchJob {
    std::vector<BatchSource> sources;

    // The watermark's design, as one composition reads it.
    WatermarkSettings settings;
    // The PNG watermark, drawn when settings.useFile is on; may be null (the text is drawn then).
    std::shared_ptr<const Picture> watermarkPicture;
    // Font size, PNG size and offsets mean pixels on a picture whose shorter side is 1000 px.
    bool scaleToPicture = false;

    // The format and its options, exactly as a single save would use them, and the extension
    // (no dot) the written files get.
    ExportSettings exportSettings;
    QString extension = QStringLiteral("jpg");

    // Where the files go; made when the batch starts if it does not exist.
    QString outputFolder;
    // Added to each source's base name: "beach.jpg" with suffix "-wm" gives "beach-wm.<ext>".
    QString suffix;
    ExistsChoice existsChoice = ExistsChoice::AddNumber;
};
