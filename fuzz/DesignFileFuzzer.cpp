// Arbitrary bytes as a design file: the reader gives a design or a reason, never a crash, and a
// design it accepts is written and read back as the same design (what Save Design writes, Open
// Design must give back).
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "DesignFile.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString folder = QStringLiteral("/designs/shoot");
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const DesignReadResult read = DesignFile::parse(bytes, folder);
    require(read.design.has_value() != !read.reason.isEmpty());
    if (read.design) {
        const DesignReadResult again =
            DesignFile::parse(DesignFile::toJson(*read.design, folder), folder);
        require(again.design.has_value());
        require(*again.design == *read.design);
    }
    return 0;
}
