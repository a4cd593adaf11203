#include "vokpak/block_codec.hpp"

#include <initializer_list>

#include "codec_paths.hpp"

namespace vokpak {

const char* codec_path_name(codec_path path) noexcept {
    switch (path) {
        case codec_path::scalar:
            return "scalar";
        case codec_path::ssse3:
            return "ssse3";
        case codec_path::avx2:
            return "avx2";
        case codec_path::avx512:
            return "avx512";
    }
    return "unknown";
}

bool codec_path_supported(codec_path path) noexcept {
    switch (path) {
        case codec_path::scalar:
            return true;
#if VOKPAK_HAVE_SSSE3
        case codec_path::ssse3:
            return __builtin_cpu_supports("ssse3");
#endif
#if VOKPAK_HAVE_AVX2
        case codec_path::avx2:
            return __builtin_cpu_supports("avx2");
#endif
        default:
            return false;
    }
}

codec_path active_codec_path() noexcept {
    static const codec_path chosen = [] {
        for (codec_path p : {codec_path::avx512, codec_path::avx2, codec_path::ssse3}) {
            if (codec_path_supported(p)) return p;
        }
        return codec_path::scalar;
    }();
    return chosen;
}

void pack_records(codec_path path, const std::uint8_t* in, std::size_t records,
                  std::uint8_t* out) noexcept {
    switch (path) {
#if VOKPAK_HAVE_SSSE3
        case codec_path::ssse3:
            detail::pack_records_ssse3(in, records, out);
            return;
#endif
#if VOKPAK_HAVE_AVX2
        case codec_path::avx2:
            detail::pack_records_avx2(in, records, out);
            return;
#endif
        default:
        case codec_path::scalar:
            detail::pack_records_scalar(in, records, out);
            return;
    }
}

void pack_records(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    pack_records(active_codec_path(), in, records, out);
}

void unpack_records(codec_path path, const std::uint8_t* in, std::size_t blocks,
                    std::uint8_t* out) noexcept {
    switch (path) {
#if VOKPAK_HAVE_SSSE3
        case codec_path::ssse3:
            detail::unpack_records_ssse3(in, blocks, out);
            return;
#endif
#if VOKPAK_HAVE_AVX2
        case codec_path::avx2:
            detail::unpack_records_avx2(in, blocks, out);
            return;
#endif
        default:
        case codec_path::scalar:
            detail::unpack_records_scalar(in, blocks, out);
            return;
    }
}

void unpack_records(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    unpack_records(active_codec_path(), in, blocks, out);
}

}  // namespace vokpak
