/*
 * Turns a Design into a versioned JSON document and back again. parse checks the syntax, the kind
 * tag and the version first, then hands each settings group to a Members reader. All the readers
 * share one problem text, so the first bad member stops every later read and the whole design is
 * refused, while members left out keep Design's defaults. read adds file-system checks on top of
 * parse: the watermark PNG must exist and decode, and a font that is not installed is replaced by
 * the family Qt draws instead. toJson writes the same keys and stores the PNG path relative to the
 * design's folder when it can, which resolved undoes on reading.
 */
#include "DesignFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <cmath>
#include <nlohmann/json.hpp>

#include "PngReader.h"
#include "SafeFile.h"

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The value the top-level "kind" member must equal; parse refuses any other JSON.
const char* const kKind = "inkbloom design";
// The longest text the window's text field takes.
constexpr qsizetype kMaxTextLength = 32767;

// Pairs each BMP header with the name design files use for it. The table's order gives the index
// that choice returns when reading, and toJson searches the table when writing.
struct BmpHeaderName {
    ImageWriter::BmpHeader header;
    const char* name;
};
constexpr BmpHeaderName kBmpHeaders[] = {{ImageWriter::BmpHeader::V3, "v3"},
                                         {ImageWriter::BmpHeader::V4, "v4"},
                                         {ImageWriter::BmpHeader::V5, "v5"}};

// Converts between nlohmann's std::string and QString; Qt treats the bytes as UTF-8 in both
// directions.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string u(const QString& s) {
    return s.toStdString();
}

// Reads the members of one object, keeping the first problem it meets. A member that is absent
// keeps the design's default, so a file written by hand may leave out what it does not change.
class Members {
  public:
    // The problem text is held by reference and shared with every reader made for a nested group,
    // so a failure in one silences all the others.
    Members(const json& object, QString& problem) : object_(object), problem_(problem) {}

    bool failed() const { return !problem_.isEmpty(); }

    // An absent key leaves out unchanged. The length is counted in QString units, so a "text" of
    // 40000 characters fails against kMaxTextLength.
    void text(const char* key, const QString& label, QString& out, qsizetype maxLength) {
        const json* v = find(key);
        if (v == nullptr) {
            return;
        }
        if (!v->is_string()) {
            fail(QStringLiteral("the %1 is not a text").arg(label));
            return;
        }
        const QString value = q(v->get<std::string>());
        if (value.size() > maxLength) {
            fail(QStringLiteral("the %1 is longer than %2 characters").arg(label).arg(maxLength));
            return;
        }
        out = value;
    }

    void boolean(const char* key, const QString& label, bool& out) {
        const json* v = find(key);
        if (v == nullptr) {
            return;
        }
        if (!v->is_boolean()) {
            fail(QStringLiteral("\"%1\" is neither true nor false").arg(label));
            return;
        }
        out = v->get<bool>();
    }

    // Accepts any JSON number with a whole value, so 12.0 is read as 12 while 12.5 fails. The
    // range is tested in double before the cast, so no out-of-range value reaches Int: "size": 200
    // gives "the font size 200 is outside 9 to 128".
    template <typename Int>
    void integer(const char* key, const QString& label, Int& out, std::int64_t min,
                 std::int64_t max) {
        const json* v = find(key);
        if (v == nullptr) {
            return;
        }
        if (!v->is_number()) {
            fail(QStringLiteral("the %1 is not a number").arg(label));
            return;
        }
        const double d = v->get<double>();
        if (!v->is_number_integer() && !v->is_number_unsigned() && d != std::floor(d)) {
            fail(QStringLiteral("the %1 %2 is not a whole number").arg(label).arg(d));
            return;
        }
        if (d < static_cast<double>(min) || d > static_cast<double>(max)) {
            fail(QStringLiteral("the %1 %2 is outside %3 to %4")
                     .arg(label, QString::number(d, 'g', 17))
                     .arg(min)
                     .arg(max));
            return;
        }
        out = static_cast<Int>(d);
    }

    // The test is negated so that a NaN, which fails every comparison, is refused too. The limit
    // bounds both signs: 1e6 allows -1e6 to 1e6.
    void number(const char* key, const QString& label, double& out, double limit) {
        const json* v = find(key);
        if (v == nullptr) {
            return;
        }
        if (!v->is_number()) {
            fail(QStringLiteral("the %1 is not a number").arg(label));
            return;
        }
        const double d = v->get<double>();
        if (!(std::abs(d) <= limit)) {
            fail(QStringLiteral("the %1 %2 is outside %3 to %4")
                     .arg(label, QString::number(d, 'g', 17))
                     .arg(-limit, 0, 'f', 0)
                     .arg(limit, 0, 'f', 0));
            return;
        }
        out = d;
    }

