/*
 * Builds and runs the watermarking window. Controls are made from the control table, placed by an
 * anchor layout and given their starting values, and only then wired to their handlers; after that
 * each Open handler runs once. A file chosen in the list, or one being added, loads in the
 * background. When it finishes, the original and marked pictures are kept and createWatermark
 * composes the watermark from the current settings onto the marked copy for the preview canvas.
 * The settings' change handlers recompose through createWatermark, and compositionHold_ and
 * composeLater_ let a watermark drag batch and defer that work; export writes the marked picture
 * through a graphics exporter.
 */
#include "wndInkbloom.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSlider>
#include <QTreeWidget>
#include <limits>

#include "AnchorLayout.h"
#include "AppleMenuItem.h"
#include "BackgroundLoader.h"
#include "BasicFunctions.h"
#include "BatchCommands.h"
#include "Canvas.h"
#include "CheckBox.h"
#include "DesignCommands.h"
#include "DialogService.h"
#include "ExportFormats.h"
#include "FileAdding.h"
#include "FileDropTarget.h"
#include "FileTypes1.h"
#include "Graphics.h"
#include "GraphicsExporter.h"
#include "ImageList.h"
#include "ListCommands.h"
#include "MenuBar1.h"
#include "MenuItem.h"
#include "PngReader.h"
#include "PreviewLoader.h"
#include "PreviewStatus.h"
#include "PreviewView.h"
#include "QuitMenuItem.h"
#include "Rectangle.h"
#include "txtCaption.h"

namespace {

// The location popup's rows, in the order popLocation_Open adds them; the first row is the one
// selected at opening.
const char* const kAnchors[] = {"Top Left", "Top",         "Top Right", "Left",        "Center",
                                "Right",    "Bottom Left", "Bottom",    "Bottom Right"};

// Appends the rows with no row selected. A Qt popup selects the first row added to it, and says
// so; filling quietly keeps the one change that counts, the selection the open handler makes.
void fillPopup(QComboBox* popup, const QStringList& rows) {
    const QSignalBlocker quiet(popup);
    popup->addItems(rows);
    // With -1 the popup shows no row until the caller picks one, and since the blocker is still in
    // force, clearing the selection raises nothing either.
    popup->setCurrentIndex(-1);
}

// The text a control is created with.
QString initialText(const char* name) {
    // The first table row with this name that carries a text wins; with no such row a null QString
    // comes back.
    for (const controls::Control& row : controls::table()) {
        if (qstrcmp(row.name, name) == 0 && row.text != nullptr) {
            return QString::fromUtf8(row.text);
        }
    }
    return {};
}

}  // namespace

// The order of steps matters: Layout makes the content widget and layout that CreateControls
// fills, findControls sets cnvPreview for the view, and the batch commands need the design
// commands. The Open handlers run last because a popup selection they make can reach
// createWatermark, which calls into batchCommands_.
wndInkbloom::wndInkbloom() {
    Layout();
    CreateControls();
    // cnvPreview is only known once CreateControls has run findControls, so the view cannot be
    // made earlier.
    view_ = std::make_unique<PreviewView>(cnvPreview);
    // While a dragged watermark's pixels wait, the view composes what it shows.
    view_->setPending(
        {[this] { return composer_.pending(); },
         [this](int y, int x0, int n, QRgb* out) { composer_.composedRow(*orig, y, x0, n, out); },
         [this](const QRect& area) {
             // With no picture loaded, as after releasePreview, there is nothing to complete and
             // the call does nothing.
             if (orig && marked) {
                 composer_.complete(*orig, *marked, area);
             }
         }});
    // MenuBar was set in Layout; the View menu's items are tied to this view from here on.
    view_->answerMenu(*MenuBar);
    wireLoading();
    // The batch commands hold the design commands and the colour matcher, so designs_ must exist
    // before them.
    designs_ = new DesignCommands(*this);
    batchCommands_ = new BatchCommands(*this, *designs_, colourMatch_);
    // wire collected the Open handlers in table order, and they run in that order; one that
    // selects a popup row raises currentIndexChanged, so a change handler wired to that popup runs
    // too.
    for (const controls::Plain handler : openHandlers_) {
        (this->*handler)();
    }
    show();
}

wndInkbloom::~wndInkbloom() {
    // The shared menu bar outlives the window and may update while its widgets are going, and
    // the list changes while it is destroyed: the batch commands that answer both go first.
    delete batchCommands_;
    // The list's model empties itself while the list is being destroyed, by then no longer a
    // list the commands could look at: they go first.
    delete listCommands_;
}

