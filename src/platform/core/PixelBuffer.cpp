#include "PixelBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <limits>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

struct Mapping {
    void* base;
    std::size_t length;
};

void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->base, mapping->length);
    delete mapping;
}

}  // namespace

QImage PixelBuffer::transparentImage(int width, int height) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    const auto bytesPerLine = static_cast<std::size_t>(width) * 4;
    if (bytesPerLine > static_cast<std::size_t>(std::numeric_limits<qsizetype>::max()) /
                           static_cast<std::size_t>(height)) {
        return {};
    }
    const std::size_t bytes = bytesPerLine * static_cast<std::size_t>(height);
    if (bytes < kHugePage) {
        QImage small(width, height, QImage::Format_ARGB32);
        if (!small.isNull()) {
            small.fill(0u);
        }
        return small;
    }
    // One huge page more than needed, so that the pixels can start on a huge-page boundary.
    const std::size_t length = bytes + kHugePage;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return {};
    }
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t aligned = (address + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    auto* pixels = reinterpret_cast<uchar*>(aligned);
    madvise(pixels, bytes, MADV_HUGEPAGE);
    auto* mapping = new Mapping{base, length};
    return QImage(pixels, width, height, static_cast<qsizetype>(bytesPerLine),
                  QImage::Format_ARGB32, unmap, mapping);
}
