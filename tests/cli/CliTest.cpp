/*
 * Runs the command-line program as a separate process and checks it against the window's own save,
 * its exit statuses, its progress output, interruption, existing outputs and sharded runs. The
 * helper cli strips the display variables, starts the program, waits up to two minutes and hands
 * back the exit code with standard error. The helper tree snapshots an output folder so that two
 * runs can be compared byte for byte. CliTest builds on WindowTest, whose path, dir, open, dialogs
 * and window the tests use to make inputs and drive the window.
 */
#include <signal.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "DesignCommands.h"
#include "DesignFile.h"
#include "ImageReader.h"
#include "MenuBar1.h"
#include "MenuItem.h"
#include "TestFiles.h"
#include "WindowTestSupport.h"

using namespace window_test;

namespace {

// Result of one run: status holds the exit code, or -1 when the process did not end normally, such
// as when a signal killed it.
struct CliRunResult {
    int status = -1;
    QString errors;
};

// The command line as a script runs it: its own process, no display.
CliRunResult cli(const QStringList& arguments, const QString& workingFolder = QString()) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the platform and display variables gone, a program that needs a GUI platform fails here
    // instead of passing because the test machine has a display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    process.setProcessEnvironment(env);
    if (!workingFolder.isEmpty()) {
        process.setWorkingDirectory(workingFolder);
    }
    process.start(QStringLiteral(INKBLOOM_CLI), arguments);
    // The wait's result is not checked; the exit status read below decides what the test sees.
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Every file below a folder, by path relative to it, with its bytes.
QMap<QString, QByteArray> tree(const QString& folder) {
    QMap<QString, QByteArray> files;
    // QDir::Hidden brings in dot files too, so a hidden file left behind in one folder makes two
    // snapshots differ.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Keys are relative to the folder, so snapshots of two different output folders compare
        // equal when their contents match.
        files.insert(QDir(folder).relativeFilePath(file), readBytes(file));
    }
    return files;
}

// A photo with a partly transparent band, so formats that keep transparency and formats that
// flatten it both have something to get right.
QImage translucentPhoto(int width, int height) {
    QImage image = photo(width, height).convertToFormat(QImage::Format_ARGB32);
    // Only the top quarter of the rows gets the ramp. For 230 by 170 that is rows 0 to 41, with
    // alpha 0 at x 0 rising to 229*255/230, which is 253, at the right edge.
    for (int y = 0; y < height / 4; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb c = image.pixel(x, y);
            image.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), (x * 255) / width));
        }
    }
    return image;
}

class CliTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // INKBLOOM_CLI is a path fixed at build time; without the program every test would fail on
        // its first run, so this stops them at once.
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(INKBLOOM_CLI)));
    }

    // A design file for a text watermark in an installed font.
    QString designFile() {
        Design d;
        d.text = QStringLiteral("Studio \u00A9 2026");
        d.fontFamily = QStringLiteral("DejaVu Sans");
        d.fontSize = 31;
        d.color = qRgb(250, 40, 120);
        d.opacity = 70;
        d.anchor = QStringLiteral("Bottom Right");
        d.offsetX = -7;
        d.offsetY = -3;
        const QString at = path(QStringLiteral("design.json"));
        // EXPECT rather than ASSERT, so the path is still returned when writing fails.
        EXPECT_TRUE(DesignFile::write(at, d).ok);
        return at;
    }

    // Pictures numbered name0.png, name1.png, ... in a folder of their own.
    QString folderOf(const QString& name, int count, int width, int height) {
        const QString folder = path(name);
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            // Each picture is one pixel wider than the one before, so that no two outputs are the
            // same. For example, folderOf("a", 7, 64, 48) gives a0.png at 64 wide through a6.png
            // at 70 wide.
            const QImage picture = photo(width + i, height);
            EXPECT_TRUE(picture.save(QStringLiteral("%1/%2%3.png").arg(folder, name).arg(i)));
        }
        return folder;
    }
};

