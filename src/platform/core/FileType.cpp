/*
 * Keeps a file type's registration in step with its fields: every setter first withdraws a
 * registered type, and converting to QString registers the current fields once, then returns the
 * name.
 */
#include "FileType.h"

#include "FileTypeRegistry.h"

void FileType::withdraw() {
    if (mRegistered) {
        // Deregisters under the name it was registered with, which is why setName withdraws before
        // mName changes.
        FileTypeRegistry::deregisterType(mName);
        mRegistered = false;
    }
}

void FileType::describe(const QString& name, const QString& extensions) {
    setName(name);
    setExtensions(extensions);
    setMacType(QStringLiteral("????"));
    setMacCreator(QStringLiteral("????"));
}

void FileType::setName(const QString& name) {
    withdraw();
    mName = name;
}

void FileType::setExtensions(const QString& extensions) {
    withdraw();
    mExtension = extensions;
}

void FileType::setMacType(const QString& type) {
    withdraw();
    mMacType = type;
}

void FileType::setMacCreator(const QString& creator) {
    withdraw();
    mMacCreator = creator;
}

void FileType::setDescription(const QString& description) {
    withdraw();
    mDescription = description;
}

FileType::operator QString() {
    if (!mRegistered) {
        FileTypeRegistry::registerType(mName, mMacCreator, mMacType, mExtension, mDescription);
        mRegistered = true;
    }
    return mName;
}
