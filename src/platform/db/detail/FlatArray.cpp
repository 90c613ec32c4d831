#include "FlatArray.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace db::detail::flat {

namespace {

// A malloc block starts at a page's worth, so that a column grows a few
// times before it becomes a mapping.
constexpr size_t FirstBytes = 4096;

#if defined(__linux__)
// From this size on a block is a mapping of its own: malloc would copy it to
// grow, and its own threshold for mappings rises after large frees.
constexpr size_t MapBytes = 8 * 1024;
// A mapping starts large and grows by more than a malloc block: its room past
// the ready part costs no memory, and each move costs a system call.
constexpr size_t FirstMapBytes = 1024 * 1024;
constexpr size_t MapGrowth = 8;
// Pages made ready in one call cost half as much as pages taken one fault at a
// time; the stretch is a small share of the array, so little is left unused.
constexpr size_t MinStretch = 16 * 1024, MaxStretch = 512 * 1024;

size_t pageRounded(size_t bytes)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// Makes a stretch past `need` ready; pages the kernel does not make ready
// now are faulted in as they are written.
void makeReady(Block &b, size_t used, size_t need)
{
    const size_t stretch = std::clamp(pageRounded(used / 8), MinStretch, MaxStretch);
    const size_t ready = std::min(b.bytes, pageRounded(std::max(need, b.ready + stretch)));
#ifdef MADV_POPULATE_WRITE // Linux 5.14; older headers fault every page in as it is written
    static std::atomic<bool> populates = true;
    if (populates.load(std::memory_order_relaxed)
        && madvise(static_cast<char *>(b.data) + b.ready, ready - b.ready, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
        populates.store(false, std::memory_order_relaxed); // a kernel without it
#endif
    b.ready = ready;
}
#endif

} // namespace

void grow(Block &b, size_t used, size_t need)
{
    if (need <= b.ready)
        return;
    if (!b.mapped || need > b.bytes) {
#if defined(__linux__)
        const size_t next = b.mapped ? b.bytes * MapGrowth : b.bytes * 2 < MapBytes ? std::max(b.bytes * 2, FirstBytes)
                                                                                  : FirstMapBytes;
#else
        const size_t next = std::max(b.bytes * 2, FirstBytes);
#endif
        resize(b, used, std::max(need, next));
    }
#if defined(__linux__)
    if (b.mapped)
        makeReady(b, used, need);
#endif
}

void resize(Block &b, size_t used, size_t bytes)
{
    if (bytes == 0) {
        release(b);
        b = {};
        return;
    }
#if defined(__linux__)
    if (bytes >= MapBytes) {
        bytes = pageRounded(bytes);
        if (!b.mapped) {
            void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            if (used)
                std::memcpy(p, b.data, used);
            std::free(b.data);
            // The pages written by the copy are ready.
            b = {p, bytes, pageRounded(used), true};
        } else if (bytes != b.bytes) {
            void *p = mremap(b.data, b.bytes, bytes, MREMAP_MAYMOVE);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            b = {p, bytes, std::min(b.ready, bytes), true};
        }
        return;
    }
#endif
    void *p = b.mapped ? std::malloc(bytes) : std::realloc(b.data, bytes);
    if (!p)
        throw std::bad_alloc();
#if defined(__linux__)
    if (b.mapped) {
        if (used)
            std::memcpy(p, b.data, used);
        munmap(b.data, b.bytes);
    }
#endif
    b = {p, bytes, bytes, false};
}

void release(Block &b) noexcept
{
#if defined(__linux__)
    if (b.mapped) {
        munmap(b.data, b.bytes);
        return;
    }
#endif
    std::free(b.data);
}

} // namespace db::detail::flat
