#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "FakeDialogService.h"
#include "FileTypes1.h"
#include "StartupFiles.h"
#include "TestFiles.h"
#include "wndInkbloom.h"

namespace {

TEST(StartupFilesTest, NamedFilesAndFoldersAreListedAsAddFileAndAddFolderListThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("single.png"))));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("shoot/sub")));
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("shoot/one.jpg"))));
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("shoot/.hidden.jpg"))));
    ASSERT_TRUE(writeBytes(dir.filePath(QStringLiteral("notes.txt")), "not a picture"));

    const char* const argv[] = {"inkbloom", "single.png", "shoot", "notes.txt", "gone.jpg"};
    const QStringList paths = StartupFiles::fromArguments(5, argv);
    ASSERT_EQ(paths, (QStringList{"single.png", "shoot", "notes.txt", "gone.jpg"}));

    FileTypes1::_InitFileTypes();
    ScopedFakeDialogs dialogs;
    wndInkbloom window;
    QStringList absolute;
    for (const QString& p : paths) {
        absolute << dir.filePath(p);
    }
    StartupFiles::addTo(window, absolute);
    window.finishLoading();

    // Add File lists only a file that opens as a picture, once it has loaded, and previews it;
    // Add Folder lists the folder's visible files one level down, unopened, at once.
    QStringList rows;
    for (int i = 0; i < window.lstFiles->topLevelItemCount(); ++i) {
        rows << window.lstFiles->topLevelItem(i)->text(0);
    }
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"one.jpg", "single.png"}));
    ASSERT_NE(window.currentFile, nullptr);
    EXPECT_EQ(window.currentFile->Name(), QStringLiteral("single.png"));
    // The two named files that are no pictures are each named in a message.
    ASSERT_EQ(dialogs->calls.size(), 2u);
    EXPECT_TRUE(dialogs->calls[0].text.contains(QStringLiteral("notes.txt")));
    EXPECT_TRUE(dialogs->calls[1].text.contains(QStringLiteral("gone.jpg")));
}

}  // namespace