// The request number both loader signals carry is ignored here: interim reduced pictures go to the
// status overlay, and finished loads go to loadFinished.
void wndInkbloom::wireLoading() {
    status_ = new PreviewStatus(cnvPreview);
    loader_ = std::make_unique<BackgroundLoader>();
    connect(loader_.get(), &BackgroundLoader::interimReady, this,
            [this](quint64, const QImage& reduced) { status_->interim(reduced); });
    connect(loader_.get(), &BackgroundLoader::finished, this,
            [this](quint64, const std::shared_ptr<FolderItem>& file, const LoadedPicture& loaded) {
                loadFinished(file, loaded);
            });
    // FileAdding is given preview, to show a file it adds, and lstFiles_Change, to run the
    // selection handler.
    adding_ = std::make_unique<FileAdding>(
        lstFiles, [this](const std::shared_ptr<FolderItem>& file) { preview(file); },
        [this] { lstFiles_Change(); });
    // Before rows are removed or the list is cleared, the callback abandons the load under way,
    // stops adding, drops the files waiting to be added, releases the preview and sets the status
    // back to idle.
    listCommands_ =
        new ListCommands(lstFiles, menuItem("ListRemove"), menuItem("ListClear"), [this] {
            loader_->abandon();
            adding_->stop();
            adding_->dropWaiting();
            releasePreview();
            status_->idle();
        });
}

// Returns the first top-level wndInkbloom when one exists; otherwise it makes one, and only a
// window made here is set to be deleted on close.
wndInkbloom* wndInkbloom::implicitInstance() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<wndInkbloom*>(w)) {
            return window;
        }
    }
    auto* window = new wndInkbloom();
    // Closing the window destroys it and its state.
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

void wndInkbloom::Layout() {
    // The menu bar is shared, not owned, and is attached to this window's own QMenuBar.
    MenuBar = &MenuBar1::shared();
    MenuBar->attachTo(menuBar());
    setWindowTitle(QStringLiteral("Inkbloom > Watermark Your Images"));
    // A document window that can be resized and minimised but not zoomed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    // The anchor layout gets the design size and the minimum size; the content widget repeats the
    // minimum and caps its size at 32000 pixels each way.
    layout_ = new AnchorLayout(content_, QSize(kContentWidth, kContentHeight),
                               QSize(kMinWidth, kMinHeight));
    content_->setMinimumSize(kMinWidth, kMinHeight);
    content_->setMaximumSize(32000, 32000);
    setCentralWidget(content_);
    // The window is sized to hold the whole design-size content plus the menu bar's height, which
    // counts as 0 when there is no menu widget.
    const int menuHeight = menuWidget() != nullptr ? menuWidget()->sizeHint().height() : 0;
    resize(kContentWidth, kContentHeight + menuHeight);
}

void wndInkbloom::CreateControls() {
    // controls_ is filled in step with the table, so a widget sits at the same position as its
    // row, which is what control relies on.
    for (const controls::Control& row : controls::table()) {
        QWidget* widget = buildControl(row);
        controls_.push_back(widget);
        layout_->addWidget(widget, row.geometry, row.anchors);
        applySettings(row, widget);
        // Connected only now, so that setting the initial values raised no handler.
        wire(row, widget);
    }
    // findControls needs every widget to exist, so it can only run after the loop.
    findControls();
    // Files and folders dropped on the list are added as the two buttons add them.
    new FileDropTarget(lstFiles->viewport(), [this](const QStringList& paths) {
        for (const QString& path : paths) {
            // Each dropped path is tested on its own, so a single drop can mix files and folders.
            if (FolderItem(path).Directory()) {
                addFolder(path);
            } else {
                addFile(path);
            }
        }
    });
}

// Creates a row's widget by its kind, as a child of the content widget, and gives it the row's
// name as its object name.
QWidget* wndInkbloom::buildControl(const controls::Control& row) {
    using controls::Kind;
    QWidget* w = nullptr;
    switch (row.kind) {
        case Kind::PushButton:
            w = new QPushButton(content_);
            break;
        case Kind::Listbox:
            w = new QTreeWidget(content_);
            break;
        case Kind::Canvas:
            w = new Canvas(content_);
            break;
        case Kind::PopupMenu:
            w = new QComboBox(content_);
            break;
        case Kind::Slider:
            w = new QSlider(Qt::Horizontal, content_);
            break;
        case Kind::StaticText:
            w = new QLabel(content_);
            break;
        case Kind::Caption:
            w = new txtCaption(row.index, content_);
            break;
        case Kind::EditField:
            w = new QLineEdit(content_);
            break;
        case Kind::Rectangle:
            w = new Rectangle(content_);
            break;
        case Kind::CheckBox:
            w = new CheckBox(content_);
            break;
    }
    w->setObjectName(QString::fromLatin1(row.name));
    return w;
}

