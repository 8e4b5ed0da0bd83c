/*
 * Holds the three file types in function-local static slots indexed 0 to 2. _InitFileTypes fills
 * each slot with its name, extensions and description, and each accessor returns the object in its
 * slot.
 */
#include "FileTypes1.h"

#include <memory>

namespace {

std::unique_ptr<FileType>& slot(int which) {
    static std::unique_ptr<FileType> types[3];
    return types[which];
}

// Before _InitFileTypes runs, the slot is filled with a default-constructed FileType rather than
// left empty.
FileType& get(int which) {
    if (!slot(which)) {
        slot(which) = std::make_unique<FileType>();
    }
    return *slot(which);
}

void build(int which, const char* name, const char* extensions, const char* description) {
    slot(which) = std::make_unique<FileType>();
    FileType& type = *slot(which);
    type.describe(QString::fromLatin1(name), QString::fromLatin1(extensions));
    type.setDescription(QString::fromLatin1(description));
    static_cast<void>(static_cast<QString>(type));
}

}  // namespace

void FileTypes1::_InitFileTypes() {
    build(0, "special/any", "*", "All files");
    build(1, "image/png", ".png", "PNG images");
    build(2, "image/jpg", ".jpg;.jpeg", "JPEG images");
}

FileType& FileTypes1::SpecialAny() {
    return get(0);
}
FileType& FileTypes1::ImagePng() {
    return get(1);
}
FileType& FileTypes1::ImageJpg() {
    return get(2);
}
