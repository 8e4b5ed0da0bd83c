/*
 * Parses the command line with CLI11 into CliOptions. A design is first read from --design or made
 * as a new window makes it. Each option that actually appeared is then checked and laid over that
 * design. An option counts as given through its CLI::Option count, so a value equal to the default
 * still overrides the design. Any problem returns a usage result: status 2, no options and a
 * one-line message. --help and --version return their text with status 0 instead.
 */
#include "CliOptions.h"

#include <CLI/CLI.hpp>
#include <QDate>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <sstream>

#include "BasicFunctions.h"
#include "DesignFile.h"
#include "PngReader.h"

#ifndef INKBLOOM_VERSION
// Used only when the build defines no version; version() then reports this value.
#define INKBLOOM_VERSION "0"
#endif

namespace {

// Printed after the option list by --help.
const char* const kExamples = R"(Examples:
  Watermark a shoot with a saved design, into ./out:
    inkbloom-cli --design studio.json --output out shoot/
  A one-off text, bottom right, 20 pixels in from the corner:
    inkbloom-cli --text "(c) Ada Photo" --size 36 --color "#FFFFFF" --opacity 60 \
                 --anchor "Bottom Right" --offset -20,-20 --output out a.jpg b.jpg
  A folder to PNG, the logo scaled to each picture:
    inkbloom-cli --mark logo.png --scale --format png --output png-out photos/
  Half of a large set on this machine, the other half elsewhere (--shard 2/2):
    inkbloom-cli --design studio.json --shard 1/2 --output out photos/

Exit status: 0 when every file was written or was there already, 1 when some failed (each is
named on standard error with its reason), 2 for a usage error (nothing is written), 130 when
stopped by Ctrl+C or SIGTERM (files being written are finished, none is left partial).)";

// argv holds bytes in the local 8-bit encoding, so each string CLI11 took from it is decoded with
// fromLocal8Bit, with its byte count given explicitly.
QString q(const std::string& s) {
    return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size()));
}

// Every usage error leaves options empty and sets status 2; the message is prefixed with the
// program name and points to --help.
CliParsed usage(const QString& message) {
    CliParsed p;
    p.exitStatus = 2;
    p.text = QStringLiteral("inkbloom-cli: ") + message + QStringLiteral(" (see --help)");
    return p;
}

// "X,Y" as two numbers, each in the number form the window's offset fields accept.
std::optional<std::pair<double, double>> offsetPair(const QString& text) {
    // Example: " 12.5 , -20" splits into two parts, each trimmed and parsed, giving (12.5, -20);
    // "5" or "1,2,3" fail on the part count.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2) {
        return std::nullopt;
    }
    std::pair<double, double> xy;
    for (int i = 0; i < 2; ++i) {
        const QString part = parts[i].trimmed();
        bool ok = false;
        const double v = part.toDouble(&ok);
        // The negated comparison also rejects NaN, since NaN compares false with everything; any
        // magnitude above Design::kMaxOffset fails as well.
        if (!ok || !(std::abs(v) <= Design::kMaxOffset)) {
            return std::nullopt;
        }
        (i == 0 ? xy.first : xy.second) = v;
    }
    return xy;
}

QString installedOrInstead(const QString& family, QString& warning) {
    // Only an exact family name among the installed families is kept as given.
    if (QFontDatabase::families().contains(family)) {
        return family;
    }
    // Otherwise the family the font matcher actually picks for that name is used, and the warning
    // names both.
    const QString instead = QFontInfo(QFont(family)).family();
    warning = QStringLiteral("the font \"%1\" is not installed; \"%2\" is used instead")
                  .arg(family, instead);
    return instead;
}

}  // namespace

QString CliOptions::version() {
    return QStringLiteral("inkbloom-cli " INKBLOOM_VERSION);
}