// For each format, a file saved through the window with a design must match, byte for byte, what
// the command line writes with the same design and source.
TEST_F(CliTest, WritesWhatTheWindowsSaveWritesInEveryFormat) {
    const QString design = designFile();
    const QString source = writeImage(QStringLiteral("beach.png"), translucentPhoto(230, 170));
    open(source);
    // The queued answer is taken by the open dialog that FileOpenDesign raises, so it has to be
    // pushed before the trigger.
    dialogs->openAnswers.push_back(design);
    window.MenuBar->Child(QStringLiteral("FileOpenDesign"))->trigger();

    const struct {
        const char* popup;
        const char* name;
        const char* extension;
    } formats[] = {{"JPEG", "jpeg", "jpg"},       {"PNG", "png", "png"},
                   {"Windows BMP", "bmp", "bmp"}, {"SGI", "sgi", "sgi"},
                   {"Targa TGA", "tga", "tga"},   {"Photoshop PSD", "psd", "psd"}};
    for (const auto& f : formats) {
        window.popFileFormat->setCurrentIndex(window.popFileFormat->findText(f.popup));
        const QString saved = path(QStringLiteral("saved.") + f.extension);
        dialogs->saveAnswers.push_back(saved);
        // The design's options: JPEG quality 75 with no size limit; the others as preset.
        dialogs->dialogAnswers.push_back([](QDialog& dialog) {
            if (auto* target = dialog.findChild<QSpinBox*>(QStringLiteral("targetKB"))) {
                target->setValue(0);
            }
            if (auto* quality = dialog.findChild<QSpinBox*>(QStringLiteral("quality"))) {
                quality->setValue(75);
            }
            return true;
        });
        // The button saves in whatever format popFileFormat shows, which is why each format's
        // saved file gets its own extension.
        QTest::mouseClick(window.btnSaveAsJPEG, Qt::LeftButton);
        ASSERT_TRUE(QFileInfo::exists(saved)) << f.name;

        const QString out = path(QStringLiteral("out-") + f.name);
        const CliRunResult run =
            cli({"--design", design, "--format", f.name, "--output", out, source});
        ASSERT_EQ(run.status, 0) << run.errors.toStdString();
        // The output is named after the source's base name with the format's extension: beach.png
        // with bmp becomes out-bmp/beach.bmp.
        const QByteArray written = readBytes(out + QStringLiteral("/beach.") + f.extension);
        EXPECT_FALSE(written.isEmpty()) << f.name;
        EXPECT_TRUE(written == readBytes(saved)) << f.name << ": the files differ";
    }
}

// Status 0 means every file was written, 1 means some input failed while the rest were still
// written, and 2 means a usage error.
TEST_F(CliTest, ExitStatusSaysWhetherEverythingWasWritten) {
    const QString good = writeImage(QStringLiteral("good.png"), photo(50, 40));
    const QString bad = writeBytes(QStringLiteral("bad.png"), "not a picture at all");

    const CliRunResult fine = cli({"--text", "x", "--output", path("ok"), good});
    EXPECT_EQ(fine.status, 0) << fine.errors.toStdString();
    EXPECT_TRUE(fine.errors.isEmpty()) << fine.errors.toStdString();

    // With no --format the output is JPEG, hence some/good.jpg, which is written even though
    // bad.png fails.
    const CliRunResult some = cli({"--text", "x", "--output", path("some"), good, bad});
    EXPECT_EQ(some.status, 1);
    EXPECT_TRUE(some.errors.contains(bad + QStringLiteral(": Not read")))
        << some.errors.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path("some/good.jpg")));

    // Usage errors: one line, and nothing written, not even the output folder.
    writeBytes(QStringLiteral("future.json"), R"({"kind": "inkbloom design", "version": 9})");
    // The first case has no --output; each other case has exactly one bad option value or bad
    // input.
    const QStringList usage[] = {
        {"--text", "x", good},
        {"--output", path("u"), "--size", "3", good},
        {"--output", path("u"), "--anchor", "Middle", good},
        {"--output", path("u"), "--color", "pink", good},
        {"--output", path("u"), "--shard", "3/2", good},
        {"--output", path("u"), "--on-exists", "merge", good},
        {"--output", path("u"), "--design", path("future.json"), good},
        {"--output", path("u"), "--mark", bad, good},
        {"--output", path("u"), path("nowhere.jpg")},
        {"--output", path("u"), "--unknown", good},
    };
    for (const QStringList& arguments : usage) {
        const CliRunResult run = cli(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
        // After trimming, no newline may remain, so the message is a single line.
        EXPECT_EQ(run.errors.trimmed().count(QLatin1Char('\n')), 0) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.startsWith(QStringLiteral("inkbloom-cli: ")));
        // The output folder must not exist, so every argument is checked before anything is
        // created.
        EXPECT_FALSE(QFileInfo::exists(path("u")));
    }
    EXPECT_TRUE(cli({"--design", path("future.json"), "--output", path("u"), good})
                    .errors.contains(QStringLiteral("version is 9")));
}

