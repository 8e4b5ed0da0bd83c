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
    // What a file dialog calls these files ("PNG images"); without one, the name stands in.
    void setDescription(const QString& description);

    const QString& Name() const { return mName; }
    const QString& Extensions() const { return mExtension; }
    const QString& MacType() const { return mMacType; }
    const QString& MacCreator() const { return mMacCreator; }
    const QString& Description() const { return mDescription; }
    bool registered() const { return mRegistered; }

    operator QString();  // NOLINT(google-explicit-constructor): the conversion is the API

  private:
    void withdraw();

    QString mName;
    QString mMacCreator;
    QString mMacType;
    QString mExtension;
    QString mDescription;
    bool mRegistered = false;
};