    // A text that must be one of `choices` (matched without regard to case); gives its index.
    void choice(const char* key, const QString& label, const QStringList& choices, int& out) {
        QString value;
        text(key, label, value, 100);
        // text leaves value empty both when the key is absent and when it fails, so failed and
        // find decide whether a match is tried. An absent key keeps out as the caller set it, and
        // "top left" matches "Top Left".
        if (failed() || find(key) == nullptr) {
            return;
        }
        for (int i = 0; i < choices.size(); ++i) {
            if (value.compare(choices[i], Qt::CaseInsensitive) == 0) {
                out = i;
                return;
            }
        }
        fail(QStringLiteral("the %1 \"%2\" is not one of %3")
                 .arg(label, value, choices.join(QStringLiteral(", "))));
    }

    // An absent group gives null without failing, so its settings keep their defaults; a present
    // member that is not an object fails.
    const json* object(const char* key, const QString& label) {
        const json* v = find(key);
        if (v != nullptr && !v->is_object()) {
            fail(QStringLiteral("\"%1\" is not a group of settings").arg(label));
            return nullptr;
        }
        return v;
    }

    // Only the first problem is kept, so the message names the earliest bad member in reading
    // order.
    void fail(const QString& why) {
        if (problem_.isEmpty()) {
            problem_ = why;
        }
    }

  private:
    // Once a problem is recorded, every key looks absent, so the readers after a failure change
    // nothing.
    const json* find(const char* key) {
        if (failed()) {
            return nullptr;
        }
        const auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }

    const json& object_;
    QString& problem_;
};

// A relative path is taken against the design file's folder and an absolute one is kept, then both
// are cleaned: "logos/../mark.png" in /a becomes /a/mark.png. Empty stays empty and means no
// watermark.
QString resolved(const QString& stored, const QString& folder) {
    if (stored.isEmpty()) {
        return {};
    }
    return QDir::cleanPath(QDir(folder).absoluteFilePath(stored));
}

// Relative when the file lies in the folder or below it, otherwise absolute.
QString stored(const QString& path, const QString& folder) {
    if (path.isEmpty()) {
        return {};
    }
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString relative = QDir(folder).relativeFilePath(absolute);
    // A path at or above the folder's parent is stored absolute, and so is any result Qt can only
    // give as absolute. For folder /d, /d/logo.png is stored as "logo.png" and /e/logo.png as
    // itself.
    if (relative.startsWith(QLatin1String("../")) || relative == QLatin1String("..") ||
        QDir::isAbsolutePath(relative)) {
        return absolute;
    }
    return relative;
}

// Reads the watermark group in a fixed order, whatever order the file uses; after the first
// failure Members skips the rest.
void readWatermark(Members& m, Design& d, const QString& folder) {
    m.text("text", QStringLiteral("watermark text"), d.text, kMaxTextLength);
    m.text("font", QStringLiteral("font"), d.fontFamily, 1000);
    m.integer("size", QStringLiteral("font size"), d.fontSize, Design::kMinFontSize,
              Design::kMaxFontSize);
    QString color;
    m.text("color", QStringLiteral("colour"), color, 100);
    // An empty or absent colour keeps the default; any text colorFromText rejects fails.
    if (!m.failed() && !color.isEmpty()) {
        if (const std::optional<QRgb> rgb = Design::colorFromText(color)) {
            d.color = *rgb;
        } else {
            m.fail(QStringLiteral("the colour \"%1\" is not written as #RRGGBB").arg(color));
        }
    }
    m.integer("opacity", QStringLiteral("opacity"), d.opacity, 0, 100);
    // The current anchor's index is the starting value, so an absent "anchor" keeps it. value()
    // turns an index outside the list into an empty text instead of failing.
    int anchor = static_cast<int>(Design::anchors().indexOf(d.anchor));
    m.choice("anchor", QStringLiteral("anchor"), Design::anchors(), anchor);
    d.anchor = Design::anchors().value(anchor);
    m.number("offsetX", QStringLiteral("horizontal offset"), d.offsetX, Design::kMaxOffset);
    m.number("offsetY", QStringLiteral("vertical offset"), d.offsetY, Design::kMaxOffset);
    m.boolean("scaleToPicture", QStringLiteral("Scale to Picture"), d.scaleToPicture);
    m.boolean("useFile", QStringLiteral("Use File"), d.useFile);
    QString file;
    m.text("file", QStringLiteral("watermark picture's path"), file, 4096);
    // Resolved against the design file's folder, so a relative path written by toJson points back
    // to the same file.
    d.watermarkPath = resolved(file, folder);
    // Checked only once both members are read, so their order in the file does not matter.
    if (!m.failed() && d.useFile && d.watermarkPath.isEmpty()) {
        m.fail(QStringLiteral("\"Use File\" is on but no watermark picture is named"));
    }
}

}  // namespace

