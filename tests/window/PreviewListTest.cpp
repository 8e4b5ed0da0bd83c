#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest/QTest>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "AsNobody.h"
#include "BackgroundLoader.h"
#include "Canvas.h"
#include "ImageList.h"
#include "ImageReader.h"
#include "MenuBar1.h"
#include "MenuItem.h"
#include "PreviewLoader.h"
#include "PreviewStatus.h"
#include "PreviewView.h"
#include "TestFiles.h"
#include "WindowTestSupport.h"

using namespace window_test;

namespace {

class PreviewListTest : public WindowTest {
  protected:
    QStringList rowNames() const {
        QStringList names;
        for (int i = 0; i < window.lstFiles->topLevelItemCount(); ++i) {
            names << window.lstFiles->topLevelItem(i)->text(0);
        }
        return names;
    }
    int selectedRow() const { return ImageList(window.lstFiles).ListIndex(); }

    // Add File with that answer to its dialog, and the load it starts run to its end.
    void clickAddFile(const QString& answer) {
        dialogs->openAnswers.push_back(answer);
        QTest::mouseClick(window.btnAddFIle, Qt::LeftButton);
        window.finishLoading();
    }
    void select(int row) {
        ImageList(window.lstFiles).setListIndex(row);
        window.finishLoading();
    }
    QString tooltip(int row) const { return window.lstFiles->topLevelItem(row)->toolTip(0); }
    void clickAddFolder(const QString& answer) {
        dialogs->folderAnswers.push_back(answer);
        QTest::mouseClick(window.btnAddFolder, Qt::LeftButton);
    }

    // The file is previewed: its picture at full size, composed and shown, ready to save.
    void expectPreviewing(const QString& file, QSize size) {
        ASSERT_NE(window.currentFile, nullptr);
        EXPECT_EQ(window.currentFile->path(), file);
        ASSERT_NE(window.orig, nullptr);
        ASSERT_NE(window.marked, nullptr);
        EXPECT_EQ(window.orig->image().size(), size);
        EXPECT_EQ(window.marked->image().size(), size);
        EXPECT_TRUE(window.btnSaveAsJPEG->isEnabled());
        EXPECT_EQ(window.cnvPreview->Backdrop(), window.marked);
        EXPECT_TRUE(sameImage(window.marked->image(), composeAfresh(window).image));
    }

    void expectNothingPreviewed() {
        EXPECT_EQ(window.currentFile, nullptr);
        EXPECT_EQ(window.orig, nullptr);
        EXPECT_EQ(window.marked, nullptr);
        EXPECT_EQ(window.cnvPreview->Backdrop(), nullptr);
        EXPECT_FALSE(window.btnSaveAsJPEG->isEnabled());
        EXPECT_EQ(grabCanvas(window).pixel(1, 1), qRgb(224, 224, 224)) << "the placeholder";
        // As at opening: no watermark to grab on the placeholder.
        EXPECT_EQ(*window.WatermarkBounds, Rect(0, 0, 0, 0));
    }

    void drop(QWidget* target, const QList<QUrl>& urls, bool expectTaken = true) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(20, 20);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_EQ(enter.isAccepted(), expectTaken);
        if (!expectTaken) {
            return;
        }
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                           Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        window.finishLoading();
    }

    // A folder holding two pictures, a text file, a dot file and a subfolder.
    QString makeFolder(const QString& name) {
        EXPECT_TRUE(QDir(dir.path()).mkpath(name + QStringLiteral("/sub")));
        writeImage(name + QStringLiteral("/b.png"), photo(30, 20));
        writeImage(name + QStringLiteral("/a.jpg"), photo(40, 30), "JPG");
        writeBytes(name + QStringLiteral("/notes.txt"), "words");
        writeImage(name + QStringLiteral("/.thumb.png"), photo(8, 8));
        writeImage(name + QStringLiteral("/sub/inner.png"), photo(8, 8));
        return path(name);
    }

