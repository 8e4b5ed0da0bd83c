// Arbitrary text through the number helpers, and the canonical form an offset field is put into
// when it is edited (its text becomes Str(Val(text)), which raises the field's change handler
// again): that form must be a fixed point, or the handler would call itself for ever, and it must
// stand for the number typed.
#include <QByteArray>
#include <QString>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "BasicFunctions.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkText(const QString& text) {
    const double value = Val(text);
    require(std::isfinite(value));
    const QString canonical = Str(value);
    require(Str(Val(canonical)) == canonical);
    require(Val(canonical) == value);
    (void)toInt(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* chars = reinterpret_cast<const char*>(data);
    const auto length = static_cast<qsizetype>(size);
    checkText(QString::fromUtf8(chars, length));
    checkText(QString::fromLatin1(chars, length));

    // Any eight bytes as a double: Str must read back exactly (subnormals are written as 0 by
    // design) and toInt must saturate.
    if (size >= sizeof(double)) {
        double number = 0;
        std::memcpy(&number, data, sizeof number);
        (void)toInt(number);
        if (std::isnormal(number) || number == 0.0) {
            require(Val(Str(number)) == number);
        } else if (!std::isnan(number)) {
            require(Val(Str(number)) ==
                    (std::isinf(number) ? std::copysign(DBL_MAX, number) : 0.0));
        }
    }

    // The string helpers on the text split in two at its first byte's position.
    if (size >= 1) {
        const qsizetype at = qsizetype{data[0]} % length;
        const QString source = QString::fromUtf8(chars, at);
        const QString find = QString::fromUtf8(chars + at, length - at);
        const int position = InStr(source, find);
        require(position >= 0 && position <= source.size());
        (void)NthField(source, find.left(3), int(data[0]) - 100);
    }
    return 0;
}