void wndInkbloom::applySettings(const controls::Control& row, QWidget* w) {
    w->setEnabled(row.enabled);
    const QString text = row.text != nullptr ? QString::fromUtf8(row.text) : QString();
    const QString name = QString::fromLatin1(row.name);
    // txtCaption derives from QLabel, so caption rows take the label branch, where their kind
    // gives them right alignment.
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        button->setText(text);
    } else if (auto* box = qobject_cast<CheckBox*>(w)) {
        box->setText(text);
        // Check boxes always start unchecked, whatever the table holds.
        box->setChecked(false);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
        label->setWordWrap(false);
        if (row.kind == controls::Kind::Caption) {
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        } else if (name == QLatin1String("txtFilename")) {
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        } else {
            label->setAlignment(Qt::AlignCenter);
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // The watermark text has no length limit, not even Qt's default one.
        if (name == QLatin1String("edtWatermarkText")) {
            // The limit is raised before setText, because QLineEdit cuts text to its maximum
            // length.
            edit->setMaxLength(std::numeric_limits<int>::max());
        }
        edit->setText(text);
        // Every other edit field, the offset fields among them, is right-aligned.
        if (name != QLatin1String("edtWatermarkText")) {
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    } else if (auto* slider = qobject_cast<QSlider*>(w)) {
        // Two kinds of slider: the font-size slider runs from 9 to 128 and starts at 12, every
        // other slider runs from 0 to 100 and starts at 39. valueChanged is not connected yet, so
        // setting these raises no handler.
        const bool fontSize = name == QLatin1String("slideFontSize");
        slider->setRange(fontSize ? 9 : 0, fontSize ? 128 : 100);
        slider->setValue(fontSize ? 12 : 39);
        slider->setSingleStep(1);
        slider->setPageStep(20);
        slider->setTracking(true);
    } else if (auto* list = qobject_cast<QTreeWidget*>(w)) {
        // A single stretched column with single selection, so at most one row is selected for the
        // preview, and no dragging within the list.
        list->setColumnCount(1);
        list->setHeaderHidden(false);
        list->setRootIsDecorated(false);
        list->setItemsExpandable(false);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setDragEnabled(false);
        list->setDragDropMode(QAbstractItemView::NoDragDrop);
        list->header()->setSectionsMovable(false);
        list->header()->setSectionResizeMode(QHeaderView::Stretch);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setAttribute(Qt::WA_MacShowFocusRect, false);
    } else if (auto* swatch = qobject_cast<Rectangle*>(w)) {
        // The colour swatch starts white.
        swatch->setFillColor(RGB(255, 255, 255));
    }
}

// Open handlers are only collected here, to be run by the constructor; every other handler is
// connected to the signal or callback that fits the widget's type.
void wndInkbloom::wire(const controls::Control& row, QWidget* w) {
    using controls::Event;
    for (const controls::Handler& h : row.handlers) {
        if (h.event == Event::Open) {
            // An Open handler must be a Plain method; std::get throws std::bad_variant_access
            // otherwise.
            openHandlers_.push_back(std::get<controls::Plain>(h.method));
            continue;
        }
        if (const auto* plain = std::get_if<controls::Plain>(&h.method)) {
            const controls::Plain method = *plain;
            const auto call = [this, method] { (this->*method)(); };
            // CheckBox is tested before QPushButton, so a check box is connected to its Action
            // signal even if it is also a push button.
            if (auto* box = qobject_cast<CheckBox*>(w)) {
                connect(box, &CheckBox::Action, this, call);
            } else if (auto* button = qobject_cast<QPushButton*>(w)) {
                connect(button, &QPushButton::clicked, this, call);
            } else if (auto* list = qobject_cast<QTreeWidget*>(w)) {
                connect(list, &QTreeWidget::itemSelectionChanged, this, call);
            } else if (auto* popup = qobject_cast<QComboBox*>(w)) {
                // currentIndexChanged is also raised for changes made in code, which is why
                // fillPopup blocks signals while it fills.
                connect(popup, &QComboBox::currentIndexChanged, this, call);
            } else if (auto* slider = qobject_cast<QSlider*>(w)) {
                connect(slider, &QSlider::valueChanged, this, call);
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                connect(edit, &QLineEdit::textChanged, this, call);
            }
        } else if (const auto* press = std::get_if<controls::Press>(&h.method)) {
            const controls::Press method = *press;
            // Press handlers report whether they took the press; cnvPreview_MouseDown returns
            // false when there is neither a watermark under the mouse nor anything to pan.
            const auto call = [this, method](int x, int y) { return (this->*method)(x, y); };
            if (auto* canvas = qobject_cast<Canvas*>(w)) {
                canvas->MouseDown = call;
            } else if (auto* swatch = qobject_cast<Rectangle*>(w)) {
                swatch->MouseDown = call;
            }
        } else if (const auto* point = std::get_if<controls::Point>(&h.method)) {
            const controls::Point method = *point;
            const auto call = [this, method](int x, int y) { (this->*method)(x, y); };
            if (auto* canvas = qobject_cast<Canvas*>(w)) {
                (h.event == Event::MouseDrag ? canvas->MouseDrag
                 : h.event == Event::MouseUp ? canvas->MouseUp
                                             : canvas->MouseMove) = call;
            } else if (auto* swatch = qobject_cast<Rectangle*>(w)) {
                swatch->MouseUp = call;
            }
        } else if (const auto* draw = std::get_if<controls::Draw>(&h.method)) {
            const controls::Draw method = *draw;
            if (auto* canvas = qobject_cast<Canvas*>(w)) {
                // A Draw handler is used only on a canvas, as its Paint callback.
                canvas->Paint = [this, method](Graphics& g) { (this->*method)(g); };
            }
        }
    }
}

// Searches the table by name and index and returns the widget at the matching row's position in
// controls_, or null when no row matches.
QWidget* wndInkbloom::control(const char* name, int index) const {
    const auto& rows = controls::table();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (qstrcmp(rows[i].name, name) == 0 && rows[i].index == index) {
            return controls_[i];
        }
    }
    return nullptr;
}

