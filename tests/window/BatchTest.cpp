#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <vector>

#include <gtest/gtest.h>

#include "BatchSession.h"
#include "ImageList.h"
#include "ImageReader.h"
#include "MenuBar1.h"
#include "MenuItem.h"
#include "OwnPlacements.h"
#include "TestFiles.h"
#include "WatermarkScaling.h"
#include "WindowTestSupport.h"

using namespace window_test;

// Failed comparisons of placements show them.
static void PrintTo(const WatermarkPlacement& placement, std::ostream* out) {
    *out << placement.anchor.toStdString() << " " << placement.offsetX.toStdString() << ", "
         << placement.offsetY.toStdString();
}

namespace {

using Answer = std::function<bool(QDialog&)>;

// A different picture for each seed, so that a batch mixing up its files shows.
QImage seeded(int width, int height, int seed) {
    QImage image = photo(width, height);
    for (int y = 0; y < height; y += 3) {
        for (int x = 0; x < width; x += 5) {
            image.setPixel(x, y, qRgb(seed * 40 & 255, 255 - (seed * 90 & 255), seed * 7 & 255));
        }
    }
    return image;
}

// What a composition from scratch of the file gives with these settings.
QImage composedFrom(const QString& file, const WatermarkSettings& settings,
                    const Picture* watermark = nullptr) {
    const ReadResult read = ImageReader::OpenAsPicture(file);
    EXPECT_TRUE(read.picture) << file.toStdString();
    if (!read.picture) {
        return {};
    }
    Picture marked(read.picture->Width(), read.picture->Height());
    WatermarkComposer().compose(*read.picture, marked, watermark, settings);
    return marked.image();
}

class BatchTest : public WindowTest {
  protected:
    void selectRow(int row) {
        ImageList(window.lstFiles).setListIndex(row);
        window.finishLoading();
    }

    void selectFormat(QComboBox* popup, const QString& text) {
        const int index = popup->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        popup->setCurrentIndex(index);
    }

    // The single Save of the selected row, its settings dialog confirmed as shown (JPEG's size
    // limit turned off, as a batch has none).
    void saveSingle(const QString& format, const QString& destination) {
        selectFormat(window.popFileFormat, format);
        dialogs->saveAnswers.push_back(destination);
        dialogs->dialogAnswers.push_back([](QDialog& d) {
            if (auto* target = d.findChild<QSpinBox*>(QStringLiteral("targetKB"))) {
                target->setValue(0);
            }
            return true;
        });
        window.btnSaveAsJPEG_Action();
    }

    // File > Watermark All... with `also` run on the batch dialog as it opens (`nested` answering
    // the dialogs it opens), then its folder and format set. Waits for the run and keeps the
    // summary's text.
    void startBatch(const QString& folder, const QString& format,
                    const std::function<void(QDialog&)>& also = {},
                    const std::vector<Answer>& nested = {}) {
        dialogs->dialogAnswers.push_back([=, this](QDialog& d) {
            if (also) {
                also(d);
            }
            d.findChild<QLineEdit*>(QStringLiteral("folder"))->setText(folder);
            selectFormat(d.findChild<QComboBox*>(QStringLiteral("format")), format);
            return true;
        });
        for (const Answer& answer : nested) {
            dialogs->dialogAnswers.push_back(answer);
        }
        dialogs->dialogAnswers.push_back([this](QDialog& d) {
            summary = d.findChild<QPlainTextEdit*>(QStringLiteral("report"))->toPlainText();
            return true;
        });
        ASSERT_TRUE(window.FileWatermarkAll()->isEnabled());
        window.FileWatermarkAll()->trigger();
    }

