#pragma once

// Filling a fresh buffer of many megabytes costs one page fault (and one page cleared) per
// 4 KiB; with huge pages it costs one per 2 MiB, which on a fast link is the difference
// between keeping up with the transfer and not. Advice only: a kernel without transparent
// huge pages, or with them off, ignores it.

#include <cstddef>

namespace orvane {

// Asks for huge pages behind the whole pages inside [data, data + size). Worth it only for
// memory not touched yet; does nothing for less than one huge page.
void advise_huge_pages(void* data, std::size_t size);

} // namespace orvane
