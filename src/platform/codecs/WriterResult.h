#pragma once

#include <QString>

// What a write reports: either the file is in place, or why it is not. When a write fails the
// destination keeps whatever it held before, so the caller only has to show the reason.
struct WriteResult {
    bool ok = false;
    QString reason;
    // Something the user should know about a file that was written all the same (a size limit
    // that could not be met, metadata that could not be copied); empty when there is none.
    QString note;

    static WriteResult success() { return {true, {}, {}}; }
    static WriteResult failure(const QString& why) { return {false, why, {}}; }
};