    // The folder's files in the order the file system lists them, dot files left out.
    static QStringList listedOrder(const QString& folder) {
        QStringList names;
        for (const QString& n : QDir(folder).entryList(
                 QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                 QDir::Unsorted)) {
            if (!n.startsWith(QLatin1Char('.'))) {
                names << n;
            }
        }
        return names;
    }
};

TEST_F(PreviewListTest, AddFileListsSelectsAndPreviewsAPicture) {
    // Every full load goes through here, so the test sees how often a file is read.
    QStringList reads;
    window.loader().setWork(
        [&reads](const FolderItem& file, const std::function<bool()>& abandoned) {
            reads << file.Name();
            return PreviewLoader::load(file, abandoned);
        },
        {});
    const QString beach = writeImage(QStringLiteral("beach.jpg"), photo(320, 200), "JPG");
    clickAddFile(beach);
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("open"));
    EXPECT_EQ(dialogs->calls[0].fileType, QStringLiteral("special/any"));
    EXPECT_EQ(rowNames(), QStringList{"beach.jpg"});
    EXPECT_EQ(selectedRow(), 0);
    expectPreviewing(beach, QSize(320, 200));
    EXPECT_EQ(reads, QStringList{"beach.jpg"}) << "tested and previewed in one read";
    EXPECT_EQ(tooltip(0),
              QDir::toNativeSeparators(beach) + QStringLiteral("\n320 \u00D7 200 pixels"));

    // A second file becomes the selected last row and the preview.
    const QString hill = writeImage(QStringLiteral("hill.png"), photo(150, 90));
    clickAddFile(hill);
    EXPECT_EQ(rowNames(), (QStringList{"beach.jpg", "hill.png"}));
    EXPECT_EQ(selectedRow(), 1);
    expectPreviewing(hill, QSize(150, 90));

    // A file already listed, under the same path however written, selects its row.
    clickAddFile(dir.path() + QStringLiteral("/./sub/../beach.jpg"));
    EXPECT_EQ(rowNames(), (QStringList{"beach.jpg", "hill.png"}));
    EXPECT_EQ(selectedRow(), 0);
    expectPreviewing(beach, QSize(320, 200));
    EXPECT_EQ(reads, (QStringList{"beach.jpg", "hill.png", "beach.jpg"}));

    // Selecting an earlier row previews its file.
    select(1);
    expectPreviewing(hill, QSize(150, 90));
}

// What the message after an Add File says: the file's name and the reader's own reason.
class AddFileMessageTest : public PreviewListTest {
  protected:
    void expectRefused(const QString& file, const QString& name, const char* reasonWord) {
        const QString reason = ImageReader::OpenAsPicture(file).reason;
        EXPECT_TRUE(reason.contains(QLatin1String(reasonWord))) << reason.toStdString();
        const size_t before = dialogs->calls.size();
        clickAddFile(file);
        ASSERT_EQ(dialogs->calls.size(), before + 2);
        const FakeDialogService::Call& message = dialogs->calls.back();
        EXPECT_EQ(message.kind, QStringLiteral("message"));
        EXPECT_TRUE(message.text.contains(QLatin1Char('"') + name + QLatin1Char('"')))
            << message.text.toStdString();
        EXPECT_TRUE(message.text.contains(reason)) << message.text.toStdString();
        EXPECT_FALSE(rowNames().contains(name));
    }
};