txtCaption* wndInkbloom::caption(int index) const {
    // The static_cast assumes that the txtCaption rows are of the Caption kind.
    return static_cast<txtCaption*>(control("txtCaption", index));
}

void wndInkbloom::findControls() {
    // Each static_cast relies on the row of that name having the kind that builds the matching
    // widget class.
    btnAddFIle = static_cast<QPushButton*>(control("btnAddFIle"));
    btnAddFolder = static_cast<QPushButton*>(control("btnAddFolder"));
    lstFiles = static_cast<QTreeWidget*>(control("lstFiles"));
    cnvPreview = static_cast<Canvas*>(control("cnvPreview"));
    popFont = static_cast<QComboBox*>(control("popFont"));
    slideFontSize = static_cast<QSlider*>(control("slideFontSize"));
    txtFontSize = static_cast<QLabel*>(control("txtFontSize"));
    edtWatermarkText = static_cast<QLineEdit*>(control("edtWatermarkText"));
    btnPickMark = static_cast<QPushButton*>(control("btnPickMark"));
    txtFilename = static_cast<QLabel*>(control("txtFilename"));
    popLocation = static_cast<QComboBox*>(control("popLocation"));
    slideOpacity = static_cast<QSlider*>(control("slideOpacity"));
    txtOpacity = static_cast<QLabel*>(control("txtOpacity"));
    rectColor = static_cast<Rectangle*>(control("rectColor"));
    chkUseWatermarkFile = static_cast<CheckBox*>(control("chkUseWatermarkFile"));
    btnSaveAsJPEG = static_cast<QPushButton*>(control("btnSaveAsJPEG"));
    popFileFormat = static_cast<QComboBox*>(control("popFileFormat"));
    locDX = static_cast<QLineEdit*>(control("locDX"));
    locDY = static_cast<QLineEdit*>(control("locDY"));
}

MenuItem* wndInkbloom::menuItem(const char* name) const {
    // Menu items are looked up by name in the shared menu bar each time they are asked for.
    return MenuBar->Child(QString::fromLatin1(name));
}

MenuItem* wndInkbloom::EditMenu() const {
    return menuItem("EditMenu");
}
MenuItem* wndInkbloom::EditSelectAll() const {
    return menuItem("EditSelectAll");
}
MenuItem* wndInkbloom::UntitledMenu0() const {
    return menuItem("UntitledMenu0");
}
MenuItem* wndInkbloom::EditClear() const {
    return menuItem("EditClear");
}
MenuItem* wndInkbloom::EditPaste() const {
    return menuItem("EditPaste");
}
MenuItem* wndInkbloom::EditCopy() const {
    return menuItem("EditCopy");
}
MenuItem* wndInkbloom::EditCut() const {
    return menuItem("EditCut");
}
MenuItem* wndInkbloom::UntitledMenu1() const {
    return menuItem("UntitledMenu1");
}
MenuItem* wndInkbloom::EditUndo() const {
    return menuItem("EditUndo");
}
MenuItem* wndInkbloom::FileMenu() const {
    return menuItem("FileMenu");
}
AppleMenuItem* wndInkbloom::FileAboutInkbloom() const {
    // qobject_cast gives null when the item of that name is not of the expected class.
    return qobject_cast<AppleMenuItem*>(menuItem("FileAboutInkbloom"));
}
QuitMenuItem* wndInkbloom::FileQuit() const {
    return qobject_cast<QuitMenuItem*>(menuItem("FileQuit"));
}
MenuItem* wndInkbloom::FileWatermarkAll() const {
    return menuItem("FileWatermarkAll");
}
MenuItem* wndInkbloom::WatermarkScaleToPicture() const {
    return menuItem("WatermarkScaleToPicture");
}
MenuItem* wndInkbloom::WatermarkOwnPlacement() const {
    return menuItem("WatermarkOwnPlacement");
}

