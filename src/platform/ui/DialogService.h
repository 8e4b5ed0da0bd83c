#pragma once

#include <QRgb>
#include <QString>
#include <memory>
#include <optional>

class QDialog;

// Every modal dialog the program shows goes through the one installed service, so that tests can
// put a scripted fake in its place and never block on a real dialog.
class DialogService {
  public:
    virtual ~DialogService() = default;

    // One existing file, offering the files of a registered file type (by its name, e.g.
    // "image/png"). Empty when cancelled.
    virtual QString getOpenFile(const QString& title, const QString& fileType) = 0;
    // One existing folder. Empty when cancelled.
    virtual QString selectFolder() = 0;
    // A destination; the dialog asks before an existing file is replaced. Empty when cancelled.
    virtual QString getSaveFile(const QString& fileType, const QString& suggestedName) = 0;
    // The chosen colour, or nothing when cancelled.
    virtual std::optional<QRgb> selectColor(QRgb initial, const QString& prompt) = 0;
    // A message box with a single action button.
    virtual void showMessage(const QString& title, const QString& message,
                             const QString& actionCaption) = 0;
    // Runs a settings dialog built by its owner; true when the user confirmed it.
    virtual bool runDialog(QDialog& dialog) = 0;
    // Shows a dialog that stays up while work goes on (a batch's progress) and returns at once;
    // its owner closes it.
    virtual void showProgress(QDialog& dialog) = 0;

    // The installed service; Qt's real dialogs unless another one was installed.
    static DialogService& current();
    // Installs a service and gives back the one it replaces (null when none was installed yet).
    static std::unique_ptr<DialogService> install(std::unique_ptr<DialogService> service);
};
