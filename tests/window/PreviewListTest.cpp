#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest/QTest>
#include <memory>

#include <gtest/gtest.h>

#include "Canvas.h"
#include "ImageList.h"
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

    void clickAddFile(const QString& answer) {
        dialogs->openAnswers.push_back(answer);
        QTest::mouseClick(window.btnAddFIle, Qt::LeftButton);
    }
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
    const QString beach = writeImage(QStringLiteral("beach.jpg"), photo(320, 200), "JPG");
    clickAddFile(beach);
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("open"));
    EXPECT_EQ(dialogs->calls[0].fileType, QStringLiteral("special/any"));
    EXPECT_EQ(rowNames(), QStringList{"beach.jpg"});
    EXPECT_EQ(selectedRow(), 0);
    expectPreviewing(beach, QSize(320, 200));

    // A second file becomes the selected last row and the preview; the same file again gets a
    // row of its own.
    const QString hill = writeImage(QStringLiteral("hill.png"), photo(150, 90));
    clickAddFile(hill);
    EXPECT_EQ(rowNames(), (QStringList{"beach.jpg", "hill.png"}));
    EXPECT_EQ(selectedRow(), 1);
    expectPreviewing(hill, QSize(150, 90));

    clickAddFile(beach);
    EXPECT_EQ(rowNames(), (QStringList{"beach.jpg", "hill.png", "beach.jpg"}));
    EXPECT_EQ(selectedRow(), 2);
    expectPreviewing(beach, QSize(320, 200));

    // Selecting an earlier row previews its file.
    ImageList(window.lstFiles).setListIndex(1);
    expectPreviewing(hill, QSize(150, 90));
}

TEST_F(PreviewListTest, AddFileIgnoresAFileThatIsNoPictureAndACancelledDialog) {
    const QString hill = writeImage(QStringLiteral("hill.png"), photo(150, 90));
    clickAddFile(hill);
    const auto marked = window.marked;
    const qint64 key = marked->image().cacheKey();

    clickAddFile(writeBytes(QStringLiteral("notes.txt"), "no picture here"));
    clickAddFile(writeBytes(QStringLiteral("fake.png"), "\x89PNG\r\n\x1a\n"));
    clickAddFile(QString());  // cancelled
    EXPECT_EQ(dialogs->calls.size(), 4u);
    EXPECT_EQ(rowNames(), QStringList{"hill.png"});
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(window.marked, marked);
    EXPECT_EQ(window.marked->image().cacheKey(), key);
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

    const QString hill = writeImage(QStringLiteral("hill.png"), photo(150, 90));
    clickAddFile(hill);
    const auto marked = window.marked;
    const qint64 key = marked->image().cacheKey();

    clickAddFolder(folder);
    clickAddFolder(QString());  // cancelled
    EXPECT_EQ(rowNames(), listed + QStringList{"hill.png"} + listed);
    EXPECT_EQ(selectedRow(), 3);
    EXPECT_EQ(window.currentFile->path(), hill);
    EXPECT_EQ(window.marked, marked);
    EXPECT_EQ(window.marked->image().cacheKey(), key);
    EXPECT_EQ(window.cnvPreview->Backdrop(), marked);
}

TEST_F(PreviewListTest, AFailedLoadBlanksThePreviewAndSettingsThenDoNothing) {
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
    };
    for (const Case& c : {Case{"a text file listed from a folder", textRow},
                          Case{"a file deleted after it was listed", 0}}) {
        SCOPED_TRACE(c.what);
        ImageList(window.lstFiles).setListIndex(static_cast<int>(rowNames().size()) - 1);
        expectPreviewing(hill, QSize(150, 90));
        const Rect shown = *window.WatermarkBounds;
        if (c.row == 0) {
            ASSERT_TRUE(QFile::remove(gone));
        }

        ImageList(window.lstFiles).setListIndex(c.row);
        EXPECT_EQ(selectedRow(), c.row);
        expectNothingPreviewed();

        window.slideOpacity->setValue(90);
        window.slideFontSize->setValue(30);
        QTest::keyClicks(window.edtWatermarkText, QStringLiteral("!"));
        window.popLocation->setCurrentIndex(4);
        window.locDX->setText(QStringLiteral("12"));
        expectNothingPreviewed();

        // The bounds of the last watermark stay as they were: a drag there only rewrites the
        // offsets, and nothing is composed.
        EXPECT_EQ(*window.WatermarkBounds, shown);
        const QPoint was(shown.left + shown.width / 2, shown.top + shown.height / 2);
        drag(was, 7, 7);
        EXPECT_EQ(window.locDX->text(), QStringLiteral("19"));
        EXPECT_EQ(window.locDY->text(), QStringLiteral("7"));
        expectNothingPreviewed();
        window.popLocation->setCurrentIndex(0);
    }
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

    drop(target, {QUrl::fromLocalFile(folder)});
    EXPECT_EQ(rowNames().size(), 1 + 2 * listedOrder(folder).size() + 1);
    expectPreviewing(hill, QSize(150, 90));

    // Nothing local to take.
    drop(target, {QUrl(QStringLiteral("https://example.com/a.png"))}, false);
    EXPECT_TRUE(dialogs->calls.empty());
}

}  // namespace