// Reads the settings as the controls show them: the offsets stay text, and the anchor is the
// location popup's row text.
WatermarkSettings wndInkbloom::currentSettings() const {
    WatermarkSettings s;
    s.useFile = chkUseWatermarkFile->isChecked();
    s.text = edtWatermarkText->text();
    s.fontName = popFont->currentText();
    s.fontSize = slideFontSize->value();
    s.color = rectColor->FillColor();
    s.opacity = slideOpacity->value();
    s.anchor = popLocation->currentText();
    s.offsetX = locDX->text();
    s.offsetY = locDY->text();
    return s;
}

void wndInkbloom::createWatermark() {
    // placementEdited runs on every call, even when nothing is going to be composed.
    batchCommands_->placementEdited();
    // With no picture loaded, or while a drag holds composition, the call stops here and a later
    // call composes.
    if (!orig || compositionHold_ > 0) {
        return;
    }
    // Saving is possible only while a marked picture exists.
    btnSaveAsJPEG->setEnabled(marked != nullptr);
    if (!marked) {
        return;
    }
    // The same scale sizes the watermark file and the settings, and the drag handler divides mouse
    // movement by it.
    const double scale = batchCommands_->watermarkScale();
    // Colour management first, then the size: both keep their last result for the next drag step.
    const std::shared_ptr<const Picture> file =
        scaledWatermark_.get(colourMatch_.watermark(watermarkFile), scale);
    WatermarkSettings settings = WatermarkScaling::apply(currentSettings(), scale);
    // The watermark colour goes through colour management after the settings have been scaled.
    settings.color = colourMatch_.colour(settings.color);
    // During a drag composeLater_ is true and the composer receives shared ownership of the
    // watermark file; otherwise it is handed a plain pointer.
    const Composition result = composeLater_
                                   ? composer_.composeLater(*orig, *marked, file, settings)
                                   : composer_.compose(*orig, *marked, file.get(), settings);
    // A result without a watermark leaves the previous one in place.
    if (result.watermark) {
        watermark = result.watermark;
    }
    // cnvPreview_Open normally makes the bounds; they are made here when missing, before being
    // overwritten with the result.
    if (!WatermarkBounds) {
        WatermarkBounds = std::make_unique<Rect>(0, 0, 0, 0);
    }
    WatermarkBounds->Set(result.bounds.left, result.bounds.top, result.bounds.width,
                         result.bounds.height);
    // The backdrop is set again on every call, and only the area the composition changed is
    // refreshed.
    cnvPreview->setBackdrop(marked);
    cnvPreview->refresh(result.changed);
}

// ---- Image list ----

void wndInkbloom::btnAddFIle_Action() {
    // An empty path means the dialog was cancelled.
    const QString path = DialogService::current().getOpenFile(QString(), FileTypes1::SpecialAny());
    if (!path.isEmpty()) {
        addFile(path);
    }
}

void wndInkbloom::addFile(const QString& path) {
    adding_->add(path);
}

void wndInkbloom::btnAddFolder_Action() {
    const QString path = DialogService::current().selectFolder();
    if (!path.isEmpty()) {
        addFolder(path);
    }
}

void wndInkbloom::addFolder(const QString& path) {
    // A folder's qualifying files go straight into the list as rows, without going through
    // FileAdding.
    ImageList(lstFiles).addRows(ImageList::qualifyingFiles(FolderItem(path)));
}

void wndInkbloom::lstFiles_Open() {
    // Gives the list its single column header.
    lstFiles->setHeaderLabels({QStringLiteral("Files")});
}

void wndInkbloom::lstFiles_Change() {
    // A change of selection drops the files still waiting to be added; with no row selected
    // nothing further happens.
    adding_->dropWaiting();
    ImageList list(lstFiles);
    const int row = list.ListIndex();
    if (row < 0) {
        return;
    }
    batchCommands_->rowSelected(row);
    // A row without a file tag is selected but not previewed.
    if (std::shared_ptr<FolderItem> file = list.CellTag(row)) {
        preview(file);
    }
}

// ---- Preview loading ----

