// The filter's callbacks. can_apply admits 16-bit integer types alone; set_local records what a
// read needs to know of the dataset (its type's byte order and the samples of a chunk) in the
// client data, where the file keeps it; the filter function writes and reads the library's
// chunks. An encode fails only when memory runs out: a sample over 4095 makes a raw chunk.
#include "filter.hpp"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "sample_order.hpp"
#include "vokpak/chunk.hpp"
#include "vokpak/hdf5_filter.h"

namespace vokpak_hdf5 {
namespace {

// Puts `message` on HDF5's error stack, under the pipeline's major error and `minor`.
void push_error(const char* function, hid_t minor, const char* message) noexcept {
    H5Epush2(H5E_DEFAULT, __FILE__, function, __LINE__, H5E_ERR_CLS, H5E_PLINE, minor, "%s",
             message);
}

// Whether `type_id` is a type the filter keeps: a 16-bit integer of either byte order.
bool is_16_bit_integer(hid_t type_id) noexcept {
    const H5T_order_t order = H5Tget_order(type_id);
    return H5Tget_class(type_id) == H5T_INTEGER && H5Tget_size(type_id) == 2 &&
           (order == H5T_ORDER_LE || order == H5T_ORDER_BE);
}

htri_t can_apply(hid_t /*dcpl_id*/, hid_t type_id, hid_t /*space_id*/) noexcept {
    if (!is_16_bit_integer(type_id)) {
        push_error("vokpak can_apply", H5E_CANAPPLY,
                   "the vokpak filter keeps 16-bit integer datasets only (uint16 or int16 of "
                   "12-bit samples); this dataset's type is another");
        return -1;
    }
    return 1;
}

herr_t set_local(hid_t dcpl_id, hid_t type_id, hid_t /*space_id*/) noexcept {
    if (!is_16_bit_integer(type_id)) {
        push_error("vokpak set_local", H5E_CANAPPLY,
                   "the vokpak filter keeps 16-bit integer datasets only");
        return -1;
    }
    hsize_t dims[H5S_MAX_RANK];
    const int rank = H5Pget_chunk(dcpl_id, H5S_MAX_RANK, dims);
    if (rank <= 0) {
        push_error("vokpak set_local", H5E_CANAPPLY, "the vokpak filter needs a chunked dataset");
        return -1;
    }
    unsigned long long samples = 1;
    for (int i = 0; i < rank; ++i) {
        samples *= dims[i];
        if (samples > UINT_MAX) {
            push_error("vokpak set_local", H5E_CANAPPLY,
                       "a chunk of this dataset holds too many samples for the vokpak filter");
            return -1;
        }
    }
    unsigned flags = 0;
    std::size_t count = 0;
    if (H5Pget_filter_by_id2(dcpl_id, VOKPAK_HDF5_FILTER, &flags, &count, nullptr, 0, nullptr,
                             nullptr) < 0) {
        return -1;
    }
    const sample_order order =
        H5Tget_order(type_id) == H5T_ORDER_BE ? sample_order::big : sample_order::little;
    const unsigned values[VOKPAK_HDF5_FILTER_CD_VALUES] = {static_cast<unsigned>(order),
                                                           static_cast<unsigned>(samples)};
    return H5Pmodify_filter(dcpl_id, VOKPAK_HDF5_FILTER, flags, VOKPAK_HDF5_FILTER_CD_VALUES,
                            values);
}

// Replaces HDF5's buffer with `out`, which holds `bytes` of `capacity`, and returns `bytes`.
std::size_t hand_over(void* out, std::size_t bytes, std::size_t capacity, std::size_t* buf_size,
                      void** buf) noexcept {
    H5free_memory(*buf);
    *buf = out;
    *buf_size = capacity;
    return bytes;
}

// Memory of this thread that each encode reuses, grown to the largest chunk it has met: a
// fresh buffer for every chunk would cost a page fault for every page it writes.
template <class T>
T* scratch(std::unique_ptr<T[]>& buffer, std::size_t& size, std::size_t count) noexcept {
    if (count > size) {
        buffer.reset(new (std::nothrow) T[count]);
        size = buffer ? count : 0;
    }
    return buffer.get();
}

std::size_t encode(sample_order order, std::size_t nbytes, std::size_t* buf_size,
                   void** buf) noexcept {
    if (nbytes % 2 != 0) {
        push_error("vokpak encode", H5E_CANTFILTER, "a chunk of 16-bit samples has an odd size");
        return 0;
    }
    const std::size_t count = nbytes / 2;
    // The samples where they lie when they are in the processor's order and aligned as words,
    // and otherwise a copy in that order.
    thread_local std::unique_ptr<std::uint16_t[]> words;
    thread_local std::size_t words_size = 0;
    const std::uint16_t* samples = static_cast<const std::uint16_t*>(*buf);
    if (order != native_order || reinterpret_cast<std::uintptr_t>(*buf) % alignof(std::uint16_t)) {
        std::uint16_t* copy = scratch(words, words_size, count);
        if (copy == nullptr) {
            push_error("vokpak encode", H5E_CANTFILTER, "no memory for a chunk's samples");
            return 0;
        }
        copy_words(*buf, copy, count, order);
        samples = copy;
    }
    // The chunk is encoded beside the samples, then takes their place in HDF5's buffer where it
    // fits there (a packed chunk does), and a buffer of its size where not (a raw one).
    thread_local std::unique_ptr<std::uint8_t[]> bytes;
    thread_local std::size_t bytes_size = 0;
    const std::size_t capacity = vokpak::chunk_bound(count);
    std::uint8_t* chunk = scratch(bytes, bytes_size, capacity);
    if (chunk == nullptr) {
        push_error("vokpak encode", H5E_CANTFILTER, "no memory for an encoded chunk");
        return 0;
    }
    const vokpak::chunk_result result =
        vokpak::encode_chunk(std::span(samples, count), std::span(chunk, capacity));
    if (result.error) {
        push_error("vokpak encode", H5E_CANTFILTER, "a chunk could not be encoded");
        return 0;
    }
    if (result.bytes <= *buf_size) {
        std::memcpy(*buf, chunk, result.bytes);
        return result.bytes;
    }
    void* out = H5allocate_memory(result.bytes, false);
    if (out == nullptr) {
        push_error("vokpak encode", H5E_CANTFILTER, "no memory for an encoded chunk");
        return 0;
    }
    std::memcpy(out, chunk, result.bytes);
    return hand_over(out, result.bytes, result.bytes, buf_size, buf);
}

std::size_t decode(sample_order order, unsigned chunk_samples, std::size_t nbytes,
                   std::size_t* buf_size, void** buf) noexcept {
    const std::span chunk(static_cast<const std::uint8_t*>(*buf), nbytes);
    const vokpak::chunk_info_result info = vokpak::chunk_info(chunk);
    if (info.error) {
        push_error("vokpak decode", H5E_CANTFILTER,
                   "a stored chunk is damaged: it is not a whole vokpak chunk");
        return 0;
    }
    if (info.header.samples != chunk_samples) {
        push_error("vokpak decode", H5E_CANTFILTER,
                   "a stored chunk is damaged: it holds another number of samples than a chunk "
                   "of the dataset");
        return 0;
    }
    const std::size_t bytes = std::size_t{chunk_samples} * 2;
    void* out = H5allocate_memory(bytes, false);
    if (out == nullptr) {
        push_error("vokpak decode", H5E_CANTFILTER, "no memory for a decoded chunk");
        return 0;
    }
    auto* words = static_cast<std::uint16_t*>(out);
    const vokpak::chunk_result result =
        vokpak::decode_chunk(chunk, std::span(words, chunk_samples));
    if (result.error) {
        H5free_memory(out);
        push_error("vokpak decode", H5E_CANTFILTER, "a stored chunk could not be decoded");
        return 0;
    }
    to_order(words, chunk_samples, order);
    return hand_over(out, bytes, bytes, buf_size, buf);
}

std::size_t filter(unsigned flags, std::size_t cd_nelmts, const unsigned cd_values[],
                   std::size_t nbytes, std::size_t* buf_size, void** buf) noexcept {
    if (cd_nelmts < VOKPAK_HDF5_FILTER_CD_VALUES || cd_values[0] > 1) {
        push_error("vokpak filter", H5E_CANTFILTER,
                   "the dataset's vokpak filter lacks the client data it records at creation");
        return 0;
    }
    const auto order = static_cast<sample_order>(cd_values[0]);
    if (flags & H5Z_FLAG_REVERSE) {
        return decode(order, cd_values[1], nbytes, buf_size, buf);
    }
    return encode(order, nbytes, buf_size, buf);
}

}  // namespace

const H5Z_class2_t filter_class = {
    H5Z_CLASS_T_VERS,
    static_cast<H5Z_filter_t>(VOKPAK_HDF5_FILTER),
    1,  // an encoder
    1,  // a decoder
    VOKPAK_HDF5_FILTER_NAME,
    can_apply,
    set_local,
    filter,
};

}  // namespace vokpak_hdf5
