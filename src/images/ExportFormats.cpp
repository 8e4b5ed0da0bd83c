/*
 * Maps an index of the Save format popup to that format's data: its popup text, its exporter code
 * and extension taken from parallel comma-separated lists, and the FileType the save dialog
 * offers. JPEG and PNG reuse the program's own types. The other four are built on first request
 * and kept until exit. suggestedName swaps a source name's extension for the format's.
 */
#include "ExportFormats.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <memory>

#include "BasicFunctions.h"
#include "FileType.h"
#include "FileTypes1.h"

namespace {

// These lists, popupTexts and kOtherTypes (from index 2) share one order, so a new format must go
// in the same place in each.
const QString kCodes = QStringLiteral("JPEG,PNGf,BMPf,.SGI,TPIC,8BPS");
const QString kExtensions = QStringLiteral("jpg,png,bmp,sgi,tga,psd");

struct TypeInfo {
    const char* name;
    const char* extensions;
    const char* description;  // what the save dialog's filter calls them
};
// The types of the formats that have none among the program's three.
const TypeInfo kOtherTypes[] = {{"image/bmp", ".bmp", "BMP images"},
                                {"image/sgi", ".sgi", "SGI images"},
                                {"image/x-tga", ".tga", "TGA images"},
                                {"image/vnd.adobe.photoshop", ".psd", "Photoshop documents"}};

FileType& otherType(size_t which) {
    static std::array<std::unique_ptr<FileType>, std::size(kOtherTypes)> types;
    if (!types[which]) {
        types[which] = std::make_unique<FileType>();
        types[which]->describe(QString::fromLatin1(kOtherTypes[which].name),
                               QString::fromLatin1(kOtherTypes[which].extensions));
        types[which]->setDescription(QString::fromLatin1(kOtherTypes[which].description));
    }
    return *types[which];
}

}  // namespace

QStringList ExportFormats::popupTexts() {
    return {QStringLiteral("JPEG"), QStringLiteral("PNG"),       QStringLiteral("Windows BMP"),
            QStringLiteral("SGI"),  QStringLiteral("Targa TGA"), QStringLiteral("Photoshop PSD")};
}

QString ExportFormats::exporterCode(int index) {
    return NthField(kCodes, QStringLiteral(","), index + 1);
}

QString ExportFormats::extension(int index) {
    return NthField(kExtensions, QStringLiteral(","), index + 1);
}

FileType& ExportFormats::fileType(int index) {
    switch (index) {
        case 0:
            return FileTypes1::ImageJpg();
        case 1:
            return FileTypes1::ImagePng();
        default:
            // Index 2 is the first of kOtherTypes. Out-of-range indexes are clamped, so 9 gives
            // the PSD type and -1 gives the BMP type.
            return otherType(static_cast<size_t>(std::clamp(index - 2, 0, 3)));
    }
}

QString ExportFormats::suggestedName(const QString& displayName, const QString& extension) {
    const QFileInfo info(displayName);
    // Only the last suffix is stripped, so "archive.tar.gz" saved as PNG suggests
    // "archive.tar.png".
    QString base = info.completeBaseName();
    if (base.isEmpty()) {
        base = displayName;  // ".profile" has no extension to replace
    }
    return base + QLatin1Char('.') + extension;
}
