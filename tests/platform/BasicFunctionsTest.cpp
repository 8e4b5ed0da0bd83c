/*
 * Tests the number, colour and string helpers against fixed tables and seeded random inputs. Val
 * reads the longest leading decimal number and gives positive zero for text without one. It clamps
 * overflow to plus or minus DBL_MAX and flushes underflow, subnormals and negative zero to
 * positive zero. Str writes integral values as their exact decimal digits and other values in the
 * shortest form Val reads back to the same bits, mapping NaN to 0 and infinities to the text of
 * DBL_MAX, so every output can be read by Val. An exact-integer oracle built from digit doubling
 * and a check that neither direction follows the C locale complete the number tests.
 */
#include "BasicFunctions.h"

#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds the long zero runs used for 400-digit texts and for exact powers of ten such as 1e22.
QString zeros(int count) {
    return QString(count, u'0');
}

// The exact decimal digits of an integral double, worked out by doubling a digit string, as an
// oracle that shares nothing with the formatting under test.
QString exactInteger(double value) {
    // frexp gives a fraction in [0.5, 1) and a power of two; scaling the fraction by 2^53 gives
    // the 53-bit mantissa exactly. For 6.0, frexp gives 0.75 and 3, the mantissa is 3 times 2^51
    // and the exponent becomes -50, so fifty right shifts leave 6.
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    // For an integral value the bits shifted out are all zero, so no information is lost.
    for (; exponent < 0; ++exponent) {
        mantissa >>= 1;  // exact, as value has no fractional part
    }
    std::string digits = std::to_string(mantissa);  // most significant first
    // Each pass doubles the decimal string from its last digit with a carry. For 2^60 the mantissa
    // is 2^52 with exponent 8, so 4503599627370496 is doubled eight times.
    for (; exponent > 0; --exponent) {
        int carry = 0;
        for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
            const int d = (*it - '0') * 2 + carry;
            *it = static_cast<char>('0' + d % 10);
            carry = d / 10;
        }
        if (carry != 0) {
            digits.insert(digits.begin(), static_cast<char>('0' + carry));
        }
    }
    // The digits come from the magnitude, so the sign is added here from the original value.
    return QString::fromStdString((value < 0 ? "-" : "") + digits);
}

// What Str must write for a whole number: an optional minus and digits without a leading zero.
bool isPlainInteger(const QString& text) {
    // Rejects empty text, a bare minus and any leading zero, which includes 0 itself;
    // expectRoundTrip passes only normal values, so zero never reaches it. Any letter, point or
    // exponent sign also fails.
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    if (i >= text.size() || text[i] == u'0') {
        return false;
    }
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return false;
        }
    }
    return true;
}

// Checks both directions of the text/number agreement for one finite normal value.
void expectRoundTrip(double value) {
    const QString text = Str(value);
    const double back = Val(text);
    // Comparing bit patterns demands the identical double, not merely an equal one.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value))
        << "value " << value << " written as " << text.toStdString();
    // The text must be a fixed point: writing the value read back gives the same characters.
    ASSERT_EQ(Str(back), text);
    if (std::trunc(value) == value) {
        ASSERT_TRUE(isPlainInteger(text)) << text.toStdString();
    }
}

}  // namespace

// Truncates toward zero and saturates at the int32 limits, with NaN giving 0. For example
// 2147483647.99 truncates to kMax and -2147483648.99 truncates to kMin; values past either limit,
// up to infinity, stay at that limit.
TEST(ToInt, TruncatesTowardZeroAndSaturates) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const struct {
        double input;
        std::int32_t expected;
    } cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {DBL_MIN, 0},
        {0.9, 0},
        {-0.9, 0},
        {2.5, 2},
        {-2.5, -2},
        {2147483646.99, 2147483646},
        {2147483647.0, kMax},
        {2147483647.99, kMax},
        {2147483648.0, kMax},
        {1e300, kMax},
        {kInf, kMax},
        {-2147483647.99, -2147483647},
        {-2147483648.0, kMin},
        {-2147483648.99, kMin},
        {-2147483649.0, kMin},
        {-1e300, kMin},
        {-kInf, kMin},
        {kNaN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toInt(c.input), c.expected) << "input " << c.input;
    }
}