TEST_F(CliTest, ProgressBarOnlyOnATerminal) {
    const QString a = writeImage(QStringLiteral("a.png"), photo(40, 30));
    const QString b = writeImage(QStringLiteral("b.png"), photo(30, 40));
    // `script` gives the command a terminal and passes on what it writes there.
    QProcess terminal;
    const QString command = QStringLiteral("%1 --text x --output %2 %3 %4")
                                .arg(QStringLiteral(INKBLOOM_CLI), path("tty"), a, b);
    // script runs the command on a terminal of its own: -q keeps its own messages out, -e passes
    // on the command's exit code, -c gives the command, and /dev/null takes the typescript.
    terminal.start(QStringLiteral("script"), {"-qec", command, "/dev/null"});
    ASSERT_TRUE(terminal.waitForFinished(60000));
    EXPECT_EQ(terminal.exitCode(), 0);
    const QByteArray shown = terminal.readAllStandardOutput();
    // The count after each bar, here 1/2 and then 2/2, shows the bar moves once per file.
    EXPECT_TRUE(shown.contains("] 1/2")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("] 2/2")) << shown.toStdString();

    // Here standard error is a pipe, not a terminal, so no bar may appear.
    const CliRunResult quiet = cli({"--text", "x", "--output", path("pipe"), a, b});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_TRUE(quiet.errors.isEmpty()) << quiet.errors.toStdString();
}

TEST_F(CliTest, InterruptStopsWithStatus130AndLeavesOnlyWholeFiles) {
    const QString in = folderOf(QStringLiteral("big"), 12, 1600, 1200);
    for (const int signal : {SIGINT, SIGTERM}) {
        const QString out = path(QStringLiteral("out%1").arg(signal));
        const QString report = path(QStringLiteral("report%1.jsonl").arg(signal));
        QProcess process;
        // One job with twelve large PNGs keeps the run long enough for the signal to arrive
        // mid-batch.
        process.start(QStringLiteral(INKBLOOM_CLI), {"--text", "stop", "--format", "png", "--jobs",
                                                     "1", "--output", out, "--report", report, in});
        ASSERT_TRUE(process.waitForStarted());
        // Stopped once the first file is there, well before the last.
        for (int i = 0; i < 600 && QDir(out).entryList(QDir::Files).isEmpty(); ++i) {
            QThread::msleep(20);
        }
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(process.exitCode(), 130) << signal;

        // Hidden files are listed too, so a partial file left under a dot name would fail the .png
        // and readability checks.
        const QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden);
        EXPECT_GE(left.size(), 1);
        EXPECT_LT(left.size(), 12);
        for (const QString& name : left) {
            EXPECT_TRUE(name.endsWith(QLatin1String(".png"))) << name.toStdString();
            EXPECT_NE(ImageReader::OpenAsPicture(out + QLatin1Char('/') + name).picture, nullptr)
                << name.toStdString();
        }
        // The report still has a line for every input.
        EXPECT_EQ(readBytes(report).count('\n'), 12);

        // Run again: the gaps are filled and the run ends well.
        const CliRunResult again = cli({"--text", "stop", "--format", "png", "--output", out, in});
        EXPECT_EQ(again.status, 0) << again.errors.toStdString();
        EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 12);
    }
}

