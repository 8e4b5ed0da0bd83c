#include "PixelBuffer.h"

#include <sys/mman.h>

#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace {

struct Mapping {
    void* base;
    std::size_t length;
};

constexpr std::size_t kPoolSize = 2;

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
    munmap(mapping->base, mapping->length);
    delete mapping;
}

// Call with the pool's lock held.
void emptyPool() {
    for (Mapping* unused : pool()) {
        unmap(unused);
    }
    pool().clear();
}

// A buffer of at least bytes, and not so much larger that keeping it would waste memory; fresh
// says whether it is new from the system, and so already zero.
Mapping* acquire(std::size_t bytes, bool& fresh) {
    fresh = false;
    {
        const std::lock_guard<std::mutex> guard(poolLock());
        std::vector<Mapping*>& buffers = pool();
        for (auto it = buffers.begin(); it != buffers.end(); ++it) {
            if ((*it)->length >= bytes && (*it)->length - bytes <= bytes / 4) {
                Mapping* found = *it;
                buffers.erase(it);
                return found;
            }
        }
        emptyPool();
    }
    void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    fresh = true;
    return new Mapping{base, bytes};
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