TEST_F(AddFileMessageTest, AnUnreadableFileIsNamedWithTheReasonAndTheFormerPreviewReturns) {
    const QString hill = writeImage(QStringLiteral("hill.png"), photo(150, 90));
    clickAddFile(hill);

    QByteArray huge;
    {
        QBuffer buffer(&huge);
        buffer.open(QIODevice::WriteOnly);
        photo(16, 16).save(&buffer, "JPG");
    }
    // The frame header claims 60000 x 60000 pixels.
    const qsizetype frame = huge.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    for (const qsizetype at : {frame + 5, frame + 7}) {
        huge[at] = static_cast<char>(0xEA);
        huge[at + 1] = static_cast<char>(0x60);
    }
    struct Case {
        QString file;
        QString name;
        const char* reasonWord;
    };
    const Case cases[] = {
        {writeBytes(QStringLiteral("notes.txt"), "no picture here"), "notes.txt", "format"},
        {writeBytes(QStringLiteral("fake.png"), "\x89PNG\r\n\x1a\n"), "fake.png", "decoded"},
        {writeBytes(QStringLiteral("huge.jpg"), huge), "huge.jpg", "megapixels"},
        {path(QStringLiteral("gone.jpg")), "gone.jpg", "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        expectRefused(c.file, c.name, c.reasonWord);
        EXPECT_EQ(rowNames(), QStringList{"hill.png"});
        EXPECT_EQ(selectedRow(), 0);
        window.finishLoading();
        expectPreviewing(hill, QSize(150, 90));
    }
    clickAddFile(QString());  // cancelled: no message
    EXPECT_EQ(dialogs->calls.back().kind, QStringLiteral("open"));
}

TEST_F(AddFileMessageTest, AFileWithoutReadPermissionIsNamedWithTheReason) {
    RUN_AS_NOBODY_WHEN_ROOT();
    const QString locked = writeImage(QStringLiteral("locked.png"), photo(20, 20));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    expectRefused(locked, QStringLiteral("locked.png"), "permission");
    expectNothingPreviewed();
}

TEST_F(PreviewListTest, AddFolderAppendsItsFilesAndLeavesTheSelectionAndPreviewAlone) {
    const QString folder = makeFolder(QStringLiteral("trip"));

    // With nothing selected, nothing is previewed either.
    clickAddFolder(folder);
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("folder"));
    const QStringList listed = listedOrder(folder);
    EXPECT_EQ(listed.size(), 3);  // a.jpg, b.png and notes.txt: the list takes them unopened
    EXPECT_EQ(rowNames(), listed);
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(window.currentFile, nullptr);
    EXPECT_EQ(tooltip(0), QDir::toNativeSeparators(folder + QLatin1Char('/') + listed[0]));

    const QString hill = writeImage(QStringLiteral("hill.png"), photo(150, 90));
    clickAddFile(hill);
    const auto marked = window.marked;
    const qint64 key = marked->image().cacheKey();

    // The folder again adds only what is new in it, and leaves the selection alone.
    writeImage(QStringLiteral("trip/c.png"), photo(10, 10));
    clickAddFolder(folder);
    clickAddFolder(QString());  // cancelled
    EXPECT_EQ(rowNames(), listed + QStringList({"hill.png", "c.png"}));
    EXPECT_EQ(selectedRow(), 3);
    window.finishLoading();
    EXPECT_EQ(window.currentFile->path(), hill);
    EXPECT_EQ(window.marked, marked);
    EXPECT_EQ(window.marked->image().cacheKey(), key);
    EXPECT_EQ(window.cnvPreview->Backdrop(), marked);

    // Add File of a file the folder listed selects its row.
    clickAddFile(folder + QStringLiteral("/b.png"));
    EXPECT_EQ(rowNames().size(), listed.size() + 2);
    EXPECT_EQ(rowNames()[selectedRow()], QStringLiteral("b.png"));
    expectPreviewing(folder + QStringLiteral("/b.png"), QSize(30, 20));
}

