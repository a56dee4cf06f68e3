// Memory for file images: large buffers are backed by 2 MiB pages where the
// system offers them.
#include "model/bytes.h"

#include <sys/mman.h>
#include <unistd.h>

namespace bytes {

namespace {
constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
constexpr size_t kLargeBuffer = 2 * kLargePage;
}  // namespace

void adviseLargePages(void* p, size_t size) {
    if (size < kLargeBuffer) return;
    // Only whole large pages inside the buffer can be advised.
    const auto begin = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = (begin + kLargePage - 1) / kLargePage * kLargePage;
    const uintptr_t last = (begin + size) / kLargePage * kLargePage;
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void populatePages(void* p, size_t size) {
#ifdef MADV_POPULATE_WRITE
    if (size < kLargeBuffer) return;
    // madvise takes whole pages; the partial pages at the ends fault in as usual.
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = (begin + page - 1) / page * page;
    const uintptr_t last = (begin + size) / page * page;
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)p, (void)size;
#endif
}

void reserveImage(std::vector<uint8_t>& out, size_t size) {
    if (out.capacity() >= size) return;
    out.reserve(size);
    adviseLargePages(out.data(), out.capacity());
}

}  // namespace bytes