void wndInkbloom::releasePreview() {
    // With the backdrop cleared, cnvPreview_Paint draws the status overlay again instead of a
    // picture.
    cnvPreview->setBackdrop(nullptr);
    orig = nullptr;
    marked = nullptr;
    currentFile = nullptr;
    composer_.forget();
    // As at opening: no watermark to grab until a picture is composed again.
    if (WatermarkBounds) {
        // The bounds are zeroed rather than deleted, so the mouse handlers still find a rectangle.
        WatermarkBounds->Set(0, 0, 0, 0);
    }
    btnSaveAsJPEG->setEnabled(false);
}

void wndInkbloom::preview(const std::shared_ptr<FolderItem>& file) {
    // Whatever the outcome, the pictures of the previous file go. Letting go of them before the
    // new file is read keeps no more than one picture's worth of memory in use at once, and lets
    // a picture of the same size reuse their memory.
    releasePreview();
    adding_->stop();
    status_->loading(file->Name());
    // The load is given the canvas's size as it is at this moment.
    loader_->start(file, cnvPreview->size());
}

void wndInkbloom::finishLoading() {
    // Each delivered load may start the next file waiting to be added.
    do {
        // waitForIdle is repeated while loading stays true, since delivering one load can start
        // another through adding_->next in loadFinished.
        loader_->waitForIdle();
    } while (loader_->loading());
}

void wndInkbloom::loadFinished(const std::shared_ptr<FolderItem>& file,
                               const LoadedPicture& loaded) {
    // adding is true when FileAdding has this load in hand; it decides where a failure is reported
    // and whether the next file is started.
    const bool adding = adding_->finishing();
    // A load without an original picture failed: while adding, the reason goes to FileAdding;
    // otherwise the status overlay shows it with the file's name.
    if (!loaded.orig) {
        if (adding) {
            status_->idle();
            adding_->failed(*file, loaded.reason);
        } else {
            status_->failed(file->Name(), loaded.reason);
        }
        return;
    }
    if (adding) {
        // Shown without a selection change, so the controls leave a row placed on its own here.
        batchCommands_->rowSelected(adding_->listed(file));
    }
    ImageList list(lstFiles);
    // The file's list row records the picture's pixel size.
    list.setPixelSize(list.rowOf(file), loaded.orig->image().size());
    status_->idle();
    currentFile = file;
    colourMatch_.setPictureFile(file->path());  // colour management: the profile, read once
    orig = loaded.orig;
    marked = loaded.marked;
    // The composer adopts both pictures before createWatermark composes onto the marked one.
    composer_.adoptCopy(*orig, *marked);
    createWatermark();
    if (adding) {
        // The next waiting file starts only after this one has been composed and shown.
        adding_->next();
    }
}

// ---- Preview canvas ----

void wndInkbloom::cnvPreview_Open() {
    // The bounds stay zero until the first composition sets them.
    WatermarkBounds = std::make_unique<Rect>(0, 0, 0, 0);
}

void wndInkbloom::cnvPreview_Paint(Graphics& g) {
    // While a picture is on the canvas it is painted as the backdrop, so the status overlay is
    // drawn only when there is none.
    if (cnvPreview->Backdrop()) {
        return;
    }
    status_->paint(g);
}

// The mouse handlers work in picture pixels, whatever the zoom: OrigX and OrigY hold the picture
// point under the mouse, so the watermark stays under it while dragged.

bool wndInkbloom::cnvPreview_MouseDown(int x, int y) {
    // A press on the watermark, tested in picture pixels, stops any pan and records where the drag
    // starts.
    const QPoint at = view_->toPicture(QPoint(x, y));
    if (WatermarkBounds && WatermarkBounds->PointWithin(at.x(), at.y())) {
        view_->stopPanning();
        OrigX = at.x();
        OrigY = at.y();
        return true;
    }
    // Elsewhere a press pans a picture that does not fit the canvas.
    return view_->startPanning(QPoint(x, y));
}

void wndInkbloom::cnvPreview_MouseDrag(int x, int y) {
    // A pan begun in MouseDown carries on; otherwise the drag moves the watermark.
    if (view_->panning()) {
        view_->panTo(QPoint(x, y));
        return;
    }
    const QPoint at = view_->toPicture(QPoint(x, y));
    const double scale = batchCommands_->watermarkScale();
    {
        // The fields' own handlers still run, but the one composition comes after both: each
        // alone would compose a watermark moved along one axis only, at the cost of a whole step.
        const QScopedValueRollback hold(compositionHold_, compositionHold_ + 1);
        // Offsets are in unscaled watermark units: a move of 30 picture pixels at a watermark
        // scale of 1.5 adds 20 to the offset.
        locDX->setText(Str(Val(locDX->text()) + (at.x() - OrigX) / scale));
        locDY->setText(Str(Val(locDY->text()) + (at.y() - OrigY) / scale));
    }
    // The new point becomes the start of the next step, so each step adds only its own movement.
    OrigX = at.x();
    OrigY = at.y();
    // Only what shows is composed at each step; the rest when the mouse is let go.
    const QScopedValueRollback later(composeLater_, true);
    createWatermark();
}

