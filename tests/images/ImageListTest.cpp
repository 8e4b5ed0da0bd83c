/*
 * Checks how the image list gathers and shows files, and how the export format table answers
 * lookups. A folder scan yields its files without a leading dot, excluding subfolders and their
 * contents, in the order the file system's own directory reading returns them. Rows show a file's
 * name, keep its FolderItem as the row tag and skip a file already listed under any spelling of
 * its path. Tooltips gain the pixel size once it is set. The export table maps each popup index to
 * an exporter code, an extension, an image MIME type and a suggested file name.
 */
#include <dirent.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "ExportFormats.h"
#include "FileType.h"
#include "FileTypes1.h"
#include "ImageList.h"

namespace {

// ASSERT_TRUE in a void helper returns only from the helper on failure, so the calling test goes
// on and fails later at its own checks.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// The order the file system itself gives, read with the C library rather than Qt.
QStringList readdirOrder(const QString& folder) {
    QStringList names;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    // The entries . and .. come back here too; the caller drops them along with every other dotted
    // name.
    while (dirent* entry = readdir(dir)) {
        names << QFile::decodeName(entry->d_name);
    }
    closedir(dir);
    return names;
}

}  // namespace

TEST(ImageList, AFolderListsItsVisibleFilesOneLevelDeepInFileSystemOrder) {
    QTemporaryDir dir;
    // Four visible files of mixed extensions and one dotted file, so the expected count of 4 shows
    // the scan keeps files whatever their extension.
    for (const char* name : {"picture.png", "notes.txt", ".dotted.png", "zeta.jpg", "alpha"}) {
        touch(dir.filePath(name));
    }
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
    // A file inside a subfolder must not appear, showing the scan goes one level deep only.
    touch(dir.filePath("sub/inside.png"));

    QStringList expected;
    for (const QString& name : readdirOrder(dir.path())) {
        // Removes ., .., .dotted.png and the sub folder itself, leaving four names in readdir
        // order.
        if (!name.startsWith('.') && name != "sub") {
            expected << name;
        }
    }
    QStringList listed;
    for (const auto& file : ImageList::qualifyingFiles(FolderItem(dir.path()))) {
        listed << file->Name();
    }
    EXPECT_EQ(listed, expected);
    // A fixed count guards against both lists being wrong in the same way.
    EXPECT_EQ(listed.size(), 4);
}

TEST(ImageList, RowsShowTheNameAndKeepTheFileInTheirTag) {
    QTreeWidget widget;
    ImageList list(&widget);
    // An empty list reports -1 for both the last row and the selected row.
    EXPECT_EQ(list.LastIndex(), -1);
    EXPECT_EQ(list.ListIndex(), -1);
    auto file = std::make_shared<FolderItem>("/some/where/beach.jpg");
    auto other = std::make_shared<FolderItem>("/some/where/hill.png");
    list.addRow(file);
    // A file listed already is not listed again, however its path is written.
    list.addRows({std::make_shared<FolderItem>("/some/where/../where/beach.jpg"), other, other});
    // Three files were added after beach.jpg, but the ../ spelling of beach.jpg and the repeated
    // hill.png are skipped, leaving rows 0 and 1.
    EXPECT_EQ(list.LastIndex(), 1);
    EXPECT_EQ(widget.topLevelItem(1)->text(0), QString("hill.png"));
    EXPECT_EQ(list.CellTag(0), file);
    EXPECT_EQ(list.CellTag(1), other);
    // A row past the end gives a null tag rather than failing.
    EXPECT_EQ(list.CellTag(2), nullptr);
    EXPECT_EQ(list.rowOf(QString("/some/./where/hill.png")), 1);
    EXPECT_EQ(list.rowOf(QString("/some/where/sea.png")), -1);
    EXPECT_EQ(list.rowOf(other), 1);
    EXPECT_EQ(widget.topLevelItem(1)->toolTip(0), QString("/some/where/hill.png"));
    // The pixel size adds a second tooltip line, width and height joined by a multiplication sign.
    list.setPixelSize(1, QSize(640, 480));
    EXPECT_EQ(widget.topLevelItem(1)->toolTip(0),
              QString::fromUtf8("/some/where/hill.png\n640 \u00D7 480 pixels"));
    list.setListIndex(1);
    EXPECT_EQ(list.ListIndex(), 1);
    // Removing row 0 moves hill.png up to row 0.
    list.removeRow(0);
    EXPECT_EQ(list.CellTag(0), other);
    list.removeAllRows();
    EXPECT_EQ(list.LastIndex(), -1);
}

TEST(ExportFormats, TableRowsCodesExtensionsAndSuggestedNames) {
    // Called before any ExportFormats lookup in this test.
    FileTypes1::_InitFileTypes();
    const QStringList texts = {"JPEG", "PNG", "Windows BMP", "SGI", "Targa TGA", "Photoshop PSD"};
    const QStringList codes = {"JPEG", "PNGf", "BMPf", ".SGI", "TPIC", "8BPS"};
    const QStringList exts = {"jpg", "png", "bmp", "sgi", "tga", "psd"};
    EXPECT_EQ(ExportFormats::popupTexts(), texts);
    // Indexes 0 to 5 follow the order of popupTexts.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ExportFormats::exporterCode(i), codes[i]);
        EXPECT_EQ(ExportFormats::extension(i), exts[i]);
        EXPECT_TRUE(static_cast<QString>(ExportFormats::fileType(i)).startsWith("image/"));
    }
    EXPECT_EQ(static_cast<QString>(ExportFormats::fileType(0)), QString("image/jpg"));
    EXPECT_EQ(static_cast<QString>(ExportFormats::fileType(1)), QString("image/png"));

    // Only the last extension is replaced, so holiday.2026.tiff keeps holiday.2026; a name without
    // a dot, or with only a leading dot as in .hidden, gets the extension appended.
    const struct {
        const char* name;
        const char* ext;
        const char* suggested;
    } names[] = {{"beach.jpg", "png", "beach.png"},
                 {"beach", "psd", "beach.psd"},
                 {"holiday.2026.tiff", "jpg", "holiday.2026.jpg"},
                 {".hidden", "bmp", ".hidden.bmp"}};
    for (const auto& n : names) {
        EXPECT_EQ(ExportFormats::suggestedName(n.name, n.ext), QString(n.suggested));
    }
}
