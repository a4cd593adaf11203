// The benchmarks' buffers: each starts on a page, as the file engine's do. With malloc's 16-byte
// offsets, glibc copies 48 KiB with `rep movsb`, which on some processors runs at a twentieth of
// its speed when the source and destination are 16 bytes apart modulo a page: a yardstick would
// be an accident of the allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace bench {

struct free_deleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using page_buffer = std::unique_ptr<std::uint8_t[], free_deleter>;

// `size` bytes (rounded up to whole pages) on a page boundary. Throws std::bad_alloc.
inline page_buffer page_aligned(std::size_t size) {
    void* p = std::aligned_alloc(4096, (size + 4095) / 4096 * 4096);
    if (!p) throw std::bad_alloc();
    return page_buffer(static_cast<std::uint8_t*>(p));
}

}  // namespace bench
