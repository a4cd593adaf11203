/*
 * Writes and reads values of arbitrary bit counts in binary files, highest bit first, so fields
 * can cross byte boundaries. The writer gathers bits in a partial byte and puts it out once full;
 * the reader splits fetched bytes and keeps what a call did not use. Both carry that state from
 * call to call, so reads must ask for the same counts in the same order as the writes.
 */
#include "vokpak/bitstream.hpp"

#include "platform/platform.hpp"

namespace vokpak {

// The result is the masked value, not reduced to 0 or 1, so test it against zero.
std::int32_t testbit(std::int32_t value, std::int32_t position) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & bit_value[position]);
}

namespace {

// The standard file stream cannot choose the mode of a file it creates; creating (or
// truncating) the file first with 0664 gives a new file those bits, less the umask.
std::unique_ptr<std::ofstream> open_output(const std::string& name) {
    platform::create_or_truncate(name);
    return std::make_unique<std::ofstream>(platform::native_path(name),
                                           std::ios::out | std::ios::binary | std::ios::trunc);
}

std::unique_ptr<std::ifstream> open_input(const std::string& name) {
    return std::make_unique<std::ifstream>(platform::native_path(name),
                                           std::ios::in | std::ios::binary);
}

}  // namespace

obstream::obstream(const std::string& name) : file(open_output(name)) {}

obstream::~obstream() {
    if (!file) return;
    flush();
    file->close();
}

bool obstream::open(const std::string& name) {
    if (file) {
        flush();
        file->close();
        // Released before the new one is made, so that a failed allocation leaves none held.
        file.reset();
    }
    file = open_output(name);
    buffer = 0;
    bits_free = 8;
    return file->good();
}

void obstream::put_byte(std::uint32_t byte) {
    file->put(static_cast<char>(byte & 0xFFu));
}

void obstream::write(std::int32_t count, std::int32_t value) {
    if (!file) return;
    std::uint32_t bits = static_cast<std::uint32_t>(value) & low_mask[count];
    // Each turn fills the pending byte. Writing 12 bits of 0xABC with 8 free puts 0xAB, then
    // leaves 0xC pending with 4 free.
    while (count >= bits_free) {
        buffer = (buffer << bits_free) | (bits >> (count - bits_free));
        put_byte(buffer);
        bits &= low_mask[count - bits_free];
        count -= bits_free;
        bits_free = 8;
        buffer = 0;
    }
    if (count > 0) {
        buffer = (buffer << count) | bits;
        bits_free -= count;
    }
}

void obstream::flush() {
    if (!file || bits_free == 8) return;
    // Zeros pad the low end: a pending 0xC with 4 bits free goes out as 0xC0. Later writes start
    // on a new byte.
    put_byte(buffer << bits_free);
    buffer = 0;
    bits_free = 8;
}

void obstream::close() {
    flush();
    if (file) file->close();
}

ibstream::ibstream(const std::string& name) : file(open_input(name)) {}

ibstream::~ibstream() {
    if (file) file->close();
}

bool ibstream::open(const std::string& name) {
    if (file) {
        file->close();
        file.reset();
    }
    file = open_input(name);
    reset();
    return file->good();
}

bool ibstream::read(std::int32_t count, std::int32_t& value) {
    value = 0;
    if (!file) return false;
    std::uint32_t bits = 0;
    while (count > bits_left) {
        if (bits_left > 0) {
            // The unread bits are the highest of the result. With 0xC left and 12 wanted, they
            // become 0xC00 and the next byte supplies the low 8.
            bits |= static_cast<std::uint32_t>(buffer) << (count - bits_left);
            count -= bits_left;
        }
        const auto byte = file->get();
        if (byte == std::ifstream::traits_type::eof()) {
            buffer = 0;
            bits_left = 0;
            // At the end of the file the bits already found keep their final places, and the
            // missing low ones are zero.
            value = static_cast<std::int32_t>(bits);
            return false;
        }
        buffer = static_cast<std::int32_t>(byte);
        bits_left = 8;
    }
    if (count > 0) {
        bits |= static_cast<std::uint32_t>(buffer) >> (bits_left - count);
        buffer &= static_cast<std::int32_t>(low_mask[bits_left - count]);
        bits_left -= count;
    }
    value = static_cast<std::int32_t>(bits);
    return true;
}

void ibstream::reset() {
    buffer = 0;
    bits_left = 0;
}

void ibstream::rewind() {
    if (!file) return;
    // A read that hit the end leaves the stream failed, and seekg would do nothing until that is
    // cleared.
    file->clear();
    file->seekg(0);
    reset();
}

void ibstream::close() {
    if (file) file->close();
}

}  // namespace vokpak
