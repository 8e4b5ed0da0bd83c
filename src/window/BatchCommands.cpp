#include "BatchCommands.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "BatchDialog.h"
#include "BatchSession.h"
#include "ColourMatch.h"
#include "DesignCommands.h"
#include "DialogService.h"
#include "ImageList.h"
#include "MenuBar1.h"
#include "MenuItem.h"
#include "OwnPlacements.h"
#include "Picture.h"
#include "WatermarkScaling.h"
#include "wndInkbloom.h"

BatchCommands::BatchCommands(wndInkbloom& window, const DesignCommands& designs,
                             const ColourMatch& colours)
    : QObject(&window),
      window_(window),
      designs_(designs),
      colours_(colours),
      placements_(std::make_unique<OwnPlacements>(window.lstFiles)),
      batch_(new BatchSession(&window)) {
    // The menu bar outlives windows: a new window starts with both items off.
    window.WatermarkScaleToPicture()->setChecked(false);
    window.WatermarkOwnPlacement()->setChecked(false);
    connect(window.FileWatermarkAll(), &QAction::triggered, this, &BatchCommands::watermarkAll);
    // Toggled, not triggered: a design or a script that ticks the item is followed too.
    connect(window.WatermarkScaleToPicture(), &QAction::toggled, this,
            &BatchCommands::scaleToPictureToggled);
    connect(window.WatermarkOwnPlacement(), &QAction::triggered, this,
            &BatchCommands::ownPlacementTriggered);
    connect(window.MenuBar, &MenuBar::menusUpdating, this, &BatchCommands::enableMenus);
    // The items, and the placement controls when the row they show goes, follow the list at
    // once, not only when a menu opens, since their shortcuts work with no menu open. The list
    // keeps its own signals quiet while rows go or a row is selected without loading it, but its
    // model and selection model still tell; clearing the list resets the model rather than
    // removing rows.
    QAbstractItemModel* model = window.lstFiles->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &BatchCommands::enableMenus);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &BatchCommands::rowsRemoved);
    connect(model, &QAbstractItemModel::modelReset, this, &BatchCommands::rowsRemoved);
    connect(window.lstFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BatchCommands::enableMenus);
    connect(batch_, &BatchSession::finished, this, &BatchCommands::enableMenus);
    enableMenus();
}

BatchCommands::~BatchCommands() = default;

double BatchCommands::watermarkScale() const {
    const std::shared_ptr<Picture>& orig = window_.orig;
    return scaleToPicture_ && orig ? WatermarkScaling::factor(orig->Width(), orig->Height()) : 1.0;
}

void BatchCommands::placementEdited() {
    placements_->edited(WatermarkPlacement::of(window_.currentSettings()));
}

void BatchCommands::rowSelected(int row) {
    showPlacement(placements_->rowChanged(row, WatermarkPlacement::of(window_.currentSettings())));
}

void BatchCommands::enableMenus() {
    QTreeWidget* list = window_.lstFiles;
    window_.FileWatermarkAll()->setEnabled(list->topLevelItemCount() > 0 && !batch_->running());
    window_.WatermarkScaleToPicture()->setEnabled(true);
    const int row = ImageList(list).ListIndex();
    window_.WatermarkOwnPlacement()->setEnabled(row >= 0);
    window_.WatermarkOwnPlacement()->setChecked(placements_->of(row).has_value());
}

void BatchCommands::rowsRemoved() {
    // Quietly: taking the row shown off the list takes its picture out of the preview, so
    // nothing is left to compose.
    showPlacement(placements_->rowsRemoved());
    enableMenus();
}

void BatchCommands::scaleToPictureToggled() {
    scaleToPicture_ = window_.WatermarkScaleToPicture()->isChecked();
    window_.createWatermark();
}

void BatchCommands::ownPlacementTriggered() {
    const int row = ImageList(window_.lstFiles).ListIndex();
    showPlacement(placements_->setOwn(row, window_.WatermarkOwnPlacement()->isChecked(),
                                      WatermarkPlacement::of(window_.currentSettings())));
    window_.createWatermark();
    enableMenus();
}

void BatchCommands::showPlacement(const std::optional<WatermarkPlacement>& placement) {
    if (!placement) {
        return;
    }
    wndInkbloom& w = window_;
    // Quietly: choosing an anchor would reset the offsets, and whoever called recomposes once.
    const QSignalBlocker anchor(w.popLocation);
    const QSignalBlocker dx(w.locDX);
    const QSignalBlocker dy(w.locDY);
    w.popLocation->setCurrentIndex(w.popLocation->findText(placement->anchor));
    w.locDX->setText(placement->offsetX);
    w.locDY->setText(placement->offsetY);
}

void BatchCommands::watermarkAll() {
    wndInkbloom& w = window_;
    ImageList list(w.lstFiles);
    if (list.LastIndex() < 0 || batch_->running()) {
        return;
    }
    BatchDialog dialog(list.CellTag(0)->path(), w.popFileFormat->currentIndex(), designs_.current(),
                       &w);
    if (!DialogService::current().runDialog(dialog)) {
        return;
    }
    // The design as it is now; nothing changed later reaches the run.
    BatchJob job;
    dialog.applyTo(job);
    const WatermarkSettings settings = w.currentSettings();
    job.settings = placements_->common(WatermarkPlacement::of(settings)).appliedTo(settings);
    if (w.watermarkFile) {
        job.watermarkPicture = std::make_shared<const Picture>(w.watermarkFile->image());
        job.watermarkProfile = colours_.watermarkProfile();
    }
    job.scaleToPicture = scaleToPicture_;
    for (int row = 0; row <= list.LastIndex(); ++row) {
        job.sources.push_back({list.CellTag(row)->path(), placements_->of(row)});
    }
    batch_->start(std::move(job));
    enableMenus();
}
