#pragma once

#include <QObject>
#include <memory>
#include <optional>

#include "WatermarkPlacement.h"

class BatchSession;
class ColourMatch;
class DesignCommands;
class OwnPlacements;
class wndInkbloom;

// File > "Watermark All..." and the Watermark menu ("Scale to Picture", "Own Placement for This
// Picture"): the batch run over every listed file, and the two choices that decide how the design
// lands on each picture, in the preview as in the batch.
//
// The window composes the preview; it asks this class how large the design is drawn on its picture
// and which placement the controls show for the selected row, and tells it when the controls
// change.
class BatchCommands : public QObject {
    Q_OBJECT
  public:
    // Answers the three menu items for as long as it lives. `designs` gives the output options a
    // batch starts from and `colours` the watermark PNG's profile; both belong to the window.
    BatchCommands(wndInkbloom& window, const DesignCommands& designs, const ColourMatch& colours);
    ~BatchCommands() override;

    // How many picture pixels one pixel of the design stands for on the previewed picture: the
    // "Scale to Picture" factor, 1 when that is off.
    double watermarkScale() const;
    bool scaleToPicture() const { return scaleToPicture_; }

    // The placement controls changed: the row they show, if placed on its own, keeps it.
    void placementEdited();
    // `row` is now the one shown: the placement controls take its placement, quietly (the caller
    // composes once after).
    void rowSelected(int row);

    // The run under way or last ended.
    BatchSession& session() const { return *batch_; }

  private:
    void watermarkAll();
    void scaleToPictureToggled();
    void ownPlacementTriggered();
    void enableMenus();
    void rowsRemoved();
    void showPlacement(const std::optional<WatermarkPlacement>& placement);

    wndInkbloom& window_;
    const DesignCommands& designs_;
    const ColourMatch& colours_;
    std::unique_ptr<OwnPlacements> placements_;
    BatchSession* batch_ = nullptr;
    bool scaleToPicture_ = false;
};
