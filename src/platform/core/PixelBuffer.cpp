#include "PixelBuffer.h"

#include <sys/mman.h>

#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Mapping {
    void* base;
    std::size_t length;
    // Still all zero: new from the system and never handed out.
    bool zero = true;
    // Mapping the pages in ahead of their first writer; joined before the memory goes.
    std::thread populator;
};

constexpr std::size_t kPoolSize = 2;
constexpr std::size_t kHugePagesUpTo = std::size_t{256} << 20;

std::mutex& poolLock() {
    static std::mutex lock;
    return lock;
}

// Never destroyed: a picture released during the program's exit still finds its pool.
std::vector<Mapping*>& pool() {
    static auto* buffers = new std::vector<Mapping*>();
    return *buffers;
}

void unmap(Mapping* mapping) {
    if (mapping->populator.joinable()) {
        mapping->populator.join();
    }
    munmap(mapping->base, mapping->length);
    delete mapping;
}

Mapping* newMapping(std::size_t bytes) {
    void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
#ifdef MADV_HUGEPAGE
    // Huge pages make a fresh buffer several times cheaper to fault in (a camera photo's 72 MB:
    // 11 ms against 35-53 ms, measured). Past a few hundred megabytes they were measured to make
    // some loads two to three times slower instead, the system having to find that many whole
    // 2 MB pages at once.
    if (bytes <= kHugePagesUpTo) {
        madvise(base, bytes, MADV_HUGEPAGE);
    }
#endif
    return new Mapping{base, bytes, true, {}};
}

// Call with the pool's lock held. Whether a buffer of length serves a request for bytes: large
// enough, and not so much larger that keeping it would waste memory.
bool fits(const Mapping* mapping, std::size_t bytes) {
    return mapping->length >= bytes && mapping->length - bytes <= bytes / 4;
}

// Call with the pool's lock held.
void emptyPool() {
    for (Mapping* unused : pool()) {
        unmap(unused);
    }
    pool().clear();
}

// A buffer of at least bytes, and not so much larger that keeping it would waste memory; fresh
// says whether it is still all zero.
Mapping* acquire(std::size_t bytes, bool& fresh) {
    fresh = false;
    {
        const std::lock_guard<std::mutex> guard(poolLock());
        std::vector<Mapping*>& buffers = pool();
        for (auto it = buffers.begin(); it != buffers.end(); ++it) {
            if (fits(*it, bytes)) {
                Mapping* found = *it;
                buffers.erase(it);
                fresh = std::exchange(found->zero, false);
                return found;
            }
        }
        // What the pool holds may be readied for a picture still being decoded (a reduced
        // picture is made beside it): it stays until that picture has what it needs.
    }
    Mapping* made = newMapping(bytes);
    if (made != nullptr) {
        fresh = std::exchange(made->zero, false);
    }
    return made;
}

void release(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    const std::lock_guard<std::mutex> guard(poolLock());
    if (pool().size() < kPoolSize) {
        pool().push_back(mapping);
    } else {
        unmap(mapping);
    }
}

QImage make(int width, int height, QImage::Format format, bool zeroed) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    const auto bytesPerLine = static_cast<std::size_t>(width) * 4;
    if (bytesPerLine > static_cast<std::size_t>(std::numeric_limits<qsizetype>::max()) /
                           static_cast<std::size_t>(height)) {
        return {};
    }
    const std::size_t bytes = bytesPerLine * static_cast<std::size_t>(height);
    if (bytes < static_cast<std::size_t>(PixelBuffer::kPooledBytes)) {
        QImage small(width, height, format);
        if (zeroed && !small.isNull()) {
            small.fill(0u);
        }
        return small;
    }
    bool fresh = false;
    Mapping* mapping = acquire(bytes, fresh);
    if (mapping == nullptr) {
        return {};
    }
    // Fresh mappings are zero already; only a buffer from the pool needs clearing.
    if (zeroed && !fresh) {
        std::memset(mapping->base, 0, bytes);
    }
    return QImage(static_cast<uchar*>(mapping->base), width, height,
                  static_cast<qsizetype>(bytesPerLine), format, release, mapping);
}

}  // namespace

void PixelBuffer::prepare(int width, int height, int count) {
    if (width <= 0 || height <= 0 || count <= 0) {
        return;
    }
    const std::size_t bytes =
        std::size_t{4} * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Readied memory is really taken from the system, so only for sizes a picture can have: the
    // largest picture the program opens (500 megapixels) stays under 2 GB.
    if (bytes < static_cast<std::size_t>(kPooledBytes) || bytes > (std::size_t{1} << 31)) {
        return;
    }
    const std::lock_guard<std::mutex> guard(poolLock());
    std::vector<Mapping*>& buffers = pool();
    std::vector<Mapping*> kept;
    for (Mapping* mapping : buffers) {
        if (fits(mapping, bytes) && static_cast<int>(kept.size()) < count) {
            kept.push_back(mapping);
        } else {
            unmap(mapping);
        }
    }
    buffers = std::move(kept);
    while (static_cast<int>(buffers.size()) < count) {
        Mapping* made = newMapping(bytes);
        if (made == nullptr) {
            return;
        }
        // Asking the kernel for all the pages at once costs far less than a fault every 4 KB,
        // and done on another thread it costs the decoder nothing. It leaves the contents as they
        // are, so a decoder already writing into the buffer loses nothing.
        made->populator = std::thread([base = made->base, bytes] {
#ifdef MADV_POPULATE_WRITE
            madvise(base, bytes, MADV_POPULATE_WRITE);
#else
            static_cast<void>(base);
            static_cast<void>(bytes);
#endif
        });
        buffers.push_back(made);
    }
}

void PixelBuffer::trim() {
    const std::lock_guard<std::mutex> guard(poolLock());
    emptyPool();
}

QImage PixelBuffer::transparentImage(int width, int height) {
    return make(width, height, QImage::Format_ARGB32, true);
}

QImage PixelBuffer::scratchImage(int width, int height, QImage::Format format) {
    return make(width, height, format, false);
}
