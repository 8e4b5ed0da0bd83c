/*
 * Lets a widget accept files dropped from elsewhere: it becomes the widget's child and event
 * filter, and the widget is set to accept drops. Drag enter and move events are accepted as copies
 * only when their data carries at least one local file; a drop hands those paths to the callback.
 * Everything else, including drags with no local files, goes on to the default handling.
 */
#include "FileDropTarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {
QStringList localPaths(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr) {
        return paths;
    }
    // Links that are not local files are skipped, so a mixed drop passes only its local paths.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    return paths;
}
}  // namespace

FileDropTarget::FileDropTarget(QWidget* widget, std::function<void(const QStringList&)> dropped)
    : QObject(widget), dropped_(std::move(dropped)) {
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (!localPaths(drag->mimeData()).isEmpty()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
                // Returning true keeps the widget's own drag handlers from seeing the event.
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList paths = localPaths(drop->mimeData());
            if (!paths.isEmpty()) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                dropped_(paths);
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