// Skips spaces and tabs, takes one optional sign, digits with an optional point, and an exponent
// only when digits follow it. So 3e+ and 3e 4 give 3, 1,5 stops at the comma and 0x10 reads just
// the leading 0. The exact decimal expansion of the double nearest 0.1 still reads as 0.1.
TEST(Val, ReadsTheLongestLeadingNumber) {
    const struct {
        const char16_t* text;
        double expected;
    } cases[] = {
        {u"12", 12.0},
        {u"  \t 12", 12.0},
        {u"+5", 5.0},
        {u"-5", -5.0},
        {u"\t-2.75", -2.75},
        {u"12.5", 12.5},
        {u"12.", 12.0},
        {u".5", 0.5},
        {u"-.5", -0.5},
        {u"007", 7.0},
        {u"1e3", 1000.0},
        {u"1E+3", 1000.0},
        {u"2.5e-3", 0.0025},
        {u".5e1", 5.0},
        {u"5.e1", 50.0},
        {u"3e", 3.0},
        {u"3e+", 3.0},
        {u"3E-x", 3.0},
        {u"3e 4", 3.0},
        {u"12a", 12.0},
        {u"1.2.3", 1.2},
        {u"12 34", 12.0},
        {u"1,5", 1.0},
        {u"0x10", 0.0},
        {u"0.1000000000000000055511151231257827021181583404541015625", 0.1},
        {u"2.2250738585072014e-308", DBL_MIN},
        {u"1.7976931348623157e308", DBL_MAX},
        {u"-1.7976931348623157e308", -DBL_MAX},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(Val(text), c.expected) << '"' << text.toStdString() << '"';
    }
}

// Only spaces and tabs are skipped, so a newline, carriage return or no-break space in front gives
// 0, as do fullwidth digits, the words inf and nan and a doubled or detached sign.
TEST(Val, TextWithoutALeadingNumberIsZero) {
    const char16_t* const cases[] = {
        u"",
        u" ",
        u"-",
        u"+",
        u".",
        u"-.",
        u"+.e5",
        u"e5",
        u"abc",
        u"inf",
        u"-inf",
        u"nan",
        u"--5",
        u"+-5",
        u"- 5",
        u"\n12",
        u"\r7",
        u"\u00a012",
        u"\uff11\uff12",
        u"x12",
        u"$3",
        u"infinity",
        u"NaN(1)",
    };
    for (const char16_t* c : cases) {
        const QString text = QString::fromUtf16(c);
        const double value = Val(text);
        EXPECT_EQ(value, 0.0) << '"' << text.toStdString() << '"';
        // The signbit check shows texts such as - and -. give positive zero, not negative zero.
        EXPECT_FALSE(std::signbit(value)) << '"' << text.toStdString() << '"';
    }
}

TEST(Val, ClampsOverflowAndFlushesUnderflowAndNegativeZero) {
    const QString manyDigits = QStringLiteral("1") + zeros(400);
    // Overflow clamps to DBL_MAX instead of infinity and underflow flushes to positive zero
    // whatever the sign. 0.00001e314 is 1e309, past DBL_MAX, while 0.0001e312 is 1e308 and stays
    // in range; 1000e-330 is 1e-327, below every double, so it reads as 0.
    const struct {
        QString text;
        double expected;
    } cases[] = {
        {QStringLiteral("1e309"), DBL_MAX},
        {QStringLiteral("-1e309"), -DBL_MAX},
        {QStringLiteral("1e99999999999999999999999"), DBL_MAX},
        {QStringLiteral("-1e99999999999999999999999"), -DBL_MAX},
        {manyDigits, DBL_MAX},
        {QStringLiteral("0.00001e314"), DBL_MAX},
        {QStringLiteral("0.0001e312"), 1e308},
        // The leading digit's place decides the direction, not the exponent alone.
        {QStringLiteral("1000e-330"), 0.0},
        {QStringLiteral("1") + zeros(400) + QStringLiteral("e-50"), DBL_MAX},
        {QStringLiteral("0.") + zeros(400) + QStringLiteral("1e10"), 0.0},
        {QStringLiteral("1e-400"), 0.0},
        {QStringLiteral("-1e-400"), 0.0},
        {QStringLiteral("1e-99999999999999999999999"), 0.0},
        {QStringLiteral("0.") + zeros(400) + QStringLiteral("1"), 0.0},
        // Subnormal results are flushed, as Str would only have to write them as 0.
        {QStringLiteral("4e-320"), 0.0},
        {QStringLiteral("-2.2250738585072e-308"), 0.0},
        {QStringLiteral("0"), 0.0},
        {QStringLiteral("-0"), 0.0},
        {QStringLiteral("-0.000"), 0.0},
        {QStringLiteral("-0e5"), 0.0},
        {QStringLiteral("0e99999999999999999999"), 0.0},
    };
    for (const auto& c : cases) {
        const double value = Val(c.text);
        EXPECT_EQ(value, c.expected) << '"' << c.text.left(40).toStdString() << '"';
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is compared separately.
        EXPECT_EQ(std::signbit(value), std::signbit(c.expected))
            << '"' << c.text.left(40).toStdString() << '"';
    }
}

