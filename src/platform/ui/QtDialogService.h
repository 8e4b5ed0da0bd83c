/*
 * Implements DialogService with Qt's own modal dialogs over the active window. A cancelled picker
 * gives an empty path, or no colour from selectColor.
 */
#pragma once

#include "DialogService.h"

// The real dialogs, from Qt.
class QtDialogService : public DialogService {
  public:
    QString getOpenFile(const QString& title, const QString& fileType) override;
    QString selectFolder() override;
    QString getSaveFile(const QString& fileType, const QString& suggestedName) override;
    std::optional<QRgb> selectColor(QRgb initial, const QString& prompt) override;
    void showMessage(const QString& title, const QString& message,
                     const QString& actionCaption) override;
    bool runDialog(QDialog& dialog) override;
    void showProgress(QDialog& dialog) override;
};
