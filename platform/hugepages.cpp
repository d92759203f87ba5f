/*
 * Advises the system to use huge pages for the whole pages inside a large buffer, and ignores a
 * refusal because the buffer works either way.
 */
#include "hugepages.h"

#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

void adviseHugePages(void *data, qsizetype size)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr qsizetype Worthwhile = qsizetype{4} * 1024 * 1024;
    if (size < Worthwhile)
        return;
    static const std::uintptr_t pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Only whole pages inside the buffer: the advice applies to pages, never to a neighbour.
    const std::uintptr_t first = (begin + pageSize - 1) & ~(pageSize - 1);
    // With 4096-byte pages, 5000000 bytes starting at address 5000 give the range 8192 to 5001216.
    const std::uintptr_t last = (begin + std::uintptr_t(size)) & ~(pageSize - 1);
    if (last > first)
        ::madvise(static_cast<char *>(data) + (first - begin), last - first, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}
