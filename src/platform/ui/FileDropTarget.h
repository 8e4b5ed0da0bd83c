#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QWidget;

// Lets a widget take files and folders dropped on it from a file manager, handing their local
// paths, in the order given, to a callback.
class FileDropTarget : public QObject {
    Q_OBJECT
  public:
    FileDropTarget(QWidget* widget, std::function<void(const QStringList&)> dropped);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void(const QStringList&)> dropped_;
};