    bool waitForBatch() {
        QElapsedTimer timer;
        timer.start();
        while (window.batchCommands().session().running() && timer.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return !window.batchCommands().session().running();
    }

    QStringList filesIn(const QString& folder) const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    WatermarkPlacement placementShown() const {
        return WatermarkPlacement::of(window.currentSettings());
    }

    // The placement set in the controls as the user sets it: the anchor first, as choosing one
    // resets the offsets.
    void place(const char* anchor, const char* dx, const char* dy) {
        window.popLocation->setCurrentIndex(window.popLocation->findText(anchor));
        window.locDX->setText(QString::fromLatin1(dx));
        window.locDY->setText(QString::fromLatin1(dy));
    }

    // Watermark All into "out" as PNG, then each listed source from first on compared with its
    // composition at the placement expected for it, with the controls' other settings.
    void expectBatchPlacements(const QStringList& sources, int first,
                               const std::function<WatermarkPlacement(int)>& expected) {
        startBatch(path(QStringLiteral("out")), QStringLiteral("PNG"));
        ASSERT_TRUE(waitForBatch());
        const WatermarkSettings settings = window.currentSettings();
        for (int i = first; i < sources.size(); ++i) {
            EXPECT_TRUE(sameImage(QImage(path(QStringLiteral("out/p%1.png").arg(i))),
                                  composedFrom(sources[i], expected(i).appliedTo(settings))))
                << i;
        }
    }

    // Pictures p0.png up to p<written - 1>.png, the first `listed` of them added to the list.
    QStringList writePictures(int written, int listed) {
        QStringList sources;
        for (int i = 0; i < written; ++i) {
            sources << writeImage(QStringLiteral("p%1.png").arg(i), seeded(120, 90, i));
        }
        for (int i = 0; i < listed; ++i) {
            open(sources[i]);
        }
        return sources;
    }

    struct Placements {
        WatermarkPlacement common;
        WatermarkPlacement own;
    };
    // The common placement set on the first row, then the second row placed on its own and left
    // shown.
    Placements placeFirstCommonSecondOwn() {
        selectRow(0);
        place("Top", "3", "4");
        const WatermarkPlacement common = placementShown();
        selectRow(1);
        window.WatermarkOwnPlacement()->trigger();
        place("Bottom Right", "-5", "-6");
        return {common, placementShown()};
    }

    QString summary;
};

TEST_F(BatchTest, EachFormatWritesWhatASingleSaveWrites) {
    open(writeImage(QStringLiteral("a.png"), seeded(61, 40, 1)));
    open(writeImage(QStringLiteral("b.png"), seeded(45, 70, 2)));
    window.slideOpacity->setValue(70);
    const QStringList formats{"JPEG", "PNG", "Windows BMP", "SGI", "Targa TGA", "Photoshop PSD"};
    const QStringList extensions{"jpg", "png", "bmp", "sgi", "tga", "psd"};
    for (int f = 0; f < formats.size(); ++f) {
        SCOPED_TRACE(formats[f].toStdString());
        const QString single = path(QStringLiteral("single-") + extensions[f]);
        const QString batch = path(QStringLiteral("batch-") + extensions[f]);
        ASSERT_TRUE(QDir().mkpath(single));
        for (int row = 0; row < 2; ++row) {
            selectRow(row);
            saveSingle(formats[f], single + QStringLiteral("/") + QString("ab"[row]) +
                                       QStringLiteral(".") + extensions[f]);
        }
        startBatch(batch, formats[f]);
        ASSERT_TRUE(waitForBatch());
        EXPECT_TRUE(summary.startsWith(QStringLiteral("2 of 2 files written.")))
            << summary.toStdString();
        ASSERT_EQ(filesIn(batch), filesIn(single));
        for (const QString& name : filesIn(single)) {
            const QByteArray expected = readBytes(single + QStringLiteral("/") + name);
            EXPECT_FALSE(expected.isEmpty());
            EXPECT_TRUE(readBytes(batch + QStringLiteral("/") + name) == expected)
                << name.toStdString();
        }
    }
}

TEST_F(BatchTest, DialogDefaultsOptionsProgressAndSummary) {
    EXPECT_FALSE(window.FileWatermarkAll()->isEnabled()) << "nothing listed";
    open(writeImage(QStringLiteral("a.png"), seeded(40, 30, 1)));
    writeBytes(QStringLiteral("notes.txt"), "no picture");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("more")));
    writeImage(QStringLiteral("more/a.png"),
               seeded(40, 30, 1));  // same pixels: either may come first
    writeImage(QStringLiteral("more/c.png"), seeded(40, 30, 3));
    window.addFolder(dir.path());  // a.png, listed already, and notes.txt, unreadable
    window.addFolder(path(QStringLiteral("more")));
    ASSERT_EQ(window.lstFiles->topLevelItemCount(), 4);
    selectFormat(window.popFileFormat, QStringLiteral("PNG"));

