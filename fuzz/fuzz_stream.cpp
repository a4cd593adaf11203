// The streaming calls, C and C++, on arbitrary programs of pieces. The input program:
//   byte 0: bit 0: an unpacker, else a packer; bit 1: the C calls (vokpak_stream_*), else the
//           C++ class; bits 2-7: added to every piece's size, times 7
//   byte 1: how many steps follow, three bytes each; the bytes after the steps are the data,
//           taken in turn by the pieces (from the start again at their end; zeros if none)
//   a step [op, a, b]: op % 4 is 0 or 1: an update with a piece of (a | op / 4 % 8 * 256) bytes
//           into an output of the size it needs plus (b % 8) - 1 (one short where b % 8 is 0);
//           with bit 7 of b set, the piece lies in the output's bytes to be written instead, at
//           a % needed; 2: finish; 3: reset.
// Held to, against the scalar path over each stream's whole input (from its start or last
// reset): the bytes written are that conversion, in order, whatever the pieces; every update
// into an output too small, of a piece under the bytes to be written, or after finish takes and
// writes nothing and fails as it should; output_size(), held() and finish() agree with the bytes
// taken; nothing is read or written past a buffer (each has exactly its size).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "check.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/error.hpp"
#include "vokpak/stream.hpp"
#include "vokpak/vokpak.h"

namespace {

using bytes = std::vector<std::uint8_t>;

enum class outcome { ok, too_small, invalid, finished };

// One stream behind the C calls or the C++ class.
class face {
  public:
    face(bool unpacker, bool c) : unpacker_(unpacker), c_(c) {
        if (c_)
            FUZZ_CHECK((unpacker ? vokpak_unpacker_create(&s_) : vokpak_packer_create(&s_)) ==
                       VOKPAK_OK);
    }
    ~face() { vokpak_stream_free(s_); }
    face(const face&) = delete;
    face& operator=(const face&) = delete;

    std::size_t output_size(std::size_t n) const {
        if (c_) return vokpak_stream_output_size(s_, n);
        return unpacker_ ? u_.output_size(n) : p_.output_size(n);
    }
    outcome update(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t cap,
                   std::size_t& written) {
        if (c_) {
            written = 12345;
            const vokpak_status s = vokpak_stream_update(s_, in, n, out, cap, &written);
            if (s == VOKPAK_OK) return outcome::ok;
            FUZZ_CHECK(s == VOKPAK_ERROR_OUTPUT_TOO_SMALL ? written == output_size(n)
                                                          : written == 0);
            if (s == VOKPAK_ERROR_OUTPUT_TOO_SMALL) return outcome::too_small;
            FUZZ_CHECK(s == VOKPAK_ERROR_INVALID_ARGUMENT);
            return outcome::invalid;  // the C calls give a finished stream's refusal so too
        }
        const std::span<const std::uint8_t> i(in, n);
        const std::span<std::uint8_t> o(out, cap);
        const vokpak::buffer_result r = unpacker_ ? u_.update(i, o) : p_.update(i, o);
        written = r.bytes_written;
        if (!r.error) {
            FUZZ_CHECK(r.bytes_read == n);
            return outcome::ok;
        }
        FUZZ_CHECK(r.bytes_read == 0 && r.bytes_written == 0);
        if (r.error == vokpak::errc::output_too_small) return outcome::too_small;
        if (r.error == vokpak::errc::finished) return outcome::finished;
        FUZZ_CHECK(r.error == std::errc::invalid_argument);
        return outcome::invalid;
    }
    std::size_t finish() {
        if (c_) {
            std::size_t trailing = 999;
            FUZZ_CHECK(vokpak_stream_finish(s_, &trailing) == VOKPAK_OK);
            return trailing;
        }
        return unpacker_ ? u_.finish() : p_.finish();
    }
    void reset() {
        if (c_)
            FUZZ_CHECK(vokpak_stream_reset(s_) == VOKPAK_OK);
        else if (unpacker_)
            u_.reset();
        else
            p_.reset();
    }
    // The bytes held, where the face tells them (the C++ class); else `expected`.
    std::size_t held(std::size_t expected) const {
        if (c_) return expected;
        return unpacker_ ? u_.held() : p_.held();
    }