TEST_F(PreviewListTest, AFailedLoadShowsItsReasonAndLeavesNothingToDrag) {
    const QString folder = makeFolder(QStringLiteral("trip"));
    const QString gone = writeImage(QStringLiteral("gone.png"), photo(64, 48));
    clickAddFile(gone);
    clickAddFolder(folder);
    const QString hill = writeImage(QStringLiteral("hill.png"), photo(150, 90));
    clickAddFile(hill);
    const int textRow = static_cast<int>(rowNames().indexOf(QStringLiteral("notes.txt")));
    ASSERT_GE(textRow, 0);

    struct Case {
        const char* what;
        int row;
        QString file;
    };
    for (const Case& c : {Case{"a text file listed from a folder", textRow, folder + "/notes.txt"},
                          Case{"a file deleted after it was listed", 0, gone}}) {
        SCOPED_TRACE(c.what);
        select(static_cast<int>(rowNames().size()) - 1);
        expectPreviewing(hill, QSize(150, 90));
        const Rect shown = *window.WatermarkBounds;
        if (c.row == 0) {
            ASSERT_TRUE(QFile::remove(gone));
        }

        select(c.row);
        EXPECT_EQ(selectedRow(), c.row);
        expectNothingPreviewed();
        // The canvas says why, in the reader's words, in place of the invitation.
        const QString reason = ImageReader::OpenAsPicture(c.file).reason;
        ASSERT_FALSE(reason.isEmpty());
        const PreviewStatus& status = window.previewStatus();
        EXPECT_EQ(status.state(), PreviewStatus::State::Failed);
        EXPECT_TRUE(status.text().contains(QFileInfo(c.file).fileName()));
        EXPECT_EQ(status.detail(), reason);
        EXPECT_NE(grabCanvas(window), QImage()) << "painted";
        EXPECT_TRUE(dialogs->calls.back().kind != QStringLiteral("message"));

        window.slideOpacity->setValue(90);
        window.slideFontSize->setValue(30);
        QTest::keyClicks(window.edtWatermarkText, QStringLiteral("!"));
        window.popLocation->setCurrentIndex(4);
        window.locDX->setText(QStringLiteral("12"));
        expectNothingPreviewed();

        // Where the watermark was there is nothing to grab: no move cursor, and a drag leaves
        // the offsets for the next picture alone.
        const QPoint was(shown.left + shown.width / 2, shown.top + shown.height / 2);
        hover(window.cnvPreview, was);
        EXPECT_EQ(window.cnvPreview->cursor().shape(), Qt::ArrowCursor);
        drag(was, 7, 7);
        EXPECT_EQ(window.locDX->text(), QStringLiteral("12"));
        EXPECT_EQ(window.locDY->text(), QStringLiteral("0"));
        expectNothingPreviewed();
        window.popLocation->setCurrentIndex(0);
    }
}

// A load of one file that waits until the test lets it go on, so the test can act while it is
// under way. Let go at the latest when it goes, so a failed check never leaves the window waiting
// for it; the loader's workers share its state, which outlives it.
class HeldLoad {
  public:
    explicit HeldLoad(QString heldName) : state_(std::make_shared<State>()) {
        state_->heldName = std::move(heldName);
    }
    ~HeldLoad() { release(); }
    HeldLoad(const HeldLoad&) = delete;
    HeldLoad& operator=(const HeldLoad&) = delete;

    BackgroundLoader::FullWork work() const {
        return [state = state_](const FolderItem& file, const std::function<bool()>& abandoned) {
            if (file.Name() == state->heldName) {
                std::unique_lock<std::mutex> hold(state->lock);
                state->holding = true;
                state->changed.wait(hold, [&state] { return state->released; });
            }
            LoadedPicture loaded = PreviewLoader::load(file, abandoned);
            const std::lock_guard<std::mutex> guard(state->lock);
            state->finished << file.Name();
            return loaded;
        };
    }
    void release() {
        {
            const std::lock_guard<std::mutex> guard(state_->lock);
            state_->released = true;
        }
        state_->changed.notify_all();
    }
    // Whether the held file's load has begun (and waits).
    bool holding() const {
        const std::lock_guard<std::mutex> guard(state_->lock);
        return state_->holding;
    }
    // The files whose loads ran to their end, in that order.
    QStringList finished() const {
        const std::lock_guard<std::mutex> guard(state_->lock);
        return state_->finished;
    }