    // The dialog as it opens: the default folder beside the first file, the popup's format, no
    // suffix, "Add a number", Start as the default button.
    QString shownFolder;
    QString shownFormat;
    QString shownSuffix = QStringLiteral("unset");
    QStringList shownChoices;
    bool startIsDefault = false;
    int effortChosen = -1;
    startBatch(
        path(QStringLiteral("out")), QStringLiteral("PNG"),
        [&](QDialog& d) {
            shownFolder = d.findChild<QLineEdit*>(QStringLiteral("folder"))->text();
            shownFormat = d.findChild<QComboBox*>(QStringLiteral("format"))->currentText();
            shownSuffix = d.findChild<QLineEdit*>(QStringLiteral("suffix"))->text();
            auto* exists = d.findChild<QComboBox*>(QStringLiteral("exists"));
            for (int i = 0; i < exists->count(); ++i) {
                shownChoices << exists->itemText(i);
            }
            shownChoices << exists->currentText();
            startIsDefault = d.findChild<QPushButton*>(QStringLiteral("start"))->isDefault();
            d.findChild<QLineEdit*>(QStringLiteral("suffix"))->setText(QStringLiteral("-wm"));
            d.findChild<QPushButton*>(QStringLiteral("options"))->click();
        },
        {[&](QDialog& options) {
            auto* effort = options.findChild<QComboBox*>(QStringLiteral("effort"));
            if (effort == nullptr) {
                return false;
            }
            effort->setCurrentIndex(effort->count() - 1);
            effortChosen = effort->currentData().toInt();
            return true;
        }});
    EXPECT_FALSE(window.FileWatermarkAll()->isEnabled()) << "one batch at a time";
    ASSERT_TRUE(waitForBatch());
    EXPECT_TRUE(window.FileWatermarkAll()->isEnabled());

    EXPECT_EQ(shownFormat, QStringLiteral("PNG"));
    EXPECT_EQ(shownSuffix, QString());
    EXPECT_EQ(shownChoices, (QStringList{"Add a number", "Replace", "Skip", "Add a number"}));
    EXPECT_TRUE(startIsDefault);
    EXPECT_EQ(effortChosen, 9);
    EXPECT_EQ(shownFolder, QDir::toNativeSeparators(path(QStringLiteral("Watermarked"))));

    std::vector<QString> kinds;
    for (const auto& call : dialogs->calls) {
        kinds.push_back(call.kind + QLatin1Char(' ') + call.title);
    }
    EXPECT_EQ(kinds, (std::vector<QString>{"dialog Watermark All", "dialog PNG Options",
                                           "progress Watermarking", "dialog Watermark All"}));

    // Two a.png (the second gets a number), c.png, and the text file that is no picture.
    EXPECT_EQ(filesIn(path(QStringLiteral("out"))),
              (QStringList{"a-wm-1.png", "a-wm.png", "c-wm.png"}));
    EXPECT_TRUE(summary.startsWith(QStringLiteral("3 of 4 files written.\n\nFailed (1):\n")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QDir::toNativeSeparators(path(QStringLiteral("notes.txt"))) +
                                 QStringLiteral(": Not read: ")))
        << summary.toStdString();
    // Written with the options chosen: the smallest PNG the single save makes at that effort.
    selectRow(0);
    dialogs->saveAnswers.push_back(path(QStringLiteral("single.png")));
    dialogs->dialogAnswers.push_back([](QDialog& d) {
        auto* effort = d.findChild<QComboBox*>(QStringLiteral("effort"));
        effort->setCurrentIndex(effort->count() - 1);
        return true;
    });
    window.btnSaveAsJPEG_Action();
    EXPECT_TRUE(readBytes(path(QStringLiteral("single.png"))) ==
                readBytes(path(QStringLiteral("out/a-wm.png"))));
}

