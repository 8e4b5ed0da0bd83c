#pragma once

#include <QString>
#include <QStringList>

// The platform's table of file types that dialogs can filter by. A type is entered under its
// name with its creator and type codes and its extensions (".png", ".jpg;.jpeg", or "*" for any
// file), and what a dialog calls such files.
namespace FileTypeRegistry {

void registerType(const QString& name, const QString& creator, const QString& type,
                  const QString& extensions, const QString& description = {});
void deregisterType(const QString& name);
bool isRegistered(const QString& name);
// How many times types have been entered since start-up (or since reset), for checking that a
// type is registered once.
int registrations();

// Qt name filters for a registered type, by its description ("PNG images (*.png)") or, without
// one, its name; empty, meaning every file, for an unknown name.
QStringList nameFilters(const QString& name);

// The first extension of a registered type without its dot ("jpg" for ".jpg;.jpeg"); empty for
// "*" or an unknown name.
QString defaultSuffix(const QString& name);

// Forgets every type; for tests.
void reset();

}  // namespace FileTypeRegistry
