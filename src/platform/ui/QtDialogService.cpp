#include "QtDialogService.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

QString QtDialogService::getOpenFile(const QString& title, const QStringList& filters) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(),
                                        filters.join(QStringLiteral(";;")));
}

QString QtDialogService::selectFolder() {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow());
}

QString QtDialogService::getSaveFile(const QStringList& filters, const QString& suggestedName) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), suggestedName,
                                        filters.join(QStringLiteral(";;")));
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
