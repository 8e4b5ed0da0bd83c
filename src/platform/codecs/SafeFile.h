#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "WriterResult.h"

class QIODevice;

// Saving that never leaves a half-written destination: the data goes to a temporary file in the
// destination's folder, is flushed to disk, and only then renamed over the destination. A failure
// at any step removes the temporary file and leaves an existing destination untouched.
namespace SafeFile {

// Fills the file through `write`, which returns an empty string on success or the reason it
// could not finish (the save is then abandoned with that reason).
using Filler = std::function<QString(QIODevice& device)>;

WriteResult save(const QString& destination, const Filler& write);

// Saves bytes that are already encoded in memory.
WriteResult saveBytes(const QString& destination, const char* data, qint64 size);
inline WriteResult saveBytes(const QString& destination, const QByteArray& bytes) {
    return saveBytes(destination, bytes.constData(), bytes.size());
}

}  // namespace SafeFile
