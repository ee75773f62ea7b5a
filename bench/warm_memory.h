#pragma once

// On a virtual machine the host backs guest memory only when the guest first touches it,
// at a cost far above the guest's own page clearing (seen here: 2 ms per MB, against
// 0.05 ms per MB for memory used before), and memory the guest frees goes back to the host
// within seconds (free page reporting). A program timed on such memory pays per megabyte it
// uses a price no machine without a hypervisor charges. Touching and freeing memory just
// before a timed run, untimed, hands the run memory used a moment ago; the guest still
// clears every page it hands out, and that stays in the figure.

#include <sys/mman.h>

#include <cstddef>

namespace orvane::bench {

inline void warm_memory(std::size_t bytes) {
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    (void)::madvise(memory, bytes, MADV_HUGEPAGE);
    for (std::size_t i = 0; i < bytes; i += 4096)
        static_cast<volatile char*>(memory)[i] = 1;
    ::munmap(memory, bytes);
}

} // namespace orvane::bench
