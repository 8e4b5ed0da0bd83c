#pragma once

#include <QRgb>
#include <QString>

// Everything the settings controls say about the watermark, read afresh for every composition.
struct WatermarkSettings {
    bool useFile = false;  // draw the PNG picture instead of the text
    QString text;
    QString fontName;
    int fontSize = 12;  // pixels
    QRgb color = 0xFFFFFFFFu;
    int opacity = 39;  // per cent
    QString anchor = QStringLiteral("Top Left");
    // Offsets as the fields hold them: numeric text, read with Val.
    QString offsetX = QStringLiteral("0");
    QString offsetY = QStringLiteral("0");
    // The width, in pixels, at which the text's height is measured wrapped: a text wider than
    // this gets the height of its wrapped lines. A watermark scaled to the picture scales it too,
    // so the text keeps its shape on pictures of every size.
    int wrapWidth = 1000;

    bool operator==(const WatermarkSettings&) const = default;
};
