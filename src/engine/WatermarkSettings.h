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

    bool operator==(const WatermarkSettings&) const = default;
};
