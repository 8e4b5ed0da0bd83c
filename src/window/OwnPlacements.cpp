/*
 * Keeps a row's own placement in the row as a list of three strings under a free item role, and
 * store keeps the marker on the row's text in step with that data. rowChanged and setOwn move the
 * common placement between the controls and common_. It is saved on the first switch to a row
 * placed on its own, and it is handed back, then dropped, when an ordinary row takes the controls
 * again. edited writes changes to the controls only into a shown row that is placed on its own.
 * rowsRemoved hands back whatever common_ holds once the persistent index of the shown row has
 * gone invalid.
 */
#include "OwnPlacements.h"

#include <QStringList>
#include <QTreeWidget>
#include <utility>

#include "ImageList.h"

namespace {

// Beside the file and its path, which the image list keeps in the row.
constexpr int kPlacementRole = ImageList::kFreeRole;

}  // namespace

QTreeWidgetItem* OwnPlacements::item(int row) const {
    return row >= 0 ? list_->topLevelItem(row) : nullptr;
}

std::optional<WatermarkPlacement> OwnPlacements::of(int row) const {
    const QTreeWidgetItem* it = item(row);
    if (it == nullptr) {
        return std::nullopt;
    }
    const QStringList fields = it->data(0, kPlacementRole).toStringList();
    // A row that never got the role gives an invalid variant, which becomes an empty list here, so
    // the row counts as ordinary. Any list without exactly three fields counts as ordinary too.
    if (fields.size() != 3) {
        return std::nullopt;
    }
    return WatermarkPlacement{fields[0], fields[1], fields[2]};
}

void OwnPlacements::store(QTreeWidgetItem* it, const std::optional<WatermarkPlacement>& placement) {
    const QString marker = QString::fromLatin1(kMarker);
    QString text = it->text(0);
    const bool marked = it->data(0, kPlacementRole).isValid();
    // The marker is chopped only from a row that held a placement, so a file name that itself ends
    // in " *" keeps its ending.
    if (marked && text.endsWith(marker)) {
        text.chop(marker.size());
    }
    if (placement) {
        it->setData(0, kPlacementRole,
                    QStringList{placement->anchor, placement->offsetX, placement->offsetY});
        it->setText(0, text + marker);
    } else {
        it->setData(0, kPlacementRole, QVariant());
        it->setText(0, text);
    }
}

void OwnPlacements::show(int row) {
    shown_ = QPersistentModelIndex(list_->indexFromItem(item(row)));
}

std::optional<WatermarkPlacement> OwnPlacements::rowChanged(int row,
                                                            const WatermarkPlacement& controls) {
    if (row < 0) {
        // Nothing newly shown: the controls keep whatever they hold.
        return std::nullopt;
    }
    show(row);
    if (std::optional<WatermarkPlacement> own = of(row)) {
        // common_ is set only while it is empty. Moving from one row placed on its own to another
        // must keep the common placement saved before, not the first row's own placement that the
        // controls hold now.
        if (!common_) {
            common_ = controls;
        }
        return own;
    }
    if (common_) {
        std::optional<WatermarkPlacement> back = common_;
        common_.reset();
        return back;
    }
    return std::nullopt;
}

std::optional<WatermarkPlacement> OwnPlacements::setOwn(int row, bool own,
                                                        const WatermarkPlacement& controls) {
    QTreeWidgetItem* it = item(row);
    // Asking for the state the row already has changes nothing. This also keeps a repeated call
    // from overwriting common_ or the stored placement.
    if (it == nullptr || own == of(row).has_value()) {
        return std::nullopt;
    }
    show(row);
    if (own) {
        if (!common_) {
            common_ = controls;
        }
        store(it, controls);
        return std::nullopt;
    }
    store(it, std::nullopt);
    std::optional<WatermarkPlacement> back = common_;
    common_.reset();
    return back;
}

void OwnPlacements::edited(const WatermarkPlacement& controls) {
    if (!shown_.isValid()) {
        return;
    }
    const int row = shown_.row();
    const std::optional<WatermarkPlacement> own = of(row);
    // Comparing first keeps unchanged controls from rewriting the row's data and text.
    if (own && *own != controls) {
        store(item(row), controls);
    }
}

std::optional<WatermarkPlacement> OwnPlacements::rowsRemoved() {
    // While the shown row is still listed, the controls still belong to it and stay as they are.
    if (shown_.isValid()) {
        return std::nullopt;
    }
    return std::exchange(common_, std::nullopt);
}
