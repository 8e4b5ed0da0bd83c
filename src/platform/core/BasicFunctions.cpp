#include "BasicFunctions.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Zero in any form, and anything too small to be a normal Double, reads and prints as plain "0":
// Str never has to write a subnormal, and a typed "-0" does not come back as "-0".
double normalizedOrZero(double value) {
    return std::isnormal(value) ? value : 0.0;
}

}  // namespace

double Val(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    // The accepted span is rebuilt in a canonical ASCII form ("12." -> "12", ".5" -> "0.5") so that
    // from_chars only ever sees a shape it is guaranteed to accept. Only ASCII digits count:
    // QChar's notion of a digit would let full-width and other scripts' digits through.
    std::string number;
    qsizetype integerDigits = 0;
    qsizetype firstNonZero = -1;  // digit index (integer and fraction digits together)
    qsizetype digitCount = 0;
    for (; i < n && isAsciiDigit(text[i]); ++i) {
        number.push_back(static_cast<char>(text[i].unicode()));
        if (firstNonZero < 0 && text[i] != u'0') {
            firstNonZero = digitCount;
        }
        ++digitCount;
        ++integerDigits;
    }
    std::string fraction;
    if (i < n && text[i] == u'.') {
        ++i;
        for (; i < n && isAsciiDigit(text[i]); ++i) {
            fraction.push_back(static_cast<char>(text[i].unicode()));
            if (firstNonZero < 0 && text[i] != u'0') {
                firstNonZero = digitCount;
            }
            ++digitCount;
        }
    }
    if (digitCount == 0) {
        return 0.0;
    }
    if (number.empty()) {
        number.push_back('0');
    }
    if (!fraction.empty()) {
        number.push_back('.');
        number += fraction;
    }

    // The exponent belongs to the number only when at least one digit follows the 'e' and its sign.
    // Its value is kept separately, saturated, to tell overflow from underflow below.
    long long exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        bool exponentNegative = false;
        if (j < n && (text[j] == u'+' || text[j] == u'-')) {
            exponentNegative = text[j] == u'-';
            ++j;
        }
        if (j < n && isAsciiDigit(text[j])) {
            number.push_back('e');
            if (exponentNegative) {
                number.push_back('-');
            }
            constexpr long long kExponentCap = 1'000'000'000'000LL;
            for (; j < n && isAsciiDigit(text[j]); ++j) {
                number.push_back(static_cast<char>(text[j].unicode()));
                exponent = std::min(exponent * 10 + (text[j].unicode() - u'0'), kExponentCap);
            }
            if (exponentNegative) {
                exponent = -exponent;
            }
        }
    }

    if (firstNonZero < 0) {
        return 0.0;
    }

    double magnitude = 0.0;
    const char* first = number.data();
    const char* last = first + number.size();
    const auto [ptr, ec] = std::from_chars(first, last, magnitude, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value untouched here, so the direction is worked out from the
        // decimal exponent of the leading significant digit: 10^e with e >= 1 can only be out of
        // range by being too large, and e <= 0 only by being too small.
        const long long leadingExponent =
            exponent + static_cast<long long>(integerDigits - 1 - firstNonZero);
        magnitude = leadingExponent > 0 ? DBL_MAX : 0.0;
    } else if (ec != std::errc{} || ptr != last) {
        return 0.0;  // not reachable for the canonical form built above
    }
    if (std::isinf(magnitude)) {
        magnitude = DBL_MAX;
    }
    magnitude = normalizedOrZero(magnitude);
    return negative && magnitude != 0.0 ? -magnitude : magnitude;
}

QString Str(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("0");
    }
    if (std::isinf(value)) {
        return Str(value > 0 ? DBL_MAX : -DBL_MAX);
    }
    value = normalizedOrZero(value);
    if (value == 0.0) {
        return QStringLiteral("0");
    }

    // Large enough for the fixed form of DBL_MAX: 309 digits and a sign.
    std::array<char, 330> buffer{};
    std::to_chars_result result{};
    if (std::trunc(value) == value) {
        // Fixed without a precision is the shortest round-trip digits padded with zeros, so even
        // 1e300 is written as a plain integer that Val reads back exactly.
        result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                               std::chars_format::fixed);
    } else {
        result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    }
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

std::int32_t toInt(double value) {
    constexpr double kAboveMax = 2147483648.0;   // 2^31
    constexpr double kBelowMin = -2147483649.0;  // first value whose truncation is below INT32_MIN
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= kAboveMax) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= kBelowMin) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

QRgb RGB(int red, int green, int blue) {
    return qRgb(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255));
}

int InStr(const QString& source, const QString& find) {
    if (find.isEmpty()) {
        return 0;
    }
    return static_cast<int>(source.indexOf(find, 0, Qt::CaseSensitive) + 1);
}

QString NthField(const QString& source, const QString& separator, int index) {
    if (index < 1) {
        return {};
    }
    if (separator.isEmpty()) {
        return index == 1 ? source : QString();
    }
    qsizetype start = 0;
    for (int field = 1; field < index; ++field) {
        const qsizetype next = source.indexOf(separator, start, Qt::CaseSensitive);
        if (next < 0) {
            return {};
        }
        start = next + separator.size();
    }
    const qsizetype end = source.indexOf(separator, start, Qt::CaseSensitive);
    return source.mid(start, end < 0 ? -1 : end - start);
}
