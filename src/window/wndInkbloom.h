#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ColourMatch.h"
#include "ControlTable.h"
#include "FolderItem.h"
#include "Picture.h"
#include "Rect.h"
#include "WatermarkComposer.h"
#include "WatermarkScaling.h"
#include "WatermarkSettings.h"

class AnchorLayout;
class DesignCommands;
class FileAdding;
class BatchCommands;
class AppleMenuItem;
class BackgroundLoader;
class ListCommands;
struct LoadedPicture;
class PreviewStatus;
class MenuBar1;
class MenuItem;
class QuitMenuItem;
class Canvas;
class CheckBox;
class Graphics;
class PreviewView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTreeWidget;
class Rectangle;
class txtCaption;

// The program's one window. It owns all working state: the source picture being previewed, the
// composed picture, the watermark pictures, the previewed file and where the watermark lies.
class wndInkbloom : public QMainWindow {
    Q_OBJECT
  public:
    wndInkbloom();
    ~wndInkbloom() override;

    // The open main window, made (and shown) if there is none yet.
    static wndInkbloom* implicitInstance();

    static constexpr int kContentWidth = 863;
    static constexpr int kContentHeight = 505;
    static constexpr int kMinWidth = 860;
    static constexpr int kMinHeight = 300;

    // The shared menu bar, the same instance the application object holds.
    MenuBar1* MenuBar = nullptr;

    // Window properties, in declaration order.
    std::shared_ptr<Picture> orig;
    std::shared_ptr<Picture> marked;
    std::shared_ptr<Picture> watermark;
    std::shared_ptr<Picture> watermarkFile;
    std::shared_ptr<FolderItem> currentFile;
    std::unique_ptr<Rect> WatermarkBounds;
    std::int32_t OrigX = 0;
    std::int32_t OrigY = 0;
    // Where watermarkFile was read from, for saving the design.
    QString watermarkFilePath;
    // A PNG read from `path` becomes the watermark in use, as when it is picked with "File...".
    void useWatermarkFile(const QString& path, std::shared_ptr<Picture> picture);

    // The controls, found by name once they exist.
    QPushButton* btnAddFIle = nullptr;
    QPushButton* btnAddFolder = nullptr;
    QTreeWidget* lstFiles = nullptr;
    Canvas* cnvPreview = nullptr;
    QComboBox* popFont = nullptr;
    QSlider* slideFontSize = nullptr;
    QLabel* txtFontSize = nullptr;
    QLineEdit* edtWatermarkText = nullptr;
    QPushButton* btnPickMark = nullptr;
    QLabel* txtFilename = nullptr;
    QComboBox* popLocation = nullptr;
    QSlider* slideOpacity = nullptr;
    QLabel* txtOpacity = nullptr;
    Rectangle* rectColor = nullptr;
    CheckBox* chkUseWatermarkFile = nullptr;
    QPushButton* btnSaveAsJPEG = nullptr;
    QComboBox* popFileFormat = nullptr;
    QLineEdit* locDX = nullptr;
    QLineEdit* locDY = nullptr;
    // The caption array, by index.
    txtCaption* caption(int index) const;
    // Any control by name (and index, for the caption array), in creation order.
    QWidget* control(const char* name, int index = -1) const;
    const std::vector<QWidget*>& controlsInOrder() const { return controls_; }
    // The area below the menu bar that holds the controls.
    QWidget* content() const { return content_; }
    // How the preview canvas shows the picture: fitted or zoomed, and where it is scrolled to.
    PreviewView* view() const { return view_.get(); }

    // Event handlers.
    void btnAddFIle_Action();
    void btnAddFolder_Action();
    void lstFiles_Open();
    void lstFiles_Change();
    void cnvPreview_Paint(Graphics& g);
    bool cnvPreview_MouseDown(int x, int y);
    void cnvPreview_MouseDrag(int x, int y);
    void cnvPreview_MouseMove(int x, int y);
    void cnvPreview_MouseUp(int x, int y);
    void cnvPreview_Open();
    void popFont_Open();
    void popFont_Change();
    void slideFontSize_ValueChanged();
    void edtWatermarkText_Open();
    void edtWatermarkText_TextChange();
    void btnPickMark_Action();
    void popLocation_Open();
    void popLocation_Change();
    void slideOpacity_ValueChanged();
    bool rectColor_MouseDown(int x, int y);
    void rectColor_MouseUp(int x, int y);
    void chkUseWatermarkFile_Action();
    void btnSaveAsJPEG_Action();
    void popFileFormat_Open();
    void locDX_TextChange();
    void locDY_TextChange();

    // The menu items, looked up by name in the window's menu bar.
    MenuItem* EditMenu() const;
    MenuItem* EditSelectAll() const;
    MenuItem* UntitledMenu0() const;
    MenuItem* EditClear() const;
    MenuItem* EditPaste() const;
    MenuItem* EditCopy() const;
    MenuItem* EditCut() const;
    MenuItem* UntitledMenu1() const;
    MenuItem* EditUndo() const;
    MenuItem* FileMenu() const;
    AppleMenuItem* FileAboutInkbloom() const;
    QuitMenuItem* FileQuit() const;
    MenuItem* FileWatermarkAll() const;
    MenuItem* WatermarkScaleToPicture() const;
    MenuItem* WatermarkOwnPlacement() const;

    // Methods.
    void preview(const std::shared_ptr<FolderItem>& file);
    void createWatermark();
    void ValidateNumberField(QLineEdit* field);
    // The watermark as the settings controls describe it now.
    WatermarkSettings currentSettings() const;

    // What Add File and Add Folder do once a file or folder is chosen; dropping files and
    // folders on the list does the same for each.
    void addFile(const QString& path);
    void addFolder(const QString& path);

    // Files load in the background; what the canvas shows meanwhile, and the loader itself.
    PreviewStatus& previewStatus() const { return *status_; }
    BackgroundLoader& loader() const { return *loader_; }
    // Waits for the load under way and shows its outcome: for tests and benchmarks only.
    void finishLoading();
    // The Watermark menu and the batch: the scale and placements the preview is composed with.
    BatchCommands& batchCommands() const { return *batchCommands_; }

  private:
    void wireLoading();
    void releasePreview();
    // Writes the composed pixels a drag step left waiting.
    void completeComposition();
    void loadFinished(const std::shared_ptr<FolderItem>& file, const LoadedPicture& loaded);
    void Layout();
    void CreateControls();
    QWidget* buildControl(const controls::Control& row);
    void applySettings(const controls::Control& row, QWidget* widget);
    void wire(const controls::Control& row, QWidget* widget);
    void findControls();
    MenuItem* menuItem(const char* name) const;

    QWidget* content_ = nullptr;
    AnchorLayout* layout_ = nullptr;
    std::vector<QWidget*> controls_;
    std::vector<controls::Plain> openHandlers_;
    WatermarkComposer composer_;
    // Colour management: watermark colours converted into the current picture's profile.
    ColourMatch colourMatch_;
    std::unique_ptr<PreviewView> view_;
    std::unique_ptr<BackgroundLoader> loader_;
    PreviewStatus* status_ = nullptr;
    ListCommands* listCommands_ = nullptr;
    std::unique_ptr<FileAdding> adding_;
    ScaledWatermarkCache scaledWatermark_;
    DesignCommands* designs_ = nullptr;
    BatchCommands* batchCommands_ = nullptr;
    // While above zero, createWatermark does nothing: a drag step sets both offsets, then composes.
    int compositionHold_ = 0;
    // Set during a drag step: the composition's pixels wait, but for what is on screen.
    bool composeLater_ = false;
};
