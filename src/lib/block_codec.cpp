/*
 * Chooses at run time which implementation packs and unpacks records, through one table that holds
 * a row for each codec path. Rows for paths left out of the build stay in the table with null
 * pointers, so lookups by path still find their names. The overloads without a path use the choice
 * made once by active_codec_path(); those with a path go through usable_row(), which does not ask
 * the processor, so callers check codec_path_supported() first.
 */
#include "vokpak/block_codec.hpp"

#include <array>

#include "codec_paths.hpp"

namespace vokpak {
namespace {

using detail::codec_row;

bool always() noexcept {
    return true;
}

// Every path, fastest first: the dispatcher takes the first that is built and runs here.
constexpr codec_row codec_table[] = {
#if VOKPAK_HAVE_AVX2
    {codec_path::avx2, "avx2", []() noexcept { return __builtin_cpu_supports("avx2") != 0; },
     detail::pack_records_avx2, detail::unpack_records_avx2},
#else
    {codec_path::avx2, "avx2", nullptr, nullptr, nullptr},
#endif
#if VOKPAK_HAVE_SSSE3
    {codec_path::ssse3, "ssse3", []() noexcept { return __builtin_cpu_supports("ssse3") != 0; },
     detail::pack_records_ssse3, detail::unpack_records_ssse3},
#else
    {codec_path::ssse3, "ssse3", nullptr, nullptr, nullptr},
#endif
// Every aarch64 processor has Advanced SIMD.
#if VOKPAK_HAVE_NEON
    {codec_path::neon, "neon", always, detail::pack_records_neon, detail::unpack_records_neon},
#else
    {codec_path::neon, "neon", nullptr, nullptr, nullptr},
#endif
    {codec_path::scalar, "scalar", always, detail::pack_records_scalar,
     detail::unpack_records_scalar},
};

// Built at compile time in table order, unbuilt paths included. It has static storage, so the span
// that codec_paths() returns stays valid.
constexpr auto all_paths = [] {
    std::array<codec_path, std::size(codec_table)> paths{};
    for (std::size_t i = 0; i < paths.size(); ++i) paths[i] = codec_table[i].path;
    return paths;
}();

const codec_row* row_of(codec_path path) noexcept {
    for (const auto& row : codec_table)
        if (row.path == path) return &row;
    return nullptr;
}

// The row of a path the caller promises is supported; the scalar row for any other.
const codec_row& usable_row(codec_path path) noexcept {
    const codec_row* row = row_of(path);
    // A null pack marks a path that is not built. The scalar row is compiled unconditionally, so
    // the second lookup cannot return null.
    return row && row->pack ? *row : *row_of(codec_path::scalar);
}

}  // namespace

std::span<const codec_path> codec_paths() noexcept {
    return all_paths;
}

const char* codec_path_name(codec_path path) noexcept {
    const codec_row* row = row_of(path);
    return row ? row->name : "unknown";
}

bool codec_path_supported(codec_path path) noexcept {
    const codec_row* row = row_of(path);
    // The pointer is tested before the call because an unbuilt path has no test to run.
    return row && row->runs_here && row->runs_here();
}

codec_path active_codec_path() noexcept {
    // Initialised once, on the first call, even with several threads. With both x86 rows built on
    // a processor that has SSSE3 but not AVX2, the first row's test fails and ssse3 is kept.
    static const codec_path chosen = [] {
        for (const auto& row : codec_table)
            if (row.runs_here && row.runs_here()) return row.path;
        return codec_path::scalar;
    }();
    return chosen;
}

void pack_records(codec_path path, const std::uint8_t* in, std::size_t records,
                  std::uint8_t* out) noexcept {
    usable_row(path).pack(in, records, out);
}

void pack_records(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    pack_records(active_codec_path(), in, records, out);
}

void unpack_records(codec_path path, const std::uint8_t* in, std::size_t blocks,
                    std::uint8_t* out) noexcept {
    usable_row(path).unpack(in, blocks, out);
}

void unpack_records(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    unpack_records(active_codec_path(), in, blocks, out);
}

}  // namespace vokpak
