#pragma once

#include <QString>

// A named description of files (name, extensions, type and creator codes) that dialogs filter
// by. Converting it to a string registers it once and gives its name; changing any field first
// withdraws it, so a changed type is registered afresh at its next conversion.
class FileType {
  public:
    // Sets the name and extensions, with the wildcard "????" (any file) as type and creator code.
    void describe(const QString& name, const QString& extensions);

    void setName(const QString& name);
    void setExtensions(const QString& extensions);
    void setMacType(const QString& type);
    void setMacCreator(const QString& creator);

    const QString& Name() const { return mName; }
    const QString& Extensions() const { return mExtension; }
    const QString& MacType() const { return mMacType; }
    const QString& MacCreator() const { return mMacCreator; }
    bool registered() const { return mRegistered; }

    operator QString();  // NOLINT(google-explicit-constructor): the conversion is the API

  private:
    void withdraw();

    QString mName;
    QString mMacCreator;
    QString mMacType;
    QString mExtension;
    bool mRegistered = false;
};