TEST_F(BatchTest, ControlsChangedDuringTheRunDoNotReachIt) {
    QStringList sources;
    for (int i = 0; i < 8; ++i) {
        sources << writeImage(QStringLiteral("p%1.png").arg(i), seeded(420, 300, i));
        open(sources.last());
    }
    window.slideFontSize->setValue(40);
    window.popLocation->setCurrentIndex(window.popLocation->findText(QStringLiteral("Center")));
    window.locDX->setText(QStringLiteral("7"));
    const WatermarkSettings captured = window.currentSettings();
    window.batchCommands().session().setWorkers(1);
    startBatch(path(QStringLiteral("out")), QStringLiteral("PNG"));
    // Everything a run could read, changed while it goes.
    window.edtWatermarkText->setText(QStringLiteral("changed"));
    window.popLocation->setCurrentIndex(window.popLocation->findText(QStringLiteral("Top Left")));
    window.slideOpacity->setValue(100);
    window.slideFontSize->setValue(90);
    window.WatermarkScaleToPicture()->trigger();
    selectFormat(window.popFileFormat, QStringLiteral("JPEG"));
    ASSERT_TRUE(waitForBatch());
    for (const QString& source : sources) {
        const QString written =
            path(QStringLiteral("out/") + QFileInfo(source).completeBaseName() + ".png");
        EXPECT_TRUE(sameImage(QImage(written), composedFrom(source, captured)))
            << written.toStdString();
    }
}

TEST_F(BatchTest, ScaleToPictureInPreviewDragAndBatch) {
    const QString small = writeImage(QStringLiteral("small.png"), seeded(600, 300, 1));
    const QString large = writeImage(QStringLiteral("large.png"), seeded(1000, 2000, 2));
    open(small);
    open(large);
    window.slideFontSize->setValue(40);
    window.popLocation->setCurrentIndex(window.popLocation->findText(QStringLiteral("Right")));
    window.locDX->setText(QStringLiteral("-20"));
    const WatermarkSettings design = window.currentSettings();
    const Rect unscaled = *window.WatermarkBounds;

    window.WatermarkScaleToPicture()->trigger();
    ASSERT_TRUE(window.batchCommands().scaleToPicture());
    EXPECT_DOUBLE_EQ(window.batchCommands().watermarkScale(), 1.0);  // shorter side 1000
    EXPECT_EQ(window.WatermarkBounds->width, unscaled.width);
    selectRow(0);
    EXPECT_DOUBLE_EQ(window.batchCommands().watermarkScale(), 0.3);
    EXPECT_TRUE(sameImage(window.marked->image(),
                          composedFrom(small, WatermarkScaling::apply(design, 0.3))));
    EXPECT_EQ(window.locDX->text(), QStringLiteral("-20")) << "the design is not rewritten";

    // Dragging moves the watermark with the mouse: the design's offset moves by 1 / 0.3 as much.
    // (The small picture fits the canvas, so it is shown 1:1.)
    const Rect before = *window.WatermarkBounds;
    drag(insideWatermark(), -30, 12);
    EXPECT_EQ(window.locDX->text(), QStringLiteral("-120"));
    EXPECT_EQ(window.locDY->text(), QStringLiteral("40"));
    EXPECT_EQ(window.WatermarkBounds->left, before.left - 30);
    EXPECT_EQ(window.WatermarkBounds->top, before.top + 12);

    const WatermarkSettings dragged = window.currentSettings();
    startBatch(path(QStringLiteral("out")), QStringLiteral("PNG"));
    ASSERT_TRUE(waitForBatch());
    EXPECT_TRUE(sameImage(QImage(path(QStringLiteral("out/small.png"))),
                          composedFrom(small, WatermarkScaling::apply(dragged, 0.3))));
    EXPECT_TRUE(
        sameImage(QImage(path(QStringLiteral("out/large.png"))), composedFrom(large, dragged)));

    // Off again: pixels as the design says, on every picture.
    window.WatermarkScaleToPicture()->trigger();
    EXPECT_TRUE(sameImage(window.marked->image(), composedFrom(small, dragged)));
}