TEST_F(CliTest, ExistingFilesAreSkippedNumberedOrReplacedButNeverAnInput) {
    const QString source = writeImage(QStringLiteral("shot.png"), photo(60, 50));
    const QString out = path(QStringLiteral("out"));
    QDir().mkpath(out);
    const QString taken = out + QStringLiteral("/shot.png");
    const QByteArray old = "an older file";
    const QStringList base = {"--text", "x",        "--format",      "png", "--output",
                              out,      "--report", path("r.jsonl"), source};

    // With no --on-exists the existing file is kept untouched and the report marks the input as
    // skipped.
    writeBytes(QStringLiteral("out/shot.png"), old);
    const CliRunResult skip = cli(base);
    EXPECT_EQ(skip.status, 0);
    EXPECT_EQ(readBytes(taken), old);
    // With a single input the report is a single JSON line, so it parses as one object.
    const QJsonObject line = QJsonDocument::fromJson(readBytes(path("r.jsonl"))).object();
    EXPECT_EQ(line[QStringLiteral("status")].toString(), QStringLiteral("skipped"));
    EXPECT_EQ(line[QStringLiteral("source")].toString(), source);
    EXPECT_TRUE(line[QStringLiteral("milliseconds")].isDouble());

    // number leaves shot.png alone and writes the new picture as shot-1.png.
    const CliRunResult number = cli(QStringList{"--on-exists", "number"} + base);
    EXPECT_EQ(number.status, 0);
    EXPECT_EQ(readBytes(taken), old);
    EXPECT_NE(ImageReader::OpenAsPicture(out + QStringLiteral("/shot-1.png")).picture, nullptr);

    const CliRunResult replace = cli(QStringList{"--on-exists", "replace"} + base);
    EXPECT_EQ(replace.status, 0);
    // replace overwrites shot.png, which must now equal the numbered output made from the same
    // source.
    EXPECT_EQ(readBytes(taken), readBytes(out + QStringLiteral("/shot-1.png")));

    // Written into the inputs' own folder under the same name: refused, the input kept.
    const QByteArray original = readBytes(source);
    // The output folder is the source's own folder, so the PNG output would land on the input
    // itself; replace must still refuse it.
    const CliRunResult self = cli({"--text", "x", "--format", "png", "--on-exists", "replace",
                                   "--output", dir.path(), source});
    EXPECT_EQ(self.status, 1);
    EXPECT_TRUE(self.errors.contains(QStringLiteral("listed files"))) << self.errors.toStdString();
    EXPECT_EQ(readBytes(source), original);
}

TEST_F(CliTest, SharesRunThroughParallelWriteExactlyTheWholeRunsFiles) {
    const QString a = folderOf(QStringLiteral("a"), 7, 64, 48);
    const QString b = folderOf(QStringLiteral("b"), 4, 80, 40);
    // The same base name in two folders: numbered alike whether shared or not.
    writeImage(QStringLiteral("b/a0.png"), photo(30, 30));
    const QStringList common = {"--text",      "Shared", "--format", "png",
                                "--on-exists", "number", "--jobs",   "1"};

    const CliRunResult whole = cli(common + QStringList{"--output", path("whole"), a, b});
    ASSERT_EQ(whole.status, 0) << whole.errors.toStdString();

    QProcess parallel;
    parallel.setWorkingDirectory(dir.path());
    // GNU parallel starts three copies with {} set to 1, 2 and 3; --halt now,fail=1 stops the rest
    // once one fails, so the exit code reports the failure.
    parallel.start(
        QStringLiteral("parallel"),
        QStringList{"--halt", "now,fail=1", QStringLiteral(INKBLOOM_CLI)} + common +
            QStringList{"--shard", "{}/3", "--output", path("shared"), a, b, ":::", "1", "2", "3"});
    ASSERT_TRUE(parallel.waitForFinished(120000));
    ASSERT_EQ(parallel.exitCode(), 0) << parallel.readAllStandardError().toStdString();

    const QMap<QString, QByteArray> expected = tree(path("whole"));
    // 7 pictures from a, 4 from b and the extra a0.png make 12 files.
    EXPECT_EQ(expected.size(), 12);
    // Comparing the file names first gives a readable failure; the next line then compares the
    // bytes as well.
    EXPECT_EQ(tree(path("shared")).keys(), expected.keys());
    EXPECT_TRUE(tree(path("shared")) == expected);
}

}  // namespace