// Integral values are written as plain digits of their exact binary value: the double nearest 1e23
// is 99999999999999991611392. Other values use the shortest digits that read back to the same
// bits, with an exponent of at least two digits for small magnitudes, as in 1e-07.
TEST(Str, WritesIntegersPlainAndOthersShortest) {
    const struct {
        double value;
        QString expected;
    } cases[] = {
        {0.0, QStringLiteral("0")},
        {-0.0, QStringLiteral("0")},
        {1.0, QStringLiteral("1")},
        {-42.0, QStringLiteral("-42")},
        {-99999999999.0, QStringLiteral("-99999999999")},
        {9007199254740994.0, QStringLiteral("9007199254740994")},
        {1e22, QStringLiteral("1") + zeros(22)},
        // Large integers are written with their exact digits, not shortest digits padded with
        // zeros.
        {1e23, QStringLiteral("99999999999999991611392")},
        {1e300, exactInteger(1e300)},
        {DBL_MAX, exactInteger(DBL_MAX)},
        {-DBL_MAX, exactInteger(-DBL_MAX)},
        {0.5, QStringLiteral("0.5")},
        {-7.25, QStringLiteral("-7.25")},
        {0.1, QStringLiteral("0.1")},
        {0.1 + 0.2, QStringLiteral("0.30000000000000004")},
        {1.0 / 3.0, QStringLiteral("0.3333333333333333")},
        {4503599627370495.5, QStringLiteral("4503599627370495.5")},
        {1e-7, QStringLiteral("1e-07")},
        {-1.5e-300, QStringLiteral("-1.5e-300")},
        {DBL_MIN, QStringLiteral("2.2250738585072014e-308")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str(c.value), c.expected) << "value " << c.value;
    }
}

TEST(Str, SpecialValuesBecomeNumbersValCanRead) {
    // NaN of either sign and every subnormal, including the largest one just below DBL_MIN, become
    // 0, and infinities take the text of DBL_MAX, so Val can read back every result of Str.
    EXPECT_EQ(Str(kNaN), QStringLiteral("0"));
    EXPECT_EQ(Str(-kNaN), QStringLiteral("0"));
    EXPECT_EQ(Str(kInf), Str(DBL_MAX));
    EXPECT_EQ(Str(-kInf), Str(-DBL_MAX));
    EXPECT_EQ(Str(DBL_TRUE_MIN), QStringLiteral("0"));
    EXPECT_EQ(Str(-DBL_MIN / 4), QStringLiteral("0"));
    EXPECT_EQ(Str(std::nextafter(DBL_MIN, 0.0)), QStringLiteral("0"));
}

// A number typed into an edit field, read, and written back shows the text Str would have written,
// and from then on the text is stable.
TEST(StrVal, PastedTextSettlesOnCanonicalForm) {
    const struct {
        const char* pasted;
        QString canonical;
    } cases[] = {
        {"0.1", QStringLiteral("0.1")},
        {"3.14159", QStringLiteral("3.14159")},
        {"1e-5", QStringLiteral("1e-05")},
        {"-7.25", QStringLiteral("-7.25")},
        {"1.50", QStringLiteral("1.5")},
        {"+3", QStringLiteral("3")},
        {"12.", QStringLiteral("12")},
        {".5", QStringLiteral("0.5")},
        {" 2.5e1px", QStringLiteral("25")},
        {"-0", QStringLiteral("0")},
        {"1e300", exactInteger(1e300)},
        {"-99999999999", QStringLiteral("-99999999999")},
        {"1e999", Str(DBL_MAX)},
        {"abc", QStringLiteral("0")},
    };
    for (const auto& c : cases) {
        // One pass through Val and Str gives the canonical text, for example a trailing zero
        // dropped or 2.5e1 written as 25, and a second pass changes nothing.
        const QString once = Str(Val(QString::fromLatin1(c.pasted)));
        EXPECT_EQ(once, c.canonical) << c.pasted;
        EXPECT_EQ(Str(Val(once)), once) << c.pasted;
    }
}