TEST_F(BatchTest, OwnPlacementIsKeptPerRowAndUsedByTheBatch) {
    const QStringList sources = writePictures(3, 3);
    selectRow(0);
    place("Top", "3", "4");
    const WatermarkPlacement common = placementShown();

    selectRow(1);
    EXPECT_EQ(placementShown(), common) << "ordinary rows share the placement";
    EXPECT_FALSE(window.WatermarkOwnPlacement()->isChecked());
    window.WatermarkOwnPlacement()->trigger();
    EXPECT_TRUE(window.WatermarkOwnPlacement()->isChecked());
    EXPECT_EQ(placementShown(), common) << "an own placement starts from the common one";
    place("Bottom Right", "-5", "-6");
    const WatermarkPlacement own = placementShown();
    EXPECT_EQ(window.lstFiles->topLevelItem(1)->text(0), QStringLiteral("p1.png *"));
    EXPECT_EQ(window.lstFiles->topLevelItem(0)->text(0), QStringLiteral("p0.png"));

    selectRow(2);
    EXPECT_EQ(placementShown(), common);
    EXPECT_FALSE(window.WatermarkOwnPlacement()->isChecked());
    EXPECT_TRUE(sameImage(window.marked->image(),
                          composedFrom(sources[2], common.appliedTo(window.currentSettings()))));
    selectRow(1);
    EXPECT_EQ(placementShown(), own);
    EXPECT_TRUE(window.WatermarkOwnPlacement()->isChecked());
    EXPECT_TRUE(sameImage(window.marked->image(),
                          composedFrom(sources[1], own.appliedTo(window.currentSettings()))));

    // The batch starts while the own row is shown: the others still get the common placement.
    ASSERT_EQ(sources.size(), 3);
    expectBatchPlacements(sources, 0, [&](int i) { return i == 1 ? own : common; });

    // Turned off: the row is ordinary again and the common placement comes back.
    window.WatermarkOwnPlacement()->trigger();
    EXPECT_EQ(placementShown(), common);
    EXPECT_EQ(window.lstFiles->topLevelItem(1)->text(0), QStringLiteral("p1.png"));
    selectRow(0);
    selectRow(1);
    EXPECT_EQ(placementShown(), common);
}

TEST_F(BatchTest, AFileAddedWhileAnOwnRowIsShownTakesTheCommonPlacement) {
    const QStringList sources = writePictures(3, 2);
    const auto [common, own] = placeFirstCommonSecondOwn();

    // The new row is selected without loading its picture again, which must not skip the change
    // of placement another row's selection makes.
    open(sources[2]);
    ASSERT_EQ(ImageList(window.lstFiles).ListIndex(), 2);
    EXPECT_EQ(placementShown(), common);
    EXPECT_FALSE(window.WatermarkOwnPlacement()->isChecked());
    EXPECT_TRUE(sameImage(window.marked->image(),
                          composedFrom(sources[2], common.appliedTo(window.currentSettings()))));

    // Moved there, the common placement moves for every ordinary row; the own row keeps its own.
    place("Left", "8", "9");
    const WatermarkPlacement moved = placementShown();
    selectRow(1);
    EXPECT_EQ(placementShown(), own);
    selectRow(0);
    EXPECT_EQ(placementShown(), moved);

    selectRow(1);
    ASSERT_EQ(sources.size(), 3);
    expectBatchPlacements(sources, 0, [&](int i) { return i == 1 ? own : moved; });
}

TEST_F(BatchTest, TheShownOwnRowTakenOffTheListGivesTheControlsBackTheCommonPlacement) {
    MenuItem* remove = window.MenuBar->Child(QStringLiteral("ListRemove"));
    MenuItem* clear = window.MenuBar->Child(QStringLiteral("ListClear"));
    struct Case {
        const char* how;
        std::function<void()> act;
        QStringList batch;  // what the list holds once p3.png is added after
    };
    const QStringList kept{"p0.png", "p2.png", "p3.png"};
    const Case cases[] = {
        {"Remove from List", [&] { remove->trigger(); }, kept},
        {"Delete in the list",
         [&] {
             window.lstFiles->setFocus();
             QTest::keyClick(window.lstFiles, Qt::Key_Delete);
         },
         kept},
        {"Clear List", [&] { clear->trigger(); }, {"p3.png"}},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const QStringList sources = writePictures(4, 3);
        const WatermarkPlacement common = placeFirstCommonSecondOwn().common;

        c.act();
        window.finishLoading();
        EXPECT_EQ(placementShown(), common) << "the row they showed is gone";

        // Changed with no row shown, the controls hold what every row placed in common gets: the
        // next row shown, a file added, and the batch.
        place("Left", "8", "9");
        const WatermarkPlacement moved = placementShown();
        if (window.lstFiles->topLevelItemCount() > 0) {
            selectRow(0);
            EXPECT_EQ(placementShown(), moved);
        }
        open(sources[3]);
        EXPECT_EQ(placementShown(), moved);
        const QString out = path(QStringLiteral("out%1").arg(run++));
        startBatch(out, QStringLiteral("PNG"));
        ASSERT_TRUE(waitForBatch());
        const WatermarkSettings settings = moved.appliedTo(window.currentSettings());
        ASSERT_EQ(filesIn(out), c.batch);
        for (const QString& name : c.batch) {
            EXPECT_TRUE(sameImage(QImage(out + QStringLiteral("/") + name),
                                  composedFrom(path(name), settings)))
                << name.toStdString();
        }
        clear->trigger();
    }
}