// Each early check returns a reason and no design. result.design is set only after every member
// has passed, so a half-read design never reaches the caller.
DesignReadResult DesignFile::parse(const QByteArray& bytes, const QString& folder) {
    DesignReadResult result;
    json doc;
    try {
        doc = json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const json::parse_error& e) {
        // e.byte is the position nlohmann reports for the syntax error.
        result.reason = QStringLiteral("it is not JSON (a syntax error at byte %1)").arg(e.byte);
        return result;
    } catch (const json::exception&) {
        result.reason = QStringLiteral("it is not JSON");
        return result;
    }
    // The kind is looked up only in an object; an array or a plain value at the top level fails
    // here.
    const auto kind = doc.is_object() ? doc.find("kind") : doc.end();
    if (!doc.is_object() || kind == doc.end() || *kind != kKind) {
        result.reason = QStringLiteral("it is JSON but not an Inkbloom design");
        return result;
    }
    // Only an integer-typed version counts, so 1.0 and "1" are refused. The reason shows what was
    // found, for example "its format version is 2" or "none".
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != kVersion) {
        const QString shown = version == doc.end() ? QStringLiteral("none") : q(version->dump());
        result.reason = QStringLiteral(
                            "its format version is %1, but this Inkbloom reads only "
                            "version %2")
                            .arg(shown)
                            .arg(kVersion);
        return result;
    }

    // Starts from the defaults; each group overrides only the members it holds.
    Design design;
    QString problem;
    Members top(doc, problem);
    if (const json* mark = top.object("watermark", QStringLiteral("watermark"))) {
        Members m(*mark, problem);
        readWatermark(m, design, folder);
    }
    if (const json* output = top.object("output", QStringLiteral("output"))) {
        Members m(*output, problem);
        // The chosen index is cast straight to a Format, so formatNames must list the names in
        // Format's order.
        int format = static_cast<int>(design.format);
        m.choice("format", QStringLiteral("format"), Design::formatNames(), format);
        design.format = static_cast<Design::Format>(format);
        m.integer("jpegQuality", QStringLiteral("JPEG quality"), design.jpegQuality, 0, 100);
        if (const json* limit = m.object("sizeLimit", QStringLiteral("sizeLimit"))) {
            Members l(*limit, problem);
            l.boolean("on", QStringLiteral("size limit"), design.sizeLimit);
            // The file holds kilobytes. The default is turned into KB so that an absent "kb" keeps
            // it, and the result is multiplied back. The cap of 2097151 KB keeps kb*1024, at most
            // 2147482624, within kMaxSizeLimitBytes.
            std::int64_t kb = design.sizeLimitBytes / 1024;
            l.integer("kb", QStringLiteral("size limit in KB"), kb, 0,
                      Design::kMaxSizeLimitBytes / 1024);
            design.sizeLimitBytes = kb * 1024;
        }
        m.integer("pngEffort", QStringLiteral("PNG effort"), design.pngEffort, 0,
                  ImageWriter::kMaxPngEffort);
        // The names are built from kBmpHeaders, so the index choice returns indexes that same
        // table.
        QStringList headers;
        for (const BmpHeaderName& h : kBmpHeaders) {
            headers << QString::fromLatin1(h.name);
        }
        int header = static_cast<int>(design.bmpHeader);
        m.choice("bmpHeader", QStringLiteral("BMP header"), headers, header);
        design.bmpHeader = kBmpHeaders[header].header;
        m.boolean("runLength", QStringLiteral("run-length compression"), design.runLength);
        m.boolean("keepMetadata", QStringLiteral("keep metadata"), design.keepMetadata);
        m.boolean("removeLocation", QStringLiteral("remove location"), design.removeLocation);
    }
    // A problem in any group means no design, even though design was partly filled in.
    if (!problem.isEmpty()) {
        result.reason = problem;
        return result;
    }
    result.design = design;
    return result;
}

