// The ssse3 path's traffic: one record or block at a time, as its loops go.
#include "traffic.hpp"
#include "traffic_128.hpp"

namespace bench {
namespace {

void ssse3_pack_traffic(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    pack_loop(in, records, out, [](const std::uint8_t* p) {
        return thirds{_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
    });
}

void ssse3_unpack_traffic(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    unpack_loop(in, blocks, out);
}

}  // namespace

extern const traffic traffic_ssse3 = {ssse3_pack_traffic, ssse3_unpack_traffic};

}  // namespace bench
