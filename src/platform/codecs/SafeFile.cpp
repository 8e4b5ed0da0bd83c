#include "SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The system's own words for an error number ("No space left on device", "Read-only file
// system"...): they name what the user has to fix.
QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// What stands at the destination when it is not a plain file, in words; empty for a plain file
// or nothing at all. Links are followed: a link to a device is a device.
QString notAFile(const QByteArray& destination) {
    struct stat st {};
    if (::stat(destination.constData(), &st) != 0 || S_ISREG(st.st_mode)) {
        return {};
    }
    if (S_ISDIR(st.st_mode)) {
        return QStringLiteral("a folder of that name is in the way");
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        return QStringLiteral("it is a device, not a file, and is never replaced");
    }
    if (S_ISFIFO(st.st_mode)) {
        return QStringLiteral("it is a pipe (FIFO), not a file, and is never replaced");
    }
    if (S_ISSOCK(st.st_mode)) {
        return QStringLiteral("it is a socket, not a file, and is never replaced");
    }
    return QStringLiteral("it is not a regular file and is never replaced");
}

// The system's message for a failed create is terse ("No such file or directory"); the usual
// causes are worth naming plainly, since the user has to fix them.
QString createFailure(const QString& destination, int error) {
    const QFileInfo info(destination);
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists()) {
        return QStringLiteral("Cannot save %1: the folder %2 does not exist.")
            .arg(shown(destination), shown(folder.filePath()));
    }
    if (!folder.isDir()) {
        return QStringLiteral("Cannot save %1: %2 is a file, not a folder.")
            .arg(shown(destination), shown(folder.filePath()));
    }
    return QStringLiteral("Cannot save %1: %2.").arg(shown(destination), systemReason(error));
}

// A new file in the destination's folder under a name nobody else uses, created with the mode a
// plain new file gets (the umask applies). Returns -1 with errno set when none can be made.
int createTemporary(const QString& folder, QByteArray& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = QDir(folder).filePath(
            QStringLiteral(".inkbloom-%1.tmp")
                .arg(QRandomGenerator::global()->generate64() & 0xffffffffffffull, 12, 16,
                     QChar('0')));
        name = QFile::encodeName(candidate);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Writes everything, retrying short writes; 0 or the error number.
int writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(std::min<qint64>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

}  // namespace

WriteResult SafeFile::save(const QString& destination, const Filler& write) {
    // Filling a buffer in memory first means the encoder never sees the disk: whatever goes wrong
    // there is reported once, with the system's reason, by saveBytes.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QString writeError = write(buffer);
    if (!writeError.isEmpty()) {
        return WriteResult::failure(writeError);
    }
    buffer.close();
    return saveBytes(destination, bytes);
}

WriteResult SafeFile::saveBytes(const QString& destination, const char* data, qint64 size) {
    // A link is followed: the file it points to is replaced, and the link stays a link.
    const QFileInfo info(destination);
    const QString resolved = info.isSymLink() && !info.canonicalFilePath().isEmpty()
                                 ? info.canonicalFilePath()
                                 : destination;
    const QByteArray target = QFile::encodeName(resolved);
    if (const QString what = notAFile(target); !what.isEmpty()) {
        return WriteResult::failure(
            QStringLiteral("Cannot save %1: %2.").arg(shown(destination), what));
    }
    QByteArray temporary;
    const int fd = createTemporary(QFileInfo(resolved).absolutePath(), temporary);
    if (fd < 0) {
        return WriteResult::failure(createFailure(destination, errno));
    }
    // Replacing a file must not change who may read it: the new one takes the old one's mode
    // (and, where allowed, its owner).
    struct stat old {};
    if (::stat(target.constData(), &old) == 0) {
        (void)::fchmod(fd, old.st_mode & 07777);
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only root may give a file away; anyone else's copy stays theirs.
        }
    }
    int error = writeAll(fd, data, size);
    // The data must be on disk before the name points at it, or a crash could leave an empty file
    // where the old one was; a full disk may only show here, too.
    if (error == 0 && ::fdatasync(fd) != 0 && errno != EINVAL) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0) {
        error = errno;
        ::unlink(temporary.constData());
        return WriteResult::failure(QStringLiteral("Cannot finish saving %1: %2.")
                                        .arg(shown(destination), systemReason(error)));
    }
    if (error != 0) {
        ::unlink(temporary.constData());
        return WriteResult::failure(
            QStringLiteral("Cannot write %1: %2.").arg(shown(destination), systemReason(error)));
    }
    return WriteResult::success();
}