DesignReadResult DesignFile::read(const QString& path) {
    DesignReadResult result;
    QFile file(path);
    // The file is reported as missing only when it does not exist; otherwise the message carries
    // Qt's error text.
    if (!file.open(QIODevice::ReadOnly)) {
        result.reason = file.exists()
                            ? QStringLiteral("it cannot be read (%1)").arg(file.errorString())
                            : QStringLiteral("there is no such file");
        return result;
    }
    // Checked before reading, so an oversized file is never loaded; the read itself is also capped
    // at one byte past the limit.
    if (file.size() > kMaxBytes) {
        result.reason =
            QStringLiteral("it is far too large to be a design (%1 bytes)").arg(file.size());
        return result;
    }
    const QByteArray bytes = file.read(kMaxBytes + 1);
    // Relative PNG paths resolve against the design file's own folder.
    result = parse(bytes, QFileInfo(path).absolutePath());
    if (!result.design) {
        return result;
    }
    Design& design = *result.design;

    // A missing or unreadable PNG drops the design and gives the reason, with the path that was
    // actually looked for.
    if (!design.watermarkPath.isEmpty()) {
        const QString name = QFileInfo(design.watermarkPath).fileName();
        if (!QFileInfo::exists(design.watermarkPath)) {
            result.reason =
                QStringLiteral("the watermark picture \"%1\" is missing (looked for as %2)")
                    .arg(name, design.watermarkPath);
            result.design.reset();
            return result;
        }
        ReadResult png = PngReader::openWithMask(design.watermarkPath, 0.0);
        if (!png.picture) {
            result.reason =
                QStringLiteral("the watermark picture \"%1\" cannot be read as PNG (%2)")
                    .arg(name, png.reason);
            result.design.reset();
            return result;
        }
        // The decoded PNG travels with the result, so the caller has it without reading the file
        // again.
        result.watermark = std::move(png.picture);
    }

    // QFontInfo reports the family Qt actually resolves for the one requested. The design takes
    // that family, so the saved and shown values match what is drawn, and the warning names both.
    if (!design.fontFamily.isEmpty() && !QFontDatabase::families().contains(design.fontFamily)) {
        const QString instead = QFontInfo(QFont(design.fontFamily)).family();
        result.warning = QStringLiteral("The font \"%1\" is not installed; \"%2\" is used instead.")
                             .arg(design.fontFamily, instead);
        design.fontFamily = instead;
    }
    return result;
}

// ordered_json keeps keys in the order listed, so files show the kind and version first and the
// groups in reading order.
QByteArray DesignFile::toJson(const Design& d, const QString& folder) {
    ordered_json mark = {
        {"text", u(d.text)},
        {"font", u(d.fontFamily)},
        {"size", d.fontSize},
        {"color", u(Design::colorText(d.color))},
        {"opacity", d.opacity},
        {"anchor", u(d.anchor)},
        {"offsetX", d.offsetX},
        {"offsetY", d.offsetY},
        {"scaleToPicture", d.scaleToPicture},
        {"useFile", d.useFile},
        {"file", u(stored(d.watermarkPath, folder))},
    };
    // "v3" is written when the design's header is not in kBmpHeaders.
    const char* header = "v3";
    for (const BmpHeaderName& h : kBmpHeaders) {
        if (h.header == d.bmpHeader) {
            header = h.name;
        }
    }
    // The size limit is written in KB rounded to the nearest: 1500 bytes gives (1500+512)/1024 =
    // 1, and 1536 gives 2. A limit that is not a multiple of 1024 therefore changes on reload.
    ordered_json output = {
        {"format", u(Design::formatName(d.format))},
        {"jpegQuality", d.jpegQuality},
        {"sizeLimit", {{"on", d.sizeLimit}, {"kb", (d.sizeLimitBytes + 512) / 1024}}},
        {"pngEffort", d.pngEffort},
        {"bmpHeader", header},
        {"runLength", d.runLength},
        {"keepMetadata", d.keepMetadata},
        {"removeLocation", d.removeLocation},
    };
    const ordered_json doc = {
        {"kind", kKind}, {"version", kVersion}, {"watermark", mark}, {"output", output}};
    // The output is indented by two spaces and non-ASCII text stays UTF-8. Invalid UTF-8 in a text
    // is replaced by U+FFFD instead of throwing, and a final newline ends the file.
    return QByteArray::fromStdString(doc.dump(2, ' ', false, json::error_handler_t::replace) +
                                     "\n");
}

// The folder is the target's own, the same one read resolves against, so a relative PNG path stays
// valid.
WriteResult DesignFile::write(const QString& path, const Design& design) {
    return SafeFile::saveBytes(path, toJson(design, QFileInfo(path).absolutePath()));
}
