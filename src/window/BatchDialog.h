#pragma once

#include <QDialog>
#include <array>

#include "BatchJob.h"
#include "Design.h"
#include "ExportSettings.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// "Watermark All...": where the watermarked files go, in which format with which options, how
// they are named and what happens when a name is taken. Start is the default button, so Return
// starts the batch with what the dialog shows. Fields carry objectNames ("folder", "chooseFolder",
// "format", "options", "suffix", "exists", "start") by which scripts and tests find them.
class BatchDialog : public QDialog {
    Q_OBJECT
  public:
    // firstFile: the first listed file, beside which the default folder lies; formatIndex: the
    // format popup's choice, in its order; design: the design in force, whose output options
    // each format's options start from.
    BatchDialog(const QString& firstFile, int formatIndex, const Design& design = {},
                QWidget* parent = nullptr);

    // The folder "Watermarked" beside the file.
    static QString defaultFolder(const QString& firstFile);
    // The exists-choices in the order the dialog offers them.
    static QStringList existsChoiceTexts();

    // Puts what the dialog shows into the job: folder, format and options, extension, suffix and
    // exists-choice.
    void applyTo(BatchJob& job) const;

    int formatIndex() const;
    ExportSettings exportSettings() const;

  private:
    void chooseFolder();
    void showOptions();

    QLineEdit* folder_ = nullptr;
    QComboBox* format_ = nullptr;
    QLineEdit* suffix_ = nullptr;
    QComboBox* exists_ = nullptr;
    // Each format's options as last confirmed in its settings dialog.
    std::array<ExportSettings, 6> options_;
};