  private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool released = false;
        bool holding = false;
        QString heldName;
        QStringList finished;
    };
    std::shared_ptr<State> state_;
};

TEST_F(PreviewListTest, ARowSelectedDuringASlowLoadWins) {
    const QString slow = writeImage(QStringLiteral("slow.png"), photo(200, 100));
    const QString quick = writeImage(QStringLiteral("quick.png"), photo(120, 80));
    HeldLoad held(QStringLiteral("slow.png"));
    window.loader().setWork(held.work(), {});
    window.addFolder(dir.path());
    const int slowRow = static_cast<int>(rowNames().indexOf(QStringLiteral("slow.png")));
    const int quickRow = static_cast<int>(rowNames().indexOf(QStringLiteral("quick.png")));

    ImageList(window.lstFiles).setListIndex(slowRow);
    // Under way: the canvas names the file over the busy cursor, and the window answers.
    ASSERT_TRUE(QTest::qWaitFor([&held] { return held.holding(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.previewStatus().text(), QStringLiteral("Loading slow.png..."));
    QWidget* over = window.cnvPreview->childAt(window.cnvPreview->rect().center());
    ASSERT_NE(over, nullptr);
    EXPECT_TRUE(over->isVisible());
    EXPECT_EQ(over->cursor().shape(), Qt::BusyCursor);
    EXPECT_FALSE(window.btnSaveAsJPEG->isEnabled());
    window.slideOpacity->setValue(70);
    EXPECT_EQ(window.txtOpacity->text(), QStringLiteral("70%"));

    ImageList(window.lstFiles).setListIndex(quickRow);
    EXPECT_EQ(window.previewStatus().text(), QStringLiteral("Loading quick.png..."));
    // The quick file shows while the slow one is still held.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window.marked != nullptr; }, 30000));
    expectPreviewing(quick, QSize(120, 80));
    held.release();
    window.finishLoading();
    // The abandoned load ends on its own thread, after the window stopped waiting for it.
    ASSERT_TRUE(QTest::qWaitFor([&held] { return held.finished().size() == 2; }, 30000));
    EXPECT_EQ(held.finished(), (QStringList{"quick.png", "slow.png"}));
    expectPreviewing(quick, QSize(120, 80));
    EXPECT_EQ(window.cnvPreview->childAt(window.cnvPreview->rect().center()), nullptr)
        << "no busy cursor once loaded";
}

TEST_F(PreviewListTest, AReducedPictureShowsFittedUntilTheFullOneIsThere) {
    const QString big = writeImage(QStringLiteral("big.png"), photo(2000, 1000));
    HeldLoad held(QStringLiteral("big.png"));
    // A reduced picture of one colour, twice as wide as high like the photo, and larger than the
    // canvas, as a reduced decode for the canvas is.
    QImage reduced(1000, 500, QImage::Format_ARGB32);
    reduced.fill(qRgb(200, 30, 30));
    window.loader().setWork(held.work(), [&reduced](const FolderItem&, QSize) { return reduced; });
    window.addFile(big);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !window.previewStatus().interimPicture().isNull(); }, 30000));
    ASSERT_FALSE(window.previewStatus().interimPicture().isNull());
    const QImage shot = grabCanvas(window);
    const QSize canvas = window.cnvPreview->size();
    // Fitted: as wide as the canvas (the canvas is less than twice as wide as high), from the
    // top-left corner where the full picture will be.
    ASSERT_LT(canvas.width(), 2 * canvas.height());
    const int bottom = canvas.width() / 2;
    EXPECT_EQ(shot.pixel(canvas.width() / 2, 4), qRgb(200, 30, 30));
    EXPECT_EQ(shot.pixel(canvas.width() / 2, bottom - 4), qRgb(200, 30, 30));
    EXPECT_EQ(shot.pixel(canvas.width() / 2, bottom + 4), qRgb(224, 224, 224));
    held.release();
    window.finishLoading();
    expectPreviewing(big, QSize(2000, 1000));
    // The full picture takes the place the reduced one had (to the rounding of its height).
    EXPECT_EQ(window.view()->shownSize().width(), canvas.width());
    EXPECT_NEAR(window.view()->shownSize().height(), bottom, 1);
}