TEST_F(BatchTest, RowsTakenOffAroundTheShownRowLeaveEachPlacementWithItsRow) {
    const QStringList sources = writePictures(5, 5);
    const WatermarkPlacement common = placeFirstCommonSecondOwn().common;
    selectRow(3);
    window.WatermarkOwnPlacement()->trigger();
    place("Left", "8", "9");
    const WatermarkPlacement own = placementShown();
    ImageList list(window.lstFiles);

    // The window only takes off the row it shows. A row taken off some other way, by its index,
    // must leave the row shown as it was and move every row after it up, own placement and all.
    selectRow(2);
    const QImage shown = window.marked->image().copy();
    list.removeRow(1);  // placed on its own
    window.finishLoading();
    ASSERT_NE(window.marked, nullptr);
    EXPECT_EQ(placementShown(), common);
    EXPECT_EQ(ImageList(window.lstFiles).ListIndex(), 1);
    EXPECT_TRUE(sameImage(window.marked->image(), shown));
    EXPECT_FALSE(window.WatermarkOwnPlacement()->isChecked());

    selectRow(2);  // p3.png, now the third row
    EXPECT_EQ(placementShown(), own);
    list.removeRow(0);
    window.finishLoading();
    EXPECT_EQ(placementShown(), own);
    place("Center", "-1", "2");
    const WatermarkPlacement edited = placementShown();

    const QStringList names{"p2.png", "p3.png *", "p4.png"};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(window.lstFiles->topLevelItem(row)->text(0), names[row]);
    }
    for (const int row : {0, 2, 1}) {
        SCOPED_TRACE(row);
        selectRow(row);
        EXPECT_EQ(placementShown(), row == 1 ? edited : common);
        EXPECT_EQ(window.WatermarkOwnPlacement()->isChecked(), row == 1);
    }
    ASSERT_EQ(sources.size(), 5);
    expectBatchPlacements(sources, 2, [&](int i) { return i == 3 ? edited : common; });
}

TEST_F(BatchTest, AnOwnRowDeselectedStaysShownAndKeepsWhatIsChangedOnIt) {
    const QStringList sources = writePictures(2, 2);
    const auto [common, own] = placeFirstCommonSecondOwn();

    // Control-click takes the selection off the row but leaves its picture in the preview.
    QTreeWidgetItem* item = window.lstFiles->topLevelItem(1);
    QTest::mouseClick(window.lstFiles->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      window.lstFiles->visualItemRect(item).center());
    ASSERT_EQ(ImageList(window.lstFiles).ListIndex(), -1);
    EXPECT_EQ(placementShown(), own);
    place("Center", "1", "2");
    const WatermarkPlacement edited = placementShown();
    EXPECT_TRUE(sameImage(window.marked->image(),
                          composedFrom(sources[1], edited.appliedTo(window.currentSettings()))));

    selectRow(0);
    EXPECT_EQ(placementShown(), common);
    selectRow(1);
    EXPECT_EQ(placementShown(), edited);
}

TEST_F(BatchTest, ARowPlacedOnItsOwnIsStillTheRowOfItsFile) {
    const QStringList sources = writePictures(2, 2);
    selectRow(0);
    place("Top", "3", "4");
    const WatermarkPlacement common = placementShown();
    selectRow(1);
    const QString tip = window.lstFiles->topLevelItem(1)->toolTip(0);
    window.WatermarkOwnPlacement()->trigger();
    place("Bottom Right", "-5", "-6");
    const WatermarkPlacement own = placementShown();
    for (const bool placedOnItsOwn : {true, false}) {
        SCOPED_TRACE(placedOnItsOwn ? "placed on its own" : "own placement turned off");
        selectRow(0);
        // Added again, by itself and with its folder: its row is found, not listed twice.
        open(sources[1]);
        window.addFolder(dir.path());
        ASSERT_EQ(window.lstFiles->topLevelItemCount(), 2);
        EXPECT_EQ(ImageList(window.lstFiles).ListIndex(), 1);
        EXPECT_EQ(placementShown(), placedOnItsOwn ? own : common);
        EXPECT_EQ(window.lstFiles->topLevelItem(1)->toolTip(0), tip);
        window.WatermarkOwnPlacement()->trigger();  // off, for the second round
    }
}

