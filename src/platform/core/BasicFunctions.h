#pragma once

#include <QRgb>
#include <QString>
#include <cstdint>

// The text and number helpers every part of the program shares. Offsets live as text in edit
// fields and are read with Val and written with Str, so the pair must agree exactly:
// Val(Str(v)) == v and Str(Val(c)) == c for every c that Str produces.

// The number a text begins with: optional leading blanks, an optional sign, digits with an
// optional fraction and an optional exponent. Anything else gives 0. A magnitude beyond the
// Double range is clamped to the largest finite Double.
double Val(const QString& text);

// Decimal text of a number: integral values as plain integers without a decimal point, negative
// zero as "0", anything else in the shortest form that reads back exactly through Val.
QString Str(double value);

// The one Double-to-Integer conversion: truncates toward zero, saturates at the 32-bit limits,
// and gives 0 for NaN.
std::int32_t toInt(double value);

// An opaque 24-bit colour; each component is clamped to 0..255.
QRgb RGB(int red, int green, int blue);

// 1-based position of the first occurrence of find in source, 0 when absent (or find is empty).
int InStr(const QString& source, const QString& find);

// The index-th field (from 1) of source split at separator; empty when there is no such field.
QString NthField(const QString& source, const QString& separator, int index);
