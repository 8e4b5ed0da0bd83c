#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

#include "FolderItem.h"
#include "PreviewLoader.h"

// Reads and decodes picture files on worker threads, so the window keeps painting and answering
// while a photo of hundreds of megabytes is decoded. One load is current at a time: starting
// another abandons it, and nothing an abandoned load produces is ever delivered. What a load
// produces arrives on the loader's own thread, through its event loop: first, for a JPEG, a
// reduced picture that fits the given size (DCT scaling makes it a fraction of the full decode),
// then the full picture or the reason there is none.
class BackgroundLoader : public QObject {
    Q_OBJECT
  public:
    // The full load of one file, on a worker thread; abandoned() turns true once the load is no
    // longer wanted, so the work can stop early. Tests put slow or scripted work here.
    using FullWork = std::function<LoadedPicture(const FolderItem& file,
                                                 const std::function<bool()>& abandoned)>;
    // A reduced picture fitting fitInto, or a null image when there is no quick way to one.
    using QuickWork = std::function<QImage(const FolderItem& file, QSize fitInto)>;

    explicit BackgroundLoader(QObject* parent = nullptr);
    ~BackgroundLoader() override;

    // Replaces the work; the default is PreviewLoader's.
    void setWork(FullWork full, QuickWork quick);

    // Starts loading file, abandoning the current load. Its results carry the returned ticket.
    quint64 start(const std::shared_ptr<FolderItem>& file, QSize fitInto);
    // Abandons the current load, if any.
    void abandon();
    // Whether the current load has yet to deliver its full result.
    bool loading() const { return pending_; }

    // Waits until every worker is done, then delivers what the current load produced. For tests
    // and benchmarks that look at a load's outcome; the program itself never waits.
    void waitForIdle();

  signals:
    void interimReady(quint64 ticket, const QImage& reduced);
    void finished(quint64 ticket, const std::shared_ptr<FolderItem>& file,
                  const LoadedPicture& loaded);

  private:
    // Runs on the loader's thread: delivers only what belongs to the current load.
    void deliver(quint64 ticket, const std::shared_ptr<FolderItem>& file, LoadedPicture loaded);
    void deliverInterim(quint64 ticket, const QImage& reduced);

    // Shared with the workers, which may outlive a load but never the loader.
    std::shared_ptr<std::atomic<quint64>> current_;
    bool pending_ = false;
    FullWork full_;
    QuickWork quick_;
    QThreadPool pool_;
    // The reduced pictures' own threads, at a lower priority: on a machine with few cores they
    // must not slow the full decode they run beside.
    QThreadPool quickPool_;
};
