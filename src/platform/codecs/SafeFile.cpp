#include "SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Qt's own messages for a failed open are terse ("No such file or directory"); the usual causes
// are worth naming plainly, since the user has to fix them.
QString openFailure(const QString& destination, const QSaveFile& file) {
    const QFileInfo info(destination);
    const QFileInfo folder(info.absolutePath());
    if (info.isDir()) {
        return QStringLiteral("Cannot save %1: a folder of that name is in the way.")
            .arg(shown(destination));
    }
    if (!folder.exists()) {
        return QStringLiteral("Cannot save %1: the folder %2 does not exist.")
            .arg(shown(destination), shown(folder.filePath()));
    }
    if (!folder.isDir()) {
        return QStringLiteral("Cannot save %1: %2 is a file, not a folder.")
            .arg(shown(destination), shown(folder.filePath()));
    }
    return QStringLiteral("Cannot save %1: %2").arg(shown(destination), file.errorString());
}

}  // namespace

WriteResult SafeFile::save(const QString& destination, const Filler& write) {
    QSaveFile file(destination);
    // Writing straight into the destination when no temporary file can be made would break the
    // promise that a failed save leaves the old file intact.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        return WriteResult::failure(openFailure(destination, file));
    }
    const QString writeError = write(file);
    if (!writeError.isEmpty()) {
        file.cancelWriting();
        file.commit();  // removes the temporary file
        return WriteResult::failure(writeError);
    }
    if (file.error() != QFileDevice::NoError) {
        const QString why = file.errorString();
        file.cancelWriting();
        file.commit();
        return WriteResult::failure(
            QStringLiteral("Cannot write %1: %2").arg(shown(destination), why));
    }
    if (!file.commit()) {
        return WriteResult::failure(QStringLiteral("Cannot finish saving %1: %2")
                                        .arg(shown(destination), file.errorString()));
    }
    return WriteResult::success();
}

WriteResult SafeFile::saveBytes(const QString& destination, const char* data, qint64 size) {
    return save(destination, [&](QIODevice& device) -> QString {
        qint64 done = 0;
        while (done < size) {
            const qint64 n = device.write(data + done, size - done);
            if (n <= 0) {
                return QStringLiteral("Cannot write %1: %2")
                    .arg(shown(destination), device.errorString());
            }
            done += n;
        }
        return {};
    });
}
