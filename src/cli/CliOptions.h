#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "BatchJob.h"
#include "Design.h"
#include "Picture.h"

struct CliParsed;

// What the command line asks for, once every option has been checked: the design (a design file
// with the options laid over it), the inputs as given, and how the batch runs.
struct CliOptions {
    Design design;
    // The PNG watermark the design names, already read; null when it names none.
    std::shared_ptr<const Picture> watermark;
    QStringList inputs;
    QString outputFolder;
    QString suffix;
    // Skip by default, so a run repeated after an interruption only fills the gaps.
    ExistsChoice existsChoice = ExistsChoice::Skip;
    int jobs = 0;  // 0: one worker per hardware thread
    // This run's share of the sorted inputs: the index-th (from 1) of count shares.
    int shardIndex = 1;
    int shardCount = 1;
    QString reportPath;

    // Needs a running QGuiApplication: fonts are checked against those installed.
    static CliParsed parse(int argc, const char* const* argv);

    static QString version();
};

// Either options to run, or a text to print and the status to exit with: 0 after --help and
// --version (the text goes to standard output), 2 for a usage error (one line for standard
// error, and nothing is written).
struct CliParsed {
    std::optional<CliOptions> options;
    int exitStatus = 0;
    QString text;
    // Something the user should know that does not stop the run (a font replaced).
    QString warning;
};