  private:
    bool unpacker_, c_;
    vokpak_stream* s_ = nullptr;
    vokpak::packer p_;
    vokpak::unpacker u_;
};

// The whole units of `in` converted by the scalar path.
bytes reference(bool unpacker, const bytes& in) {
    const std::size_t in_unit = unpacker ? vokpak::block_size : vokpak::record_size;
    const std::size_t out_unit = unpacker ? vokpak::record_size : vokpak::block_size;
    const std::size_t units = in.size() / in_unit;
    bytes out(units * out_unit);
    if (unpacker)
        vokpak::unpack_records(vokpak::codec_path::scalar, in.data(), units, out.data());
    else
        vokpak::pack_records(vokpak::codec_path::scalar, in.data(), units, out.data());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool unpacker = data[0] & 1;
    const bool c = data[0] & 2;
    const std::size_t extra = (data[0] >> 2) * 7;
    const std::size_t steps = std::min<std::size_t>(data[1], (size - 2) / 3);
    const std::uint8_t* program = data + 2;
    const std::uint8_t* content = program + steps * 3;
    const std::size_t content_size = size - 2 - steps * 3;
    std::size_t next_byte = 0;
    auto next_piece = [&](std::size_t n) {
        bytes piece(n, 0);
        if (content_size > 0)
            for (auto& b : piece) b = content[next_byte++ % content_size];
        return piece;
    };
    const std::size_t in_unit = unpacker ? vokpak::block_size : vokpak::record_size;

    face s(unpacker, c);
    bytes taken, given;  // this stream's input taken and output written since its start
    bool finished = false;
    auto check_stream = [&] {
        FUZZ_CHECK(given == reference(unpacker, taken));
        FUZZ_CHECK(s.held(taken.size() % in_unit) == taken.size() % in_unit);
    };
    for (std::size_t k = 0; k < steps; ++k) {
        const std::uint8_t op = program[3 * k], a = program[3 * k + 1], b = program[3 * k + 2];
        if (op % 4 == 2) {
            FUZZ_CHECK(s.finish() == taken.size() % in_unit);
            finished = true;
            continue;
        }
        if (op % 4 == 3) {
            check_stream();
            s.reset();
            taken.clear();
            given.clear();
            finished = false;
            FUZZ_CHECK(s.held(0) == 0);
            continue;
        }
        const std::size_t n = (a | (op / 4 % 8) * 256u) + extra;
        const bytes piece = next_piece(n);
        const std::size_t needed = s.output_size(n);
        FUZZ_CHECK(needed == (taken.size() % in_unit + n) / in_unit * (unpacker ? 48 : 36));
        std::size_t written = 0;
        outcome got;
        if ((b & 0x80) && needed > 0 && n > 0) {
            // The piece under the bytes to be written: refused, and the buffer left as it was.
            bytes shared(std::max(needed, a % needed + n));
            std::copy(piece.begin(), piece.end(), shared.begin() + a % needed);
            const bytes before = shared;
            got = s.update(shared.data() + a % needed, n, shared.data(), shared.size(), written);
            FUZZ_CHECK(got == (finished && !c ? outcome::finished : outcome::invalid));
            FUZZ_CHECK(shared == before);
            continue;
        }
        const std::size_t slack = b % 8;
        const std::size_t cap = slack == 0 ? (needed > 0 ? needed - 1 : 0) : needed + slack - 1;
        bytes out(cap, 0xA5);
        got = s.update(piece.data(), n, out.data(), out.size(), written);
        if (finished) {
            FUZZ_CHECK(got == (c ? outcome::invalid : outcome::finished));
        } else if (cap < needed) {
            FUZZ_CHECK(got == outcome::too_small);
        } else {
            FUZZ_CHECK(got == outcome::ok && written == needed);
            taken.insert(taken.end(), piece.begin(), piece.end());
            given.insert(given.end(), out.begin(), out.begin() + static_cast<long>(written));
            FUZZ_CHECK(std::all_of(out.begin() + static_cast<long>(written), out.end(),
                                   [](std::uint8_t x) { return x == 0xA5; }));
        }
        if (got != outcome::ok)
            FUZZ_CHECK(
                std::all_of(out.begin(), out.end(), [](std::uint8_t x) { return x == 0xA5; }));
    }
    check_stream();
    return 0;
}