CliParsed CliOptions::parse(int argc, const char* const* argv) {
    CLI::App app{
        "Stamps a text or PNG watermark onto photos and saves them, as Inkbloom's "
        "\"Watermark All...\" does, without a display.",
        "inkbloom-cli"};
    app.footer(kExamples);
    // CLI11 reports --version, like --help, as a ParseError with exit code 0, so both reach the
    // catch below.
    app.set_version_flag("--version", version().toStdString());
    app.get_formatter()->column_width(30);

    // onExists starts as "skip", so when --on-exists is absent the mapping below gives
    // ExistsChoice::Skip.
    std::string designPath, text, font, color, anchor, offset, mark, format, output, suffix,
        onExists = "skip", shard, report;
    // These values reach the design only when their option's count is above zero, so their
    // starting values are never copied.
    int size = 0, opacity = 0, quality = 0, jobs = 0;
    long long maxBytes = 0;
    std::vector<std::string> inputs;

    app.add_option("--design", designPath, "A design saved by Inkbloom (File > Save Design...)")
        ->type_name("FILE");
    CLI::Option* textOpt = app.add_option("--text", text, "The watermark text")->type_name("T");
    CLI::Option* fontOpt = app.add_option("--font", font, "Font family")->type_name("F");
    // A size outside the design's font-size range fails during parsing and becomes a usage error.
    CLI::Option* sizeOpt = app.add_option("--size", size, "Font size in pixels")
                               ->type_name("N")
                               ->check(CLI::Range(Design::kMinFontSize, Design::kMaxFontSize));
    CLI::Option* colorOpt = app.add_option("--color", color, "Text colour")->type_name("#RRGGBB");
    CLI::Option* opacityOpt = app.add_option("--opacity", opacity, "Text opacity in per cent")
                                  ->type_name("N")
                                  ->check(CLI::Range(0, 100));
    CLI::Option* anchorOpt = app.add_option("--anchor", anchor,
                                            "Where the watermark goes: \"Top Left\", \"Top\", ..., "
                                            "\"Center\", ..., \"Bottom Right\"")
                                 ->type_name("\"Bottom Right\"");
    CLI::Option* offsetOpt =
        app.add_option("--offset", offset, "Pixels right and down from the anchor")
            ->type_name("X,Y");
    CLI::Option* markOpt =
        app.add_option("--mark", mark, "Stamp this PNG instead of the text")->type_name("LOGO.png");
    bool scale = false;
    CLI::Option* scaleOpt =
        app.add_flag("--scale", scale,
                     "Scale to Picture: sizes and offsets mean pixels on a picture whose shorter "
                     "side is 1000 pixels");
    CLI::Option* formatOpt =
        app.add_option("--format", format, "Output format")->type_name("jpeg|png|bmp|sgi|tga|psd");
    CLI::Option* qualityOpt = app.add_option("--quality", quality, "JPEG quality, 0 to 100")
                                  ->type_name("N")
                                  ->check(CLI::Range(0, 100));
    // At least 1 byte, and at most Design::kMaxSizeLimitBytes.
    CLI::Option* maxBytesOpt =
        app.add_option("--max-bytes", maxBytes,
                       "Largest JPEG file; the quality is lowered as far as needed")
            ->type_name("N")
            ->check(CLI::Range(1LL, static_cast<long long>(Design::kMaxSizeLimitBytes)));
    // A missing --output is a parse error, so nothing runs without a destination.
    app.add_option("--output", output, "Folder for the watermarked files (made if missing)")
        ->type_name("DIR")
        ->required();
    app.add_option("--suffix", suffix, "Added to each file's base name")->type_name("S");
    app.add_option("--on-exists", onExists,
                   "When the name is taken: skip (default), number (name-1.jpg, ...) or replace")
        ->type_name("number|replace|skip")
        ->check(CLI::IsMember({"number", "replace", "skip"}));
    app.add_option("--jobs", jobs, "Pictures worked on at once (default: one per core)")
        ->type_name("N")
        ->check(CLI::Range(1, 1024));
    app.add_option("--shard", shard,
                   "Take only the I-th of N shares of the sorted inputs, for several machines")
        ->type_name("I/N");
    app.add_option("--report", report,
                   "Write one JSON line per input: source, output, status, reason, milliseconds")
        ->type_name("FILE");
    // The positional collects every remaining argument; at least one is required.
    app.add_option("FILE-OR-FOLDER", inputs, "Pictures, and folders whose pictures to take")
        ->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        CliParsed p;
        // For --help and --version, app.exit writes the text into the two streams. That text is
        // gathered, trimmed and returned with status 0 and no options.
        if (e.get_exit_code() == 0) {
            std::ostringstream out, err;
            app.exit(e, out, err);
            p.text = q(out.str() + err.str()).trimmed();
            return p;
        }
        // Any other error, such as an unknown option or a failed range check, becomes a usage
        // message with CLI11's own wording.
        return usage(q(e.what()));
    }

    CliOptions o;
    CliParsed parsed;
    // A design file supplies the base. Its warning is kept, but a later --font replacement
    // overwrites it rather than adding to it.
    if (!designPath.empty()) {
        DesignReadResult read = DesignFile::read(q(designPath));
        if (!read.design) {
            return usage(QStringLiteral("the design \"%1\" could not be opened: %2")
                             .arg(q(designPath), read.reason));
        }
        o.design = *read.design;
        o.watermark = read.watermark;
        if (!read.warning.isEmpty()) {
            parsed.warning = read.warning;
        }
    } else {
        // What a new window shows.
        o.design.text = QStringLiteral("Copyright \u00A9") + Str(QDate::currentDate().year());
        // Helvetica is resolved to whatever family the font matcher gives for it on this machine.
        o.design.fontFamily = QFontInfo(QFont(QStringLiteral("Helvetica"))).family();
    }

    Design& d = o.design;
    // Each option below replaces only its own field, and only when it appeared on the command
    // line.
    if (textOpt->count() > 0) {
        d.text = q(text);
        // Giving --text switches the design back to a text watermark, even when the design file
        // used a PNG.
        d.useFile = false;
    }
    if (fontOpt->count() > 0) {
        QString warning;
        d.fontFamily = installedOrInstead(q(font), warning);
        if (!warning.isEmpty()) {
            parsed.warning = warning;
        }
    }
    if (sizeOpt->count() > 0) {
        d.fontSize = size;
    }
    if (colorOpt->count() > 0) {
        const std::optional<QRgb> rgb = Design::colorFromText(q(color));
        if (!rgb) {
            return usage(
                QStringLiteral("--color: \"%1\" is not a colour written as #RRGGBB").arg(q(color)));
        }
        d.color = *rgb;
    }
    if (opacityOpt->count() > 0) {
        d.opacity = opacity;
    }
    if (anchorOpt->count() > 0) {
        const QStringList& anchors = Design::anchors();
        // Matching ignores case, and the stored value is the entry from Design::anchors(), so
        // "bottom right" is stored with that entry's own spelling.
        const auto it = std::find_if(anchors.begin(), anchors.end(), [&](const QString& a) {
            return a.compare(q(anchor), Qt::CaseInsensitive) == 0;
        });
        if (it == anchors.end()) {
            return usage(QStringLiteral("--anchor: \"%1\" is not one of %2")
                             .arg(q(anchor), anchors.join(QStringLiteral(", "))));
        }
        d.anchor = *it;
    }
    if (offsetOpt->count() > 0) {
        const auto xy = offsetPair(q(offset));
        if (!xy) {
            return usage(QStringLiteral("--offset: \"%1\" is not two numbers X,Y within %2")
                             .arg(q(offset))
                             .arg(Design::kMaxOffset, 0, 'f', 0));
        }
        d.offsetX = xy->first;
        d.offsetY = xy->second;
    }
    if (markOpt->count() > 0) {
        // The PNG is read now, so an unreadable logo stops the command before any picture is
        // touched. On success, the picture and its path replace the design's watermark, and the
        // design switches to using the file.
        ReadResult png = PngReader::openWithMask(q(mark), 0.0);
        if (!png.picture) {
            return usage(QStringLiteral("--mark: \"%1\" cannot be read as PNG (%2)")
                             .arg(q(mark), png.reason));
        }
        o.watermark = std::move(png.picture);
        d.watermarkPath = q(mark);
        d.useFile = true;
    }
    if (scaleOpt->count() > 0) {
        d.scaleToPicture = true;
    }
    if (formatOpt->count() > 0) {
        const std::optional<Design::Format> f = Design::formatNamed(q(format));
        if (!f) {
            return usage(QStringLiteral("--format: \"%1\" is not one of %2")
                             .arg(q(format), Design::formatNames().join(QStringLiteral(", "))));
        }
        d.format = *f;
    }
    if (qualityOpt->count() > 0) {
        d.jpegQuality = quality;
    }
    if (maxBytesOpt->count() > 0) {
        d.sizeLimit = true;
        d.sizeLimitBytes = maxBytes;
    }
    // Reached when the design file sets useFile but supplied no watermark picture, and no --mark
    // gave one.
    if (d.useFile && !o.watermark) {
        return usage(QStringLiteral("the design uses a PNG watermark but names none"));
    }

    o.outputFolder = q(output);
    o.suffix = q(suffix);
    // The IsMember check has already limited onExists to these three words.
    o.existsChoice = onExists == "number"    ? ExistsChoice::AddNumber
                     : onExists == "replace" ? ExistsChoice::Replace
                                             : ExistsChoice::Skip;
    // Stays 0 when --jobs is absent.
    o.jobs = jobs;
    if (!shard.empty()) {
        const QStringList parts = q(shard).split(QLatin1Char('/'));
        bool okIndex = false, okCount = false;
        // Example: "2/3" gives index 2 of 3, while "2", "a/b", "0/2" and "3/2" are refused; with
        // no '/' both ok flags stay false.
        const int index = parts.size() == 2 ? parts[0].toInt(&okIndex) : 0;
        const int count = parts.size() == 2 ? parts[1].toInt(&okCount) : 0;
        if (!okIndex || !okCount || count < 1 || index < 1 || index > count) {
            return usage(
                QStringLiteral("--shard: \"%1\" is not I/N with 1 <= I <= N").arg(q(shard)));
        }
        o.shardIndex = index;
        o.shardCount = count;
    }
    // An empty path means no report is written.
    o.reportPath = q(report);
    for (const std::string& input : inputs) {
        o.inputs << q(input);
    }
    parsed.options = std::move(o);
    return parsed;
}
