#include "BackgroundLoader.h"

#include <QCoreApplication>

#include <sys/resource.h>
#include <unistd.h>

namespace {
constexpr int kQuickNice = 10;
}  // namespace

BackgroundLoader::BackgroundLoader(QObject* parent)
    : QObject(parent), current_(std::make_shared<std::atomic<quint64>>(0)) {
    // The current load's full and reduced decodes side by side, and room for an abandoned load
    // that is still finishing, so a newly chosen file never waits for it.
    pool_.setMaxThreadCount(3);
    pool_.setExpiryTimeout(-1);
    quickPool_.setMaxThreadCount(1);
    quickPool_.setExpiryTimeout(-1);
    setWork({}, {});
}

BackgroundLoader::~BackgroundLoader() {
    abandon();
    pool_.waitForDone();
    quickPool_.waitForDone();
}

void BackgroundLoader::setWork(FullWork full, QuickWork quick) {
    full_ = full ? std::move(full) : [](const FolderItem& file, const std::function<bool()>& gone) {
        return PreviewLoader::load(file, gone);
    };
    quick_ = quick ? std::move(quick) : [](const FolderItem& file, QSize fitInto) {
        return PreviewLoader::reducedJpeg(file, fitInto);
    };
}

quint64 BackgroundLoader::start(const std::shared_ptr<FolderItem>& file, QSize fitInto) {
    const quint64 ticket = ++*current_;
    pending_ = true;
    const std::shared_ptr<std::atomic<quint64>> current = current_;
    const auto abandoned = [current, ticket] { return current->load() != ticket; };
    // The reduced picture first: with a free worker it is on screen long before the full one.
    quickPool_.start([this, file, fitInto, ticket, abandoned, quick = quick_] {
        if (abandoned()) {
            return;
        }
        // Only ever raised, which needs no privilege; the thread serves nothing else.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kQuickNice);
        QImage reduced = quick(*file, fitInto);
        if (reduced.isNull() || abandoned()) {
            return;
        }
        QMetaObject::invokeMethod(
            this, [this, ticket, reduced] { deliverInterim(ticket, reduced); },
            Qt::QueuedConnection);
    });
    pool_.start([this, file, ticket, abandoned, full = full_] {
        if (abandoned()) {
            return;
        }
        LoadedPicture loaded = full(*file, abandoned);
        if (abandoned()) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, ticket, file, loaded = std::move(loaded)]() mutable {
                deliver(ticket, file, std::move(loaded));
            },
            Qt::QueuedConnection);
    });
    return ticket;
}

void BackgroundLoader::abandon() {
    ++*current_;
    pending_ = false;
}

void BackgroundLoader::waitForIdle() {
    pool_.waitForDone();
    quickPool_.waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void BackgroundLoader::deliverInterim(quint64 ticket, const QImage& reduced) {
    if (ticket == current_->load() && pending_) {
        emit interimReady(ticket, reduced);
    }
}

void BackgroundLoader::deliver(quint64 ticket, const std::shared_ptr<FolderItem>& file,
                               LoadedPicture loaded) {
    if (ticket != current_->load()) {
        return;
    }
    pending_ = false;
    emit finished(ticket, file, loaded);
}