void wndInkbloom::cnvPreview_MouseUp(int, int) {
    // Letting go of the mouse writes the pixels the drag left waiting.
    completeComposition();
}

void wndInkbloom::completeComposition() {
    // Without both pictures there is nothing to complete.
    if (orig && marked) {
        composer_.complete(*orig, *marked);
    }
}

void wndInkbloom::cnvPreview_MouseMove(int x, int y) {
    const QPoint at = view_->toPicture(QPoint(x, y));
    // The cursor changes only while the mouse is over the watermark's bounds in picture pixels.
    const bool over = WatermarkBounds && WatermarkBounds->PointWithin(at.x(), at.y());
    cnvPreview->setCursor(over ? Qt::SizeAllCursor : Qt::ArrowCursor);
}

// ---- Watermark settings ----

void wndInkbloom::popFont_Open() {
    // Every font family goes into the popup quietly, so no row is selected before the choice
    // below.
    const QStringList families = QFontDatabase::families();
    fillPopup(popFont, families);
    // lastIndexOf takes the last row whose name is exactly Helvetica.
    int chosen = static_cast<int>(families.lastIndexOf(QStringLiteral("Helvetica")));
    if (chosen < 0) {
        // Without a font of that name, take the family the platform draws "Helvetica" with, so
        // the default watermark looks as intended; without that either, no row.
        chosen = static_cast<int>(
            families.indexOf(QFontInfo(QFont(QStringLiteral("Helvetica"))).family()));
    }
    if (chosen >= 0) {
        popFont->setCurrentIndex(chosen);
    }
}

void wndInkbloom::popFont_Change() {
    createWatermark();
}

void wndInkbloom::slideFontSize_ValueChanged() {
    // The label shows the value followed by pt, then the watermark is composed at the new size.
    txtFontSize->setText(Str(slideFontSize->value()) + QStringLiteral("pt"));
    createWatermark();
}

void wndInkbloom::edtWatermarkText_Open() {
    // The default text ends with the current year, written straight after the sign with no space.
    edtWatermarkText->setText(QStringLiteral("Copyright \u00A9") +
                              Str(QDate::currentDate().year()));
}

void wndInkbloom::edtWatermarkText_TextChange() {
    createWatermark();
}

void wndInkbloom::btnPickMark_Action() {
    const QString path = DialogService::current().getOpenFile(QStringLiteral("Select a PNG file"),
                                                              FileTypes1::ImagePng());
    if (path.isEmpty()) {
        return;
    }
    const FolderItem file(path);
    // The PNG is read together with its mask; on success the picture becomes the watermark file.
    ReadResult read = PngReader::openWithMask(file.path(), 0.0);
    if (read.picture) {
        useWatermarkFile(file.path(), std::move(read.picture));
        return;
    }
    // On failure the previous watermark file is dropped, the colour matcher is still given the
    // chosen path, and the filename label goes back to its table text before the message is shown.
    watermarkFile = nullptr;
    colourMatch_.setWatermarkFile(file.path());  // colour management
    watermarkFilePath.clear();
    // Setting the box raises its action, which recomposes without the picture.
    txtFilename->setText(initialText("txtFilename"));
    chkUseWatermarkFile->setValue(false);
    chkUseWatermarkFile->setEnabled(false);
    DialogService::current().showMessage(
        QStringLiteral("No Watermark"),
        QStringLiteral("\"%1\" cannot be used as a watermark: %2.").arg(file.Name(), read.reason),
        QStringLiteral("OK"));
}

void wndInkbloom::useWatermarkFile(const QString& path, std::shared_ptr<Picture> picture) {
    watermarkFile = std::move(picture);
    colourMatch_.setWatermarkFile(path);  // colour management
    // The path is kept alongside the picture.
    watermarkFilePath = path;
    txtFilename->setText(FolderItem(path).Name());
    // Setting the box raises its action, which recomposes with the new picture.
    chkUseWatermarkFile->setValue(true);
    chkUseWatermarkFile->setEnabled(true);
}

void wndInkbloom::popLocation_Open() {
    QStringList anchors;
    for (const char* anchor : kAnchors) {
        anchors << QString::fromLatin1(anchor);
    }
    fillPopup(popLocation, anchors);
    // Selecting the first row after the quiet fill raises currentIndexChanged, so a change handler
    // wired to the popup runs.
    popLocation->setCurrentIndex(0);
}

