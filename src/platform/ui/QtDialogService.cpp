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
    // Qt's dialog asks before replacing an existing file.
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), suggestedName,
                                        FileTypeRegistry::nameFilters(fileType).join(";;"));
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