TEST_F(BatchTest, MenuItemsFollowRowsTakenOffTheList) {
    MenuItem* remove = window.MenuBar->Child(QStringLiteral("ListRemove"));
    MenuItem* clear = window.MenuBar->Child(QStringLiteral("ListClear"));
    ASSERT_NE(remove, nullptr);
    ASSERT_NE(clear, nullptr);
    // Nothing here opens a menu, so nothing but the list's own changes may update the items.
    struct Case {
        const char* how;
        std::function<void()> act;
        int rowsLeft;
    };
    const Case cases[] = {
        {"Remove from List", [&] { remove->trigger(); }, 1},
        {"Delete in the list",
         [&] {
             window.lstFiles->setFocus();
             QTest::keyClick(window.lstFiles, Qt::Key_Delete);
         },
         1},
        {"Clear List", [&] { clear->trigger(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        for (int i = 0; i < 2; ++i) {
            open(writeImage(QStringLiteral("p%1.png").arg(i), seeded(60, 40, i)));
        }
        window.WatermarkOwnPlacement()->trigger();
        ASSERT_TRUE(window.WatermarkOwnPlacement()->isChecked());
        c.act();
        window.finishLoading();
        ASSERT_EQ(window.lstFiles->topLevelItemCount(), c.rowsLeft);
        EXPECT_FALSE(window.WatermarkOwnPlacement()->isEnabled()) << "no row is selected";
        EXPECT_FALSE(window.WatermarkOwnPlacement()->isChecked());
        EXPECT_EQ(window.FileWatermarkAll()->isEnabled(), c.rowsLeft > 0);
        clear->trigger();
    }
}

TEST_F(BatchTest, CancelEndsTheRunWithASummary) {
    for (int i = 0; i < 10; ++i) {
        open(writeImage(QStringLiteral("p%1.png").arg(i), seeded(800, 600, i)));
    }
    window.batchCommands().session().setWorkers(1);
    startBatch(path(QStringLiteral("out")), QStringLiteral("JPEG"));
    ASSERT_NE(dialogs->progressDialog, nullptr);
    // Cancel on the progress dialog, as the user presses it.
    dialogs->progressDialog->reject();
    ASSERT_TRUE(waitForBatch());
    const BatchOutcome& outcome = window.batchCommands().session().lastOutcome();
    EXPECT_TRUE(outcome.cancelled);
    const int written = outcome.count(BatchResult::Status::Written);
    EXPECT_LT(written, 10);
    EXPECT_EQ(filesIn(path(QStringLiteral("out"))).size(), written);
    EXPECT_TRUE(summary.contains(
        QStringLiteral("Cancelled: %1 files were not started.").arg(outcome.notStarted)))
        << summary.toStdString();
}

}  // namespace

namespace {

TEST_F(BatchTest, ClosingTheWindowDuringARunStopsItCleanly) {
    auto second = std::make_unique<wndInkbloom>();
    for (int i = 0; i < 6; ++i) {
        second->addFile(writeImage(QStringLiteral("p%1.png").arg(i), seeded(800, 600, i)));
        second->finishLoading();
    }
    second->batchCommands().session().setWorkers(1);
    dialogs->dialogAnswers.push_back([this](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("folder"))->setText(path(QStringLiteral("out")));
        return true;
    });
    second->FileWatermarkAll()->trigger();
    ASSERT_TRUE(second->batchCommands().session().running());
    second.reset();
    // Whatever was written before the window went is complete.
    for (const QString& name : filesIn(path(QStringLiteral("out")))) {
        EXPECT_FALSE(QImage(path(QStringLiteral("out/")) + name).isNull()) << name.toStdString();
    }
}

}  // namespace
