#include "FileAdding.h"

#include <QSignalBlocker>
#include <QTreeWidget>

#include "DialogService.h"
#include "FolderItem.h"
#include "ImageList.h"

FileAdding::FileAdding(QTreeWidget* list, Preview preview, std::function<void()> reshow)
    : list_(list), preview_(std::move(preview)), reshow_(std::move(reshow)) {}

void FileAdding::add(const QString& path) {
    if (adding_) {
        waiting_.push_back(path);
        return;
    }
    ImageList list(list_);
    if (const int listed = list.rowOf(path); listed >= 0) {
        if (!waiting_.empty()) {
            // Selecting its row would count as the user's choice and drop the files after it,
            // and the last file added is shown anyway.
            next();
            return;
        }
        list.setListIndex(listed);
        return;
    }
    preview_(std::make_shared<FolderItem>(path));
    adding_ = true;
}

int FileAdding::listed(const std::shared_ptr<FolderItem>& file) {
    ImageList list(list_);
    list.addRow(file);
    // The new row's picture is here already: selecting it must not load it again.
    const QSignalBlocker quiet(list_);
    list.setListIndex(list.LastIndex());
    return list.LastIndex();
}

void FileAdding::failed(const FolderItem& file, const QString& reason) {
    if (!waiting_.empty()) {
        next();
    } else {
        // The selection never left its row, so the file shown before comes back.
        reshow_();
    }
    DialogService::current().showMessage(
        QStringLiteral("Not Added"),
        QStringLiteral("\"%1\" was not added to the list: %2.").arg(file.Name(), reason),
        QStringLiteral("OK"));
}

void FileAdding::next() {
    if (!waiting_.empty()) {
        const QString path = waiting_.front();
        waiting_.pop_front();
        add(path);
    }
}
