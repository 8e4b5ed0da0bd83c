#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

class FolderItem;
class QTreeWidget;

// Add File's files go into the list one at a time, each once its picture has loaded: the load
// that previews a file is the test of whether it can be listed, so the file is read once. A file
// already listed is selected instead (passed over when more files wait), and files asked for
// while one loads (several dropped at once) wait their turn.
class FileAdding {
  public:
    using Preview = std::function<void(const std::shared_ptr<FolderItem>&)>;
    // preview starts loading a file to show it; reshow shows the selected row again.
    FileAdding(QTreeWidget* list, Preview preview, std::function<void()> reshow);

    void add(const QString& path);
    // The load under way adds nothing any more: another file is shown, or the list was cleared.
    void stop() { adding_ = false; }
    // A row chosen by the user wins over the files still waiting.
    void dropWaiting() { waiting_.clear(); }

    // Told of each finished load: whether it was an addition (answered once).
    bool finishing() { return std::exchange(adding_, false); }
    // The added file loaded: its row is listed and selected without loading the file again.
    // Returns the row.
    int listed(const std::shared_ptr<FolderItem>& file);
    // The added file did not load: goes on with the next file (or shows again the row selected
    // before) and says why the file was not added.
    void failed(const FolderItem& file, const QString& reason);
    // Starts on the next file waiting, if any.
    void next();

  private:
    QTreeWidget* list_;
    Preview preview_;
    std::function<void()> reshow_;
    bool adding_ = false;
    std::deque<QString> waiting_;
};