TEST(StrVal, RoundTripsDoublesOfEveryMagnitude) {
    // A fixed seed makes any failing value repeat from run to run.
    std::mt19937_64 rng(20240611);
    std::uniform_int_distribution<std::uint64_t> anyBits;
    // Exponents around the integer/fraction boundary, where both Str formats meet.
    std::uniform_int_distribution<std::uint64_t> midExponent(1023 - 20, 1023 + 70);
    constexpr std::uint64_t kMantissaMask = (std::uint64_t{1} << 52) - 1;
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t bits = anyBits(rng);
        // Odd iterations keep the random sign and mantissa but force the biased exponent into 1003
        // to 1093, magnitudes from 2^-20 to 2^70; even iterations keep arbitrary bits, which also
        // produce NaN, infinities and subnormals.
        if (i % 2 == 1) {
            bits = (bits & (kMantissaMask | (std::uint64_t{1} << 63))) | (midExponent(rng) << 52);
        }
        const double value = std::bit_cast<double>(bits);
        // NaN must give 0, an infinity must read back as DBL_MAX of its sign, zero and subnormals
        // must give 0, and each normal value must round-trip exactly.
        if (std::isnan(value)) {
            ASSERT_EQ(Str(value), QStringLiteral("0"));
        } else if (std::isinf(value)) {
            ASSERT_EQ(Val(Str(value)), value > 0 ? DBL_MAX : -DBL_MAX);
        } else if (!std::isnormal(value)) {
            ASSERT_EQ(Str(value), QStringLiteral("0"));
        } else {
            expectRoundTrip(value);
        }
    }
    // The neighbours of 1.0 differ from it only in the last mantissa bit, so only a complete
    // shortest form tells them apart.
    for (const double value : {DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, 1e300, -99999999999.0,
                               std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0)}) {
        expectRoundTrip(value);
    }
}

TEST(StrVal, IntegersAreWrittenExactly) {
    std::mt19937_64 rng(7);
    // Every integer in [-2^53, 2^53] is exactly a double, so Str must match std::to_string of the
    // same int64.
    constexpr std::int64_t kExact = std::int64_t{1} << 53;
    std::uniform_int_distribution<std::int64_t> anyExact(-kExact, kExact);
    std::uniform_int_distribution<std::int64_t> small(-100000, 100000);
    for (int i = 0; i < 50000; ++i) {
        const std::int64_t n = i % 2 == 0 ? anyExact(rng) : small(rng);
        const double value = static_cast<double>(n);
        const QString text = Str(value);
        ASSERT_EQ(text.toStdString(), std::to_string(n));
        ASSERT_EQ(Val(text), value);
    }

    // Beyond 2^53 every double is an integer; each is written with all of its digits.
    std::uniform_int_distribution<std::uint64_t> mantissa(0, (std::uint64_t{1} << 52) - 1);
    // Biased exponents 1076 to 2046 give magnitudes of at least 2^53, where every double is an
    // integer; 2047 is left out as it encodes infinity and NaN.
    std::uniform_int_distribution<std::uint64_t> exponent(1023 + 53, 2046);
    for (int i = 0; i < 300; ++i) {
        const std::uint64_t sign = (i % 2 == 0) ? 0 : std::uint64_t{1} << 63;
        // << binds tighter than |, so the exponent is shifted into place before the fields are
        // combined.
        const double value = std::bit_cast<double>(sign | exponent(rng) << 52 | mantissa(rng));
        const QString text = Str(value);
        ASSERT_EQ(text, exactInteger(value));
        ASSERT_EQ(Val(text), value);
    }
}

// Dragging an offset adds whole steps to whatever the field holds; the field stores text, so every
// step goes through Str and Val, and no step may lose or gain anything.
TEST(StrVal, DraggingFromAFractionalStartLosesNothing) {
    // 2.5 plus 3 plus 0 is written as 5.5, the plain starting case.
    EXPECT_EQ(Str(Val(QStringLiteral("2.5")) + 3 - 0), QStringLiteral("5.5"));

    std::mt19937_64 rng(42);
    std::uniform_int_distribution<int> step(-7, 7);
    for (const char* start : {"2.5", "0.1", "-7.25", "3.14159", "1e-5", "0.30000000000000004"}) {
        QString field = QString::fromLatin1(start);
        double expected = Val(field);
        for (int i = 0; i < 3000; ++i) {
            const int delta = step(rng);
            // expected follows pure double arithmetic while the field goes through text every
            // step, so equality after each step shows the text path matches the arithmetic
            // exactly.
            expected = expected + delta;
            field = Str(Val(field) + delta);
            ASSERT_EQ(Val(field), expected) << start << " after " << i + 1 << " steps";
            ASSERT_EQ(Str(Val(field)), field) << start << " after " << i + 1 << " steps";
        }
    }
}

