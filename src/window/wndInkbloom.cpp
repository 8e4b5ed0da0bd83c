#include "wndInkbloom.h"

wndInkbloom::wndInkbloom() { setWindowTitle(QStringLiteral("Inkbloom > Watermark Your Images")); }
