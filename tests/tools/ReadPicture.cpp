// Opens one picture file as Inkbloom does and says what came of it, for the checks that need a
// process of their own (a memory limit, an environment of their own) and for measuring by hand:
//   read-picture FILE    prints "picture WIDTHxHEIGHT" (exit 0) or "no picture: REASON" (exit 1)
#include <QCoreApplication>
#include <cstdio>

#include "ImageReader.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const ReadResult result = ImageReader::OpenAsPicture(QString::fromLocal8Bit(argv[1]));
    if (!result.picture) {
        std::printf("no picture: %s\n", result.reason.toLocal8Bit().constData());
        return 1;
    }
    std::printf("picture %dx%d\n", result.picture->image().width(),
                result.picture->image().height());
    return 0;
}
