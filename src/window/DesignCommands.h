#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "Design.h"

class Picture;
class wndInkbloom;

// File > "Open Design..." and "Save Design...": a design file read into the window's controls,
// and the controls written out as one.
//
// Opening sets each control as the user would, so its own handler runs (the anchor resets the
// offsets before they are set, the PNG ticks "Use File"). A file that cannot be used changes
// nothing at all: it is read and checked whole before the first control is touched.
class DesignCommands : public QObject {
    Q_OBJECT
  public:
    // Answers the two menu items of the window's menu bar for as long as the window lives.
    explicit DesignCommands(wndInkbloom& window);

    // The menu commands: a file dialog, then openFile / saveFile.
    void open();
    void save();

    // False when the file could not be opened or saved; the user has then been told why.
    bool openFile(const QString& path);
    bool saveFile(const QString& path);

    // The design the window shows now.
    Design current() const;
    // Sets the window's controls to the design; `watermark` is its PNG, already read.
    void apply(const Design& design, const std::shared_ptr<Picture>& watermark);

    // The dialog filter for design files.
    static QString fileType();

  private:
    wndInkbloom& window_;
    // The output options the window has no control of its own for (JPEG quality, size limit,
    // PNG effort, BMP header, run-length): those of the last design opened, kept for the next
    // save so that opening and saving a design keeps them.
    Design output_;
};
