// What the library allocates, seen through a replaced global operator new: nothing for a
// stream's updates or a call over buffers, and when memory runs out at any allocation of a file
// call, the C interface says VOKPAK_ERROR_NO_MEMORY and leaves no file behind. Built only
// without sanitizers, which bring operator new of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "support.hpp"
#include "vokpak/buffers.hpp"
#include "vokpak/file_engine.hpp"
#include "vokpak/stream.hpp"
#include "vokpak/vokpak.h"

namespace {

// Allocations counted while `counting`; the one numbered `fail_at` (from 0) throws, or returns
// null for the nothrow forms, which call these.
std::atomic<bool> counting = false;
std::atomic<long> allocations = 0;
std::atomic<long> fail_at = -1;

void* allocate(std::size_t size, std::size_t alignment) {
    if (counting && allocations++ == fail_at) throw std::bad_alloc();
    if (size == 0) size = 1;
#ifdef _WIN32
    void* p = _aligned_malloc(size, alignment);
#else
    void* p = nullptr;
    if (::posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) != 0)
        p = nullptr;
#endif
    if (!p) throw std::bad_alloc();
    return p;
}

void release(void* p) noexcept {
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}

// Counts the allocations of `f`, failing the one numbered `fail` (none for -1).
template <typename F>
long count_allocations(F f, long fail = -1) {
    allocations = 0;
    fail_at = fail;
    counting = true;
    f();
    counting = false;
    fail_at = -1;
    return allocations;
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}

namespace {

using test::bytes;

TEST(Allocation, StreamsAndBufferCallsAllocateNothing) {
    const bytes records = test::random_bytes(100000, 1);
    bytes out(records.size() * 2);
    vokpak::packer p;
    vokpak::unpacker u;
    vokpak_stream* c = nullptr;
    ASSERT_EQ(vokpak_packer_create(&c), VOKPAK_OK);
    const long n = count_allocations([&] {
        for (std::size_t at = 0, piece = 1; at + piece <= records.size();
             at += piece, piece += 13) {
            const auto in = std::span(records).subspan(at, piece);
            EXPECT_FALSE(p.update(in, out).error);
            EXPECT_FALSE(u.update(in, out).error);
            std::size_t written = 0;
            EXPECT_EQ(
                vokpak_stream_update(c, in.data(), in.size(), out.data(), out.size(), &written),
                VOKPAK_OK);
        }
        p.finish();
        u.finish();
        EXPECT_FALSE(vokpak::pack(records, out).error);
        EXPECT_FALSE(vokpak::unpack(records, out).error);
        std::size_t written = 0;
        EXPECT_EQ(vokpak_pack(records.data(), records.size(), out.data(), out.size(), &written),
                  VOKPAK_OK);
    });
    vokpak_stream_free(c);
    EXPECT_EQ(n, 0);
}

TEST(Allocation, StreamCreationWithoutMemoryIsNoMemory) {
    vokpak_stream* s = reinterpret_cast<vokpak_stream*>(&s);
    count_allocations([&] { EXPECT_EQ(vokpak_unpacker_create(&s), VOKPAK_ERROR_NO_MEMORY); }, 0);
    EXPECT_EQ(s, nullptr);
}

// Memory runs out at each allocation of a file call in turn, until the call needs no more:
// every failed call says so, removes its temporary file and leaves the older output as it was.
TEST(Allocation, FileCallsOutOfMemoryAtAnyAllocationLeaveNothingBehind) {
    for (bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "unpack" : "pack");
        test::scratch_dir dir;
        // More than one chunk, so that the second thread and its buffers are in play too.
        test::write_file(dir / "in", test::random_bytes(3 * 1032192 + 36 * 48, 2));
        test::write_file(dir / "older", {1, 2, 3});
        const std::string input = dir / "in", output = restore ? dir / "new" : dir / "older";
        const auto before = test::regular_files(dir);
        const auto call = [&](vokpak_file_result& r) {
            return restore ? vokpak_unpack_file(input.c_str(), output.c_str(), &r)
                           : vokpak_pack_file(input.c_str(), output.c_str(), &r);
        };
        vokpak_file_result r{};
        const long needed = count_allocations([&] { ASSERT_EQ(call(r), VOKPAK_OK); });
        ASSERT_GT(needed, 0);
        test::write_file(dir / "older", {1, 2, 3});
        std::filesystem::remove(dir / "new");

        for (long k = 0; k < needed; ++k) {
            SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << needed);
            vokpak_file_result failed{};
            vokpak_status s = VOKPAK_OK;
            count_allocations([&] { s = call(failed); }, k);
            ASSERT_EQ(s, VOKPAK_ERROR_NO_MEMORY);
            EXPECT_EQ(failed.status, VOKPAK_ERROR_NO_MEMORY);
            EXPECT_EQ(failed.bytes_written, 0u);
#ifndef _WIN32
            EXPECT_EQ(failed.system_error, ENOMEM);
#endif
            char reason[256];
            vokpak_failure_reason(&failed, reason, sizeof reason);
            EXPECT_EQ(reason, vokpak::system_error_text(failed.system_error));
            EXPECT_EQ(test::regular_files(dir), before);
        }
    }
}

}  // namespace
