#include "ListCommands.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "ImageList.h"
#include "MenuItem.h"

ListCommands::ListCommands(QTreeWidget* list, MenuItem* remove, MenuItem* clear,
                           std::function<void()> emptied)
    : QObject(list), list_(list), remove_(remove), clear_(clear), emptied_(std::move(emptied)) {
    // The keys reach the list only while it has the focus, so a text field keeps them.
    list->installEventFilter(this);
    // The menu bar outlives every window: these connections end with the list.
    connect(remove_, &QAction::triggered, this, &ListCommands::removeSelected);
    connect(clear_, &QAction::triggered, this, &ListCommands::clearAll);
    // The model and the selection model change even while the list keeps its own signals quiet.
    QAbstractItemModel* model = list->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &ListCommands::updateItems);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ListCommands::updateItems);
    connect(model, &QAbstractItemModel::modelReset, this, &ListCommands::updateItems);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ListCommands::updateItems);
    updateItems();
}

bool ListCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) &&
            key->modifiers() == Qt::NoModifier) {
            removeSelected();
            return true;
        }
    }
    return false;
}

void ListCommands::removeSelected() {
    ImageList list(list_);
    const int row = list.ListIndex();
    if (row < 0) {
        return;
    }
    {
        // No neighbour takes over the selection, so nothing else starts loading: the user sees
        // the row go and the preview empty.
        const QSignalBlocker quiet(list_);
        list.removeRow(row);
        list_->clearSelection();
        list_->setCurrentItem(nullptr);
    }
    emptied_();
    updateItems();
}

void ListCommands::clearAll() {
    if (list_->topLevelItemCount() == 0) {
        return;
    }
    {
        const QSignalBlocker quiet(list_);
        ImageList(list_).removeAllRows();
    }
    emptied_();
    updateItems();
}

void ListCommands::updateItems() {
    remove_->setEnabled(ImageList(list_).ListIndex() >= 0);
    clear_->setEnabled(list_->topLevelItemCount() > 0);
}
