#pragma once

#include <QImage>
#include <QObject>
#include <QString>

class Graphics;
class QWidget;

// What the preview canvas shows while it has no picture of its own: the invitation to pick one,
// the name of the file being loaded (over its reduced picture once that is decoded), or why the
// last file could not be shown. While a file loads, the canvas shows the busy cursor.
class PreviewStatus : public QObject {
    Q_OBJECT
  public:
    enum class State { Idle, Loading, Failed };

    explicit PreviewStatus(QWidget* canvas);

    void idle();
    void loading(const QString& fileName);
    // The reduced picture of the file being loaded; ignored once it is no longer loading.
    void interim(const QImage& reduced);
    void failed(const QString& fileName, const QString& reason);

    State state() const { return state_; }
    // The line shown in the middle of the canvas.
    const QString& text() const { return text_; }
    // The line below it: why the file cannot be shown.
    const QString& detail() const { return detail_; }
    const QImage& interimPicture() const { return interim_; }

    // Paints the canvas: called for a canvas without a backdrop.
    void paint(Graphics& g);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void show(State state, const QString& text, const QString& detail);

    QWidget* canvas_;
    // Covers the canvas while a file loads, for the busy cursor only: it draws nothing, and the
    // canvas's own cursor stays what the watermark under the mouse asks for.
    QWidget* busy_;
    State state_ = State::Idle;
    QString text_;
    QString detail_;
    QImage interim_;
    QImage fitted_;
};