// Qt applications switch the C library to the user's locale, where the decimal separator may be a
// comma; the number text must not follow it.
TEST(StrVal, IgnoresTheCLocale) {
    // setlocale with nullptr only queries the setting; the string is copied because later
    // setlocale calls may overwrite the returned buffer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char* commaLocale = nullptr;
    // The first comma locale that installs is used; the test is skipped when none is available.
    for (const char* name :
         {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8", "nl_NL.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            commaLocale = name;
            break;
        }
    }
    if (commaLocale == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    // All results are taken while the comma locale is active, and the saved locale is restored
    // before any check so later tests run under it.
    const double withPoint = Val(QStringLiteral("12.5"));
    const double withComma = Val(QStringLiteral("12,5"));
    const QString fraction = Str(12.5);
    const QString small = Str(1e-7);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(withPoint, 12.5) << commaLocale;
    // 12,5 reads as 12, so the comma is never taken as a decimal separator.
    EXPECT_EQ(withComma, 12.0) << commaLocale;
    EXPECT_EQ(fraction, QStringLiteral("12.5")) << commaLocale;
    EXPECT_EQ(small, QStringLiteral("1e-07")) << commaLocale;
}

// Each component is clamped to 0..255 on its own and alpha is always 0xFF. 300, -5, 128 gives FF,
// 00, 80, and the int limits clamp without overflow.
TEST(RGB, ClampsEachComponentAndIsOpaque) {
    const struct {
        int r, g, b;
        QRgb expected;
    } cases[] = {
        {0, 0, 0, 0xFF000000u},
        {255, 255, 255, 0xFFFFFFFFu},
        {0x12, 0x34, 0x56, 0xFF123456u},
        {300, -5, 128, 0xFFFF0080u},
        {-1, 256, 0, 0xFF00FF00u},
        {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 1, 0xFF00FF01u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RGB(c.r, c.g, c.b), c.expected) << c.r << ", " << c.g << ", " << c.b;
    }
}

// Positions count from 1 and 0 means not found; the search is case sensitive, an empty search text
// gives 0, and overlapping matches report the first start.
TEST(InStr, FindsFirstOccurrenceFromOne) {
    const struct {
        const char16_t* source;
        const char16_t* find;
        int expected;
    } cases[] = {
        {u"hello", u"h", 1},
        {u"hello", u"l", 3},
        {u"hello", u"lo", 4},
        {u"hello", u"o", 5},
        {u"hello", u"hello", 1},
        {u"aaa", u"aa", 1},
        {u"hello", u"L", 0},
        {u"Hello", u"h", 0},
        {u"hello", u"hello!", 0},
        {u"hello", u"", 0},
        {u"", u"", 0},
        {u"", u"a", 0},
        {u"Gr\u00fc\u00dfe", u"\u00dfe", 4},
    };
    for (const auto& c : cases) {
        const QString source = QString::fromUtf16(c.source);
        const QString find = QString::fromUtf16(c.find);
        EXPECT_EQ(InStr(source, find), c.expected)
            << '"' << source.toStdString() << "\" / \"" << find.toStdString() << '"';
    }
}

// Fields count from 1; index 0, negatives, both int limits and indexes past the last field give
// empty text. Empty fields between separators keep their place, a multi-character separator is
// matched left to right so a:::b splits into a and :b, and an empty separator leaves the whole
// text as field 1.
TEST(NthField, PicksTheIndexedField) {
    constexpr int kMaxInt = std::numeric_limits<int>::max();
    constexpr int kMinInt = std::numeric_limits<int>::min();
    const struct {
        const char* source;
        const char* separator;
        int index;
        const char* expected;
    } cases[] = {
        {"a,b,c", ",", 1, "a"},
        {"a,b,c", ",", 2, "b"},
        {"a,b,c", ",", 3, "c"},
        {"a,b,c", ",", 4, ""},
        {"a,b,c", ",", 0, ""},
        {"a,b,c", ",", -1, ""},
        {"a,b,c", ",", kMaxInt, ""},
        {"a,b,c", ",", kMinInt, ""},
        {"a,,c", ",", 2, ""},
        {"a,,c", ",", 3, "c"},
        {",a", ",", 1, ""},
        {",a", ",", 2, "a"},
        {"a,", ",", 2, ""},
        {"a,", ",", 3, ""},
        {"", ",", 1, ""},
        {"abc", "x", 1, "abc"},
        {"abc", "x", 2, ""},
        {"a::b::c", "::", 2, "b"},
        {"a:::b", "::", 2, ":b"},
        {"left-right", "-", 2, "right"},
        {"abc", "", 1, "abc"},
        {"abc", "", 2, ""},
        {"abc", "", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            NthField(QString::fromLatin1(c.source), QString::fromLatin1(c.separator), c.index),
            QString::fromLatin1(c.expected))
            << '"' << c.source << "\" / \"" << c.separator << "\" / " << c.index;
    }
}