TEST_F(PreviewListTest, AJpegShowsAReducedDecodeFirst) {
    // Four far-apart colours, one per quadrant, so a reduced picture that is turned, mirrored or
    // cut shows in the corners.
    QImage quadrants(2400, 1600, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(220, 20, 20), qRgb(20, 200, 20), qRgb(20, 20, 220),
                            qRgb(230, 230, 30)};
    for (int y = 0; y < quadrants.height(); ++y) {
        for (int x = 0; x < quadrants.width(); ++x) {
            quadrants.setPixel(x, y, colours[(y >= 800 ? 2 : 0) + (x >= 1200 ? 1 : 0)]);
        }
    }
    // A progressive file's reduced picture comes from its first scan alone.
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const QString name =
            progressive ? QStringLiteral("progressive.jpg") : QStringLiteral("big.jpg");
        QImageWriter writer(path(name), "jpeg");
        writer.setProgressiveScanWrite(progressive);
        ASSERT_TRUE(writer.write(quadrants));
        HeldLoad held(name);
        window.loader().setWork(held.work(), {});
        window.addFile(path(name));
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return !window.previewStatus().interimPicture().isNull(); }, 30000));
        const QImage interim = window.previewStatus().interimPicture();
        ASSERT_FALSE(interim.isNull());
        // Decoded at a fraction of the size, still covering the canvas in one direction at least.
        const QSize canvas = window.cnvPreview->size();
        EXPECT_LT(interim.width(), 2400);
        EXPECT_TRUE(interim.width() >= canvas.width() || interim.height() >= canvas.height());
        EXPECT_EQ(interim.width() * 2, interim.height() * 3);
        const int w = interim.width();
        const int h = interim.height();
        const QPoint corners[] = {
            {w / 8, h / 8}, {w - w / 8, h / 8}, {w / 8, h - h / 8}, {w - w / 8, h - h / 8}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_LE(channelDistance(interim.pixel(corners[i]), colours[i]), 8) << i;
        }
        held.release();
        window.finishLoading();
        expectPreviewing(path(name), QSize(2400, 1600));
    }
}

TEST_F(PreviewListTest, RemovingAndClearingRows) {
    MenuItem* remove = window.MenuBar->Child(QStringLiteral("ListRemove"));
    MenuItem* clear = window.MenuBar->Child(QStringLiteral("ListClear"));
    ASSERT_NE(remove, nullptr);
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(clear->isEnabled());

    const QString folder = makeFolder(QStringLiteral("trip"));
    clickAddFolder(folder);
    const QStringList listed = listedOrder(folder);
    EXPECT_FALSE(remove->isEnabled()) << "nothing selected";
    EXPECT_TRUE(clear->isEnabled());

    // Each way of removing takes the selected row, clears the preview and selects nothing.
    struct Case {
        const char* how;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"Delete in the list",
         [&] {
             window.lstFiles->setFocus();
             QTest::keyClick(window.lstFiles, Qt::Key_Delete);
         }},
        {"Backspace in the list",
         [&] {
             window.lstFiles->setFocus();
             QTest::keyClick(window.lstFiles, Qt::Key_Backspace);
         }},
        {"Remove from List", [&] { remove->trigger(); }},
    };
    QStringList rows = listed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const QString hill = writeImage(QStringLiteral("hill.png"), photo(150, 90));
        clickAddFile(hill);
        expectPreviewing(hill, QSize(150, 90));
        EXPECT_TRUE(remove->isEnabled());
        c.act();
        window.finishLoading();
        EXPECT_EQ(rowNames(), rows);
        EXPECT_EQ(selectedRow(), -1);
        expectNothingPreviewed();
        EXPECT_EQ(window.previewStatus().state(), PreviewStatus::State::Idle);
        EXPECT_FALSE(remove->isEnabled());
    }

    // A row that is still loading goes too, and its load with it.
    HeldLoad held(listed[0]);
    window.loader().setWork(held.work(), {});
    ImageList(window.lstFiles).setListIndex(0);
    remove->trigger();
    held.release();
    window.finishLoading();
    rows.removeFirst();
    EXPECT_EQ(rowNames(), rows);
    expectNothingPreviewed();

    select(0);
    clear->trigger();
    window.finishLoading();
    EXPECT_TRUE(rowNames().isEmpty());
    expectNothingPreviewed();
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(clear->isEnabled());
}

