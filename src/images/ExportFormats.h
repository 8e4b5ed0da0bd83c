#pragma once

#include <QString>
#include <QStringList>

class FileType;

// The formats "Save..." writes, in the order of the format popup.
namespace ExportFormats {

// The popup's texts, in order.
QStringList popupTexts();
// The four-character exporter code and the extension (no dot) of the format at a popup index,
// taken as the index + 1-th field of their comma-separated lists.
QString exporterCode(int index);
QString extension(int index);
// The file type the save dialog offers for the format at a popup index; registered on first use.
FileType& fileType(int index);

// The name the save dialog suggests: the source's display name with its extension replaced by
// the format's ("beach.jpg" saved as PNG suggests "beach.png").
QString suggestedName(const QString& displayName, const QString& extension);

}  // namespace ExportFormats
