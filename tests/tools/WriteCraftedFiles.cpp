// Writes the hostile and damaged files the readers are tested with into a folder, for the fuzzing
// corpus and for measuring the readers by hand:   write-crafted-files FOLDER
// The sparse file of gigabytes is left out unless asked for with --sparse.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <cstdio>
#include <cstring>

#include "CraftedFiles.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--sparse]\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    for (const auto& [name, bytes] : CraftedFiles::all()) {
        QFile file(folder.filePath(name));
        ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && ok;
    }
    if (argc > 2 && std::strcmp(argv[2], "--sparse") == 0) {
        ok = CraftedFiles::sparse(folder.filePath(QStringLiteral("sparse-10g.jpg")),
                                  QByteArray("\xFF\xD8\xFF\xE0", 4), qint64{10} << 30) &&
             ok;
    }
    return ok ? 0 : 1;
}
