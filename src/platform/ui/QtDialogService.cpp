#include "QtDialogService.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "FileTypeRegistry.h"

QString QtDialogService::getOpenFile(const QString& title, const QString& fileType) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(),
                                        FileTypeRegistry::nameFilters(fileType).join(";;"));
}

QString QtDialogService::selectFolder() {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow());
}

QString QtDialogService::getSaveFile(const QString& fileType, const QString& suggestedName) {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(FileTypeRegistry::nameFilters(fileType));
    // A name typed without an extension gets the type's; the dialog appends it before it asks
    // whether an existing file may be replaced, so the question is about the file really written.
    dialog.setDefaultSuffix(FileTypeRegistry::defaultSuffix(fileType));
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().first();
}

std::optional<QRgb> QtDialogService::selectColor(QRgb initial, const QString& prompt) {
    const QColor chosen =
        QColorDialog::getColor(QColor::fromRgb(initial), QApplication::activeWindow(), prompt);
    if (!chosen.isValid()) {
        return std::nullopt;
    }
    return chosen.rgb();
}

void QtDialogService::showMessage(const QString& title, const QString& message,
                                  const QString& actionCaption) {
    QMessageBox box;
    box.setWindowTitle(title);
    // Lines arrive joined by carriage returns; a Qt label breaks lines only at line feeds.
    QString shown = message;
    shown.replace(QChar(13), QChar(10));
    box.setText(shown);
    box.addButton(actionCaption, QMessageBox::AcceptRole);
    box.exec();
}

bool QtDialogService::runDialog(QDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

void QtDialogService::showProgress(QDialog& dialog) {
    dialog.show();
    dialog.raise();
}