void wndInkbloom::popLocation_Change() {
    // A new location resets both offsets to 0; each setText that changes a field's text also
    // raises that field's textChanged.
    locDX->setText(QStringLiteral("0"));
    locDY->setText(QStringLiteral("0"));
    createWatermark();
}

void wndInkbloom::slideOpacity_ValueChanged() {
    txtOpacity->setText(Str(slideOpacity->value()) + QStringLiteral("%"));
    createWatermark();
}

bool wndInkbloom::rectColor_MouseDown(int, int) {
    // Returns true to take the press; the colour is chosen when the mouse is let go.
    return true;
}

void wndInkbloom::rectColor_MouseUp(int, int) {
    // An empty result means the colour dialog was cancelled, and nothing changes.
    const std::optional<QRgb> chosen = DialogService::current().selectColor(
        rectColor->FillColor(), QStringLiteral("Choose watermark color"));
    if (chosen) {
        rectColor->setFillColor(*chosen);
        createWatermark();
    }
}

void wndInkbloom::chkUseWatermarkFile_Action() {
    createWatermark();
}

void wndInkbloom::locDX_TextChange() {
    ValidateNumberField(locDX);
}

void wndInkbloom::locDY_TextChange() {
    ValidateNumberField(locDY);
}

void wndInkbloom::ValidateNumberField(QLineEdit* field) {
    const QString text = field->text();
    // Str(Val(text)) is the number form of the field's text; text not already in that form is
    // replaced and selected.
    const QString canonical = Str(Val(text));
    if (text != canonical) {
        // Raises this field's change handler again, which finds the number form and recomposes.
        field->setText(canonical);
        field->setSelection(0, static_cast<int>(canonical.size()));
    }
    // After a replacement, with the handler wired to textChanged, createWatermark runs twice: once
    // in the nested call and once here.
    createWatermark();
}

// ---- Export ----

void wndInkbloom::popFileFormat_Open() {
    // The format rows come from ExportFormats, and the first one is selected.
    fillPopup(popFileFormat, ExportFormats::popupTexts());
    popFileFormat->setCurrentIndex(0);
}

void wndInkbloom::btnSaveAsJPEG_Action() {
    // Without a marked picture or its source file there is nothing to save.
    if (!marked || !currentFile) {
        return;
    }
    // Pixels a drag left waiting are written first, so the saved picture is the whole composition.
    completeComposition();
    const int format = popFileFormat->currentIndex();
    const QString code = ExportFormats::exporterCode(format);
    const QString suggested =
        ExportFormats::suggestedName(currentFile->DisplayName(), ExportFormats::extension(format));
    const QString destination =
        DialogService::current().getSaveFile(ExportFormats::fileType(format), suggested);
    if (destination.isEmpty()) {
        return;
    }
    std::unique_ptr<GraphicsExporter> exporter = GetGraphicsExporter(code);
    // An exporter that cannot be found, or has no settings dialog, ends the export without a
    // message.
    if (!exporter || !exporter->HasSettingsDialog()) {
        return;
    }
    // The target data size is a fifth of the pixel count, worked out in 64 bits: a 4000 by 3000
    // picture asks for 2400000.
    const qint64 pixels = qint64{marked->Width()} * marked->Height();
    exporter->DesiredTargetDataSize = toInt(static_cast<double>(pixels) * 0.2);
    exporter->CompressionQuality = 768;
    // The output options of the design in force (an opened design's, or the defaults).
    designs_->current().presetExporter(*exporter);
    // The export stops when the settings dialog is cancelled.
    if (!exporter->RequestSettings()) {
        return;
    }
    // The file type, creator and metadata source are set after the dialog, so the user's settings
    // cannot change them.
    exporter->OutputFileType = code;
    exporter->OutputFileCreator = QStringLiteral("ogle");
    exporter->MetadataSource = currentFile->path();  // the source's tags and colour profile
    if (!exporter->SavePicture(destination, *marked)) {
        // A failed write must never pass for a saved file.
        const QChar cr(13);
        DialogService::current().showMessage(
            QStringLiteral("Not Saved"),
            QStringLiteral("The picture could not be saved as \"%1\".")
                    .arg(FolderItem(destination).Name()) +
                cr + exporter->lastError(),
            QStringLiteral("OK"));
    } else if (!exporter->lastNote().isEmpty()) {
        // Saved with a reservation the user asked about (a size limit not met): say so.
        DialogService::current().showMessage(QStringLiteral("Saved"), exporter->lastNote(),
                                             QStringLiteral("OK"));
    }
}
