#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "WriterResult.h"

class QIODevice;

// Saving that never leaves a half-written destination: the data goes to a temporary file in the
// destination's folder, is flushed to disk, and only then renamed over the destination. A failure
// at any step removes the temporary file and leaves an existing destination untouched, and says
// why in the system's words ("No space left on device", "Read-only file system"...). A destination
// that exists but is not a regular file (a device, a pipe, a socket) is refused, never replaced.
namespace SafeFile {

// Fills the file's contents through `write` (into memory, so that the encoder never meets a disk
// error it would describe badly), which returns an empty string on success or the reason it
// could not finish (the save is then abandoned with that reason).
using Filler = std::function<QString(QIODevice& device)>;

WriteResult save(const QString& destination, const Filler& write);

// Saves bytes that are already encoded in memory.
WriteResult saveBytes(const QString& destination, const char* data, qint64 size);
inline WriteResult saveBytes(const QString& destination, const QByteArray& bytes) {
    return saveBytes(destination, bytes.constData(), bytes.size());
}

}  // namespace SafeFile
