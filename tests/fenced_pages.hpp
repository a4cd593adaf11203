// Buffers against inaccessible pages, for the tests that hold a kernel to reading and writing
// nothing outside its buffers.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace test {

// Three pages, the outer two inaccessible: a buffer placed against either fence faults on any
// access beyond its ends.
class fenced_pages {
  public:
#ifdef _WIN32
    fenced_pages() {
        void* p = ::VirtualAlloc(nullptr, 3 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!p) std::abort();
        base_ = static_cast<std::uint8_t*>(p);
        DWORD old = 0;
        ::VirtualProtect(base_, page, PAGE_NOACCESS, &old);
        ::VirtualProtect(base_ + 2 * page, page, PAGE_NOACCESS, &old);
    }
    ~fenced_pages() {
        ::VirtualFree(base_, 0, MEM_RELEASE);
    }
#else
    fenced_pages() {
        void* p =
            ::mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) std::abort();
        base_ = static_cast<std::uint8_t*>(p);
        ::mprotect(base_, page, PROT_NONE);
        ::mprotect(base_ + 2 * page, page, PROT_NONE);
    }
    ~fenced_pages() {
        ::munmap(base_, 3 * page);
    }
#endif
    fenced_pages(const fenced_pages&) = delete;
    fenced_pages& operator=(const fenced_pages&) = delete;
    // `size` bytes that start `offset` bytes after the first fence, or end `offset` bytes
    // before the second one when `at_end`; the rest of the page is filled with 0xA5.
    std::uint8_t* place(std::size_t size, std::size_t offset, bool at_end) {
        std::memset(base_ + page, 0xA5, page);
        return at_end ? base_ + 2 * page - offset - size : base_ + page + offset;
    }
    // Whether every byte of the page outside [p, p + size) still holds 0xA5.
    bool untouched_around(const std::uint8_t* p, std::size_t size) const {
        for (const std::uint8_t* q = base_ + page; q < base_ + 2 * page; ++q)
            if ((q < p || q >= p + size) && *q != 0xA5) return false;
        return true;
    }
    static constexpr std::size_t page = 4096;

  private:
    std::uint8_t* base_;
};

}  // namespace test
