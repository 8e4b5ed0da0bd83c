/*
 * Keeps one table of named file types for the whole process, held in a function-local static that
 * is built on first use. registerType fills it, and nameFilters and defaultSuffix read from it.
 * Registering a name again replaces its entry but still raises the registration count.
 * Deregistering removes the entry without lowering the count, and reset clears both.
 */
#include "FileTypeRegistry.h"

#include <QHash>

namespace {

struct Entry {
    QString creator;
    QString type;
    QString extensions;
    QString description;
};

struct Registry {
    QHash<QString, Entry> types;
    int registrations = 0;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void FileTypeRegistry::registerType(const QString& name, const QString& creator,
                                    const QString& type, const QString& extensions,
                                    const QString& description) {
    registry().types.insert(name, {creator, type, extensions, description});
    ++registry().registrations;
}

void FileTypeRegistry::deregisterType(const QString& name) {
    registry().types.remove(name);
}

bool FileTypeRegistry::isRegistered(const QString& name) {
    return registry().types.contains(name);
}

int FileTypeRegistry::registrations() {
    return registry().registrations;
}

QStringList FileTypeRegistry::nameFilters(const QString& name) {
    const auto it = registry().types.constFind(name);
    if (it == registry().types.cend()) {
        return {};
    }
    QStringList patterns;
    for (const QString& ext : it->extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Each extension is split at semicolons, with empty pieces dropped, and gets a leading
        // star: ".jpg;.jpeg" gives "*.jpg *.jpeg", while "*" stays as it is.
        patterns << (ext == QLatin1String("*") ? ext : QLatin1Char('*') + ext.trimmed());
    }
    const QString shown = it->description.isEmpty() ? name : it->description;
    return {QStringLiteral("%1 (%2)").arg(shown, patterns.join(QLatin1Char(' ')))};
}

QString FileTypeRegistry::defaultSuffix(const QString& name) {
    const auto it = registry().types.constFind(name);
    if (it == registry().types.cend()) {
        return {};
    }
    const QString first = it->extensions.section(QLatin1Char(';'), 0, 0).trimmed();
    // Only the first section counts: ".jpg;.jpeg" gives "jpg", and a first extension without a
    // dot, such as "*", gives an empty suffix.
    return first.startsWith(QLatin1Char('.')) ? first.mid(1) : QString();
}

void FileTypeRegistry::reset() {
    registry() = Registry();
}
