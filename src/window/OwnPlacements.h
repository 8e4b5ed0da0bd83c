#pragma once

#include <QPersistentModelIndex>
#include <optional>

#include "WatermarkPlacement.h"

class QTreeWidget;
class QTreeWidgetItem;

// Pictures of the image list placed on their own ("Own Placement for This Picture").
//
// Such a row keeps its own anchor and offsets in the row itself, so it goes with the row when the
// row goes, and its text is marked with a trailing " *". Every other row uses the common placement,
// which lives in the controls while an ordinary row is shown and is kept here while a row with
// its own placement is shown instead. The class tells the window what the placement controls must
// show; the window puts it there.
//
// The row shown is the one whose placement the controls were last given. It is followed by
// itself, not by its index or the selection: it stays shown while rows before it go and while no
// row is selected (its picture stays in the preview), and stops being shown when it leaves the
// list.
class OwnPlacements {
  public:
    explicit OwnPlacements(QTreeWidget* list) : list_(list) {}

    // The row's own placement; nothing for an ordinary row (or no row).
    std::optional<WatermarkPlacement> of(int row) const;

    // Another row is shown; `controls` is what the controls hold now. Gives the placement the
    // controls must show for the new row, or nothing when they stay as they are.
    std::optional<WatermarkPlacement> rowChanged(int row, const WatermarkPlacement& controls);

    // The row gets its own placement, starting from what the controls show, or goes back to the
    // common one. Gives what the controls must show then, or nothing when they stay.
    std::optional<WatermarkPlacement> setOwn(int row, bool own, const WatermarkPlacement& controls);

    // The controls changed: the row shown, if placed on its own, keeps the change.
    void edited(const WatermarkPlacement& controls);

    // Rows left the list. Gives the common placement when the row shown was placed on its own and
    // went with them: the controls must take it back, or what they show would reach no row while
    // the common placement kept here, not what they show, went to the next row and the batch.
    std::optional<WatermarkPlacement> rowsRemoved();

    // The placement ordinary rows use, given what the controls show now.
    WatermarkPlacement common(const WatermarkPlacement& controls) const {
        return common_.value_or(controls);
    }

    // The marker appended to the text of a row placed on its own.
    static constexpr const char* kMarker = " *";

  private:
    QTreeWidgetItem* item(int row) const;
    void store(QTreeWidgetItem* item, const std::optional<WatermarkPlacement>& placement);
    void show(int row);

    QTreeWidget* list_;
    // Invalid when no row is shown; the model invalidates it when the row goes.
    QPersistentModelIndex shown_;
    // The common placement, while a row with its own placement has the controls.
    std::optional<WatermarkPlacement> common_;
};
