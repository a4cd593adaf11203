#include "vokpak/block_codec.hpp"

#include <array>

#include "codec/codec_paths.hpp"
#include "codec/cpu_features.hpp"

namespace vokpak {
namespace {

using detail::codec_kernels;

struct codec_row {
    codec_path path;
    const char* name;
    std::uint32_t needs;           // cpu::feature bits
    const codec_kernels* kernels;  // null for a path not built into this library
};

// One row per line of codec_path_list.hpp, in its order. The build defines VOKPAK_BUILT_NAME
// to 1 for the paths whose files it compiles and to 0 for the others, which have no kernels here
// (a branch discarded at compile time names them without needing them).
#define VOKPAK_CODEC_ROW(name, number, processors, needs_list)           \
    codec_row{codec_path::name, #name,                                   \
              [] {                                                       \
                  using namespace detail::cpu;                           \
                  return std::uint32_t{needs_list};                      \
              }(),                                                       \
              [] {                                                       \
                  if constexpr (VOKPAK_BUILT_##name)                     \
                      return &detail::kernels_##name;                    \
                  else                                                   \
                      return static_cast<const codec_kernels*>(nullptr); \
              }()},
constexpr codec_row codec_table[] = {VOKPAK_CODEC_PATHS(VOKPAK_CODEC_ROW)};
#undef VOKPAK_CODEC_ROW

// Each line's number is its public enumerator's value.
#define VOKPAK_CODEC_VALUE(name, number, processors, needs) \
    static_assert(static_cast<int>(codec_path::name) == number, #name "'s value");
VOKPAK_CODEC_PATHS(VOKPAK_CODEC_VALUE)
#undef VOKPAK_CODEC_VALUE

static_assert(codec_table[std::size(codec_table) - 1].path == codec_path::scalar,
              "the scalar path, which runs anywhere, ends the list");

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

bool runs_here(const codec_row& row) noexcept {
    return row.kernels && (detail::cpu_features() & row.needs) == row.needs;
}

}  // namespace

// The kernels of a path the caller promises is supported; the scalar ones for any other.
const codec_kernels& detail::kernels_of(codec_path path) noexcept {
    const codec_row* row = row_of(path);
    return row && row->kernels ? *row->kernels : detail::kernels_scalar;
}

std::span<const codec_path> codec_paths() noexcept {
    return all_paths;
}

const char* codec_path_name(codec_path path) noexcept {
    const codec_row* row = row_of(path);
    return row ? row->name : "unknown";
}

bool codec_path_supported(codec_path path) noexcept {
    const codec_row* row = row_of(path);
    return row && runs_here(*row);
}

codec_path active_codec_path() noexcept {
    static const codec_path chosen = [] {
        for (const auto& row : codec_table)
            if (runs_here(row)) return row.path;
        return codec_path::scalar;
    }();
    return chosen;
}

void pack_records(codec_path path, const std::uint8_t* in, std::size_t records,
                  std::uint8_t* out) noexcept {
    detail::kernels_of(path).pack(in, records, out);
}

void pack_records(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    pack_records(active_codec_path(), in, records, out);
}

void unpack_records(codec_path path, const std::uint8_t* in, std::size_t blocks,
                    std::uint8_t* out) noexcept {
    detail::kernels_of(path).unpack(in, blocks, out);
}

void unpack_records(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    unpack_records(active_codec_path(), in, blocks, out);
}

}  // namespace vokpak