TEST_F(PreviewListTest, DroppedFilesAndFoldersAreAddedAsTheButtonsAddThem) {
    const QString folder = makeFolder(QStringLiteral("trip"));
    const QString beach = writeImage(QStringLiteral("beach.jpg"), photo(320, 200), "JPG");
    const QString notes = writeBytes(QStringLiteral("notes.txt"), "words");
    QWidget* target = window.lstFiles->viewport();

    drop(target, {QUrl::fromLocalFile(beach)});
    EXPECT_EQ(rowNames(), QStringList{"beach.jpg"});
    EXPECT_EQ(selectedRow(), 0);
    expectPreviewing(beach, QSize(320, 200));

    // A folder, a file that is no picture and another picture in one drop.
    const QString hill = writeImage(QStringLiteral("hill.png"), photo(150, 90));
    drop(target,
         {QUrl::fromLocalFile(folder), QUrl::fromLocalFile(notes), QUrl::fromLocalFile(hill)});
    EXPECT_EQ(rowNames(), QStringList{"beach.jpg"} + listedOrder(folder) + QStringList{"hill.png"});
    EXPECT_EQ(selectedRow(), static_cast<int>(rowNames().size()) - 1);
    expectPreviewing(hill, QSize(150, 90));

    // Two pictures in one drop are both added, each read once; the last one is shown.
    const QString sea = writeImage(QStringLiteral("sea.png"), photo(70, 50));
    const QString sky = writeImage(QStringLiteral("sky.png"), photo(60, 40));
    drop(target, {QUrl::fromLocalFile(sea), QUrl::fromLocalFile(folder), QUrl::fromLocalFile(sky)});
    EXPECT_EQ(rowNames(), QStringList{"beach.jpg"} + listedOrder(folder) +
                              QStringList({"hill.png", "sea.png", "sky.png"}));
    expectPreviewing(sky, QSize(60, 40));

    // A file already listed among new ones is passed over; the files after it are still added.
    const QString dune = writeImage(QStringLiteral("dune.png"), photo(80, 50));
    const QString reef = writeImage(QStringLiteral("reef.png"), photo(90, 60));
    drop(target,
         {QUrl::fromLocalFile(dune), QUrl::fromLocalFile(beach), QUrl::fromLocalFile(reef)});
    EXPECT_EQ(rowNames(),
              QStringList{"beach.jpg"} + listedOrder(folder) +
                  QStringList({"hill.png", "sea.png", "sky.png", "dune.png", "reef.png"}));
    expectPreviewing(reef, QSize(90, 60));

    // Nothing local to take.
    drop(target, {QUrl(QStringLiteral("https://example.com/a.png"))}, false);
    // The one file that is no picture was refused as Add File refuses it, with a message.
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("message"));
    EXPECT_TRUE(dialogs->calls[0].text.contains(QStringLiteral("\"notes.txt\"")));
}

}  // namespace
