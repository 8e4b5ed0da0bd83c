#pragma once

#include <QString>

#include "WatermarkSettings.h"

// Where a watermark goes: an anchor name and the offsets from it, as the settings hold them
// (numeric text, read with Val). A picture placed on its own keeps one of these beside the
// common design.
struct WatermarkPlacement {
    QString anchor = QStringLiteral("Top Left");
    QString offsetX = QStringLiteral("0");
    QString offsetY = QStringLiteral("0");

    static WatermarkPlacement of(const WatermarkSettings& settings) {
        return {settings.anchor, settings.offsetX, settings.offsetY};
    }
    // The settings with this placement in place of their own.
    WatermarkSettings appliedTo(WatermarkSettings settings) const {
        settings.anchor = anchor;
        settings.offsetX = offsetX;
        settings.offsetY = offsetY;
        return settings;
    }

    bool operator==(const WatermarkPlacement&) const = default;
};
