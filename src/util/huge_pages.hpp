// Advice to the kernel for large buffers that are filled once from start to end.
#pragma once

#include <cstddef>

namespace util {

// Buffers smaller than this are left alone: the advice only pays off over many pages.
inline constexpr std::size_t kHugePageAdviceMinBytes = std::size_t{8} << 20;

// Asks the kernel to back the whole pages inside [data, data + size) with transparent huge
// pages where it can. A reply body or index of tens of megabytes then takes one page fault per
// 2 MiB instead of one per 4 KiB, which is a large part of the time it takes to read one.
// Buffers below kHugePageAdviceMinBytes are not advised; the advice is a hint, so a kernel
// without huge pages (or one that refuses) changes nothing.
void AdviseHugePages(const void* data, std::size_t size) noexcept;

}  // namespace util
