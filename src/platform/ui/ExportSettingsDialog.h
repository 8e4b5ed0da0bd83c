#pragma once

#include <QDialog>

class GraphicsExporter;
class QCheckBox;
class QComboBox;
class QSpinBox;

// The settings of one export format, preset from an exporter's current values. Only the fields
// that format has are shown; each has an objectName ("quality", "limitSize", "targetKB",
// "effort", "header", "rle", "keepMetadata", "removeLocation", "noMetadata") by which scripts and
// tests find it.
class ExportSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ExportSettingsDialog(const GraphicsExporter& exporter, QWidget* parent = nullptr);

    // Writes the fields back into the exporter. A field left as it was shown keeps the exporter's
    // exact value, so OK without edits changes nothing even where a field shows a rounded value
    // (a percentage of the 0..1023 quality scale, kilobytes of a byte count).
    void applyTo(GraphicsExporter& exporter) const;

  private:
    QSpinBox* quality_ = nullptr;
    QCheckBox* limitSize_ = nullptr;
    QSpinBox* targetKB_ = nullptr;
    QCheckBox* keepMetadata_ = nullptr;
    QCheckBox* removeLocation_ = nullptr;
    QComboBox* effort_ = nullptr;
    QComboBox* header_ = nullptr;
    QCheckBox* rle_ = nullptr;
    int shownQuality_ = 0;
    int shownTargetKB_ = 0;
};
