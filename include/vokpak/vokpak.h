/* The vokpak library for C: packing 48-byte records into 36-byte blocks and restoring them, over
 * buffers, in pieces of any size, and from file to file. C99 and later, and C++; every function
 * has C linkage, never lets a C++ exception out, and reports memory running out as
 * VOKPAK_ERROR_NO_MEMORY. File names are UTF-8 on every platform; on Windows a name that is not
 * whole UTF-8 is refused (system_error ERROR_NO_UNICODE_TRANSLATION).
 * 12-bit samples in uint16_t words pack and restore over buffers and in pieces too.
 *
 * Link with `cc -std=c99 prog.c $(pkg-config --cflags --libs vokpak)` against the shared
 * library, or with `pkg-config --static` against the static one. */
#ifndef VOKPAK_VOKPAK_H
#define VOKPAK_VOKPAK_H

#include <stddef.h>
#include <stdint.h>

#include "vokpak/export.hpp"

#ifdef __cplusplus
extern "C" {
#endif

/* In C++ the status is an enum of underlying type int, so that any value a C caller passes is a
 * valid one there too. */
#ifdef __cplusplus
#define VOKPAK_STATUS_TYPE : int
#else
#define VOKPAK_STATUS_TYPE
#endif

typedef enum vokpak_status VOKPAK_STATUS_TYPE {
    VOKPAK_OK = 0,
    VOKPAK_ERROR_OUTPUT_TOO_SMALL = 1, /* out_capacity below the packed or restored size */
    VOKPAK_ERROR_INVALID_ARGUMENT = 2, /* a null pointer with a non-zero size, overlapping
                                          buffers, or input for a finished stream */
    VOKPAK_ERROR_PARTIAL_UNIT = 3,     /* unpack: a size that is not a whole number of blocks */
    VOKPAK_ERROR_INPUT_FAILED = 4,     /* the input could not be opened or read */
    VOKPAK_ERROR_SAME_FILE = 5,        /* the output names the input file itself */
    VOKPAK_ERROR_OUTPUT_FAILED = 6,    /* the output could not be made, written or put in place */
    VOKPAK_ERROR_OUTPUT_EXISTS = 7,    /* unpack: the output exists and is never replaced */
    VOKPAK_ERROR_NO_MEMORY = 8,        /* memory ran out */
    /* a 12-bit sample over 4095 */
    VOKPAK_ERROR_SAMPLE_OUT_OF_RANGE = 9,
    /* bytes that are no whole chunk of samples */
    VOKPAK_ERROR_BAD_CHUNK = 10
} vokpak_status;

typedef struct vokpak_file_result {
    vokpak_status status;
    int system_error; /* errno, or GetLastError() on Windows; 0 if none */
    uint64_t bytes_read, records, bytes_written;
} vokpak_file_result;

/* The library's version, "MAJOR.MINOR.PATCH" ("1.1.0"). */
VOKPAK_C_API const char* vokpak_version(void);
/* The name of the codec path in use on this processor, one of the enumerators of
   vokpak::codec_path in vokpak/block_codec.hpp ("avx2", "scalar", ...). */
VOKPAK_C_API const char* vokpak_codec_path(void);
/* The bytes of blocks that input_bytes of records pack into (whole records only), and of records
 * that packed_bytes of blocks restore to (whole blocks only). */
VOKPAK_C_API uint64_t vokpak_packed_size(uint64_t input_bytes);
VOKPAK_C_API uint64_t vokpak_unpacked_size(uint64_t packed_bytes);

/* Every whole record of in packed into out; *out_size = bytes written. When out_capacity is too
 * small: VOKPAK_ERROR_OUTPUT_TOO_SMALL, nothing written, *out_size = the size needed. Bytes after
 * the last whole record are left out. A NULL out_size, a NULL pointer with a non-zero size, or
 * overlapping buffers: VOKPAK_ERROR_INVALID_ARGUMENT, nothing written. */
VOKPAK_C_API vokpak_status vokpak_pack(const void* in, size_t in_size, void* out,
                                       size_t out_capacity, size_t* out_size);
/* Every block of in restored into out: first bytes exact, the high half of every second byte in
 * place and its low half 0. An in_size that is not a multiple of 36 is
 * VOKPAK_ERROR_PARTIAL_UNIT, nothing written, *out_size = 0; otherwise as vokpak_pack. */
VOKPAK_C_API vokpak_status vokpak_unpack(const void* in, size_t in_size, void* out,
                                         size_t out_capacity, size_t* out_size);

/* As the tools: pack replaces an older output, unpack never does; result may be NULL. Neither
 * ever leaves a partial output: the data go to a temporary file beside the output, which takes
 * the output's name only once it is complete; a character device or FIFO at the output name is
 * written into instead, and a block device, a socket or a directory is refused. A failed call
 * reports bytes_written 0 (no output was finished), but for a device or FIFO, which keeps what
 * went out. INPUT_FAILED and PARTIAL_UNIT concern the input; SAME_FILE, OUTPUT_FAILED and
 * OUTPUT_EXISTS the output. */
VOKPAK_C_API vokpak_status vokpak_pack_file(const char* input, const char* output,
                                            vokpak_file_result* result);
VOKPAK_C_API vokpak_status vokpak_unpack_file(const char* input, const char* output,
                                              vokpak_file_result* result);

/* The reason the tools give for a failed result, such as "No such file or directory" or
 * "already exists; not overwritten" (the system's own text for a system error), written into
 * buffer with a terminating NUL, cut short at a character boundary to fit capacity. Returns the
 * length of the whole text, without the NUL, as snprintf does; buffer may be NULL when capacity
 * is 0. */
VOKPAK_C_API size_t vokpak_failure_reason(const vokpak_file_result* result, char* buffer,
                                          size_t capacity);
/* 1 when the tools name the input with the reason of this failed result (INPUT_FAILED,
 * PARTIAL_UNIT, NO_MEMORY), 0 when they name the output (or result is NULL). */
VOKPAK_C_API int vokpak_failure_names_input(const vokpak_file_result* result);
/* A short English text for a status, such as "output buffer too small"; never NULL. */
VOKPAK_C_API const char* vokpak_status_text(vokpak_status status);

/* Packing or restoring input that arrives in pieces of any size. Each update converts the whole
 * units its piece completes and holds the bytes of an incomplete one for the next update;
 * nothing is allocated after creation. A stream is used by one thread at a time. */
typedef struct vokpak_stream vokpak_stream;

/* A new stream that packs records (packer) or restores blocks (unpacker) into *stream, which
 * is set to NULL on failure (VOKPAK_ERROR_NO_MEMORY, or VOKPAK_ERROR_INVALID_ARGUMENT for a NULL
 * stream). Free it with vokpak_stream_free. */
VOKPAK_C_API vokpak_status vokpak_packer_create(vokpak_stream** stream);
VOKPAK_C_API vokpak_status vokpak_unpacker_create(vokpak_stream** stream);
/* Frees a stream; NULL is ignored. */
VOKPAK_C_API void vokpak_stream_free(vokpak_stream* stream);
/* The bytes an update of in_size bytes writes: those of the units it completes (0 for a NULL
 * stream). */
VOKPAK_C_API size_t vokpak_stream_output_size(const vokpak_stream* stream, size_t in_size);
/* Takes all of in: converts the units it completes into out, *out_size = bytes written, and
 * holds the rest. When out_capacity is below vokpak_stream_output_size(stream, in_size):
 * VOKPAK_ERROR_OUTPUT_TOO_SMALL, nothing taken or written, *out_size = the size needed. After
 * vokpak_stream_finish, and for the arguments vokpak_pack refuses: VOKPAK_ERROR_INVALID_ARGUMENT,
 * nothing taken. */
VOKPAK_C_API vokpak_status vokpak_stream_update(vokpak_stream* stream, const void* in,
                                                size_t in_size, void* out, size_t out_capacity,
                                                size_t* out_size);
/* Ends the stream; *trailing_bytes (unless NULL) = the bytes held after the last whole unit,
 * which are not converted (for an unpacker, 0 when the packed input was whole). Finishing again
 * gives the same. A NULL stream: VOKPAK_ERROR_INVALID_ARGUMENT. */
VOKPAK_C_API vokpak_status vokpak_stream_finish(vokpak_stream* stream, size_t* trailing_bytes);
/* Drops any held bytes and starts a new stream of the same kind. A NULL stream:
 * VOKPAK_ERROR_INVALID_ARGUMENT. */
VOKPAK_C_API vokpak_status vokpak_stream_reset(vokpak_stream* stream);

/* 12-bit samples, each in a uint16_t of native byte order with a value 0 to 4095, 24 a record:
 * sample s is the byte pair (s >> 4, (s & 15) << 4), so its blocks are those vokpak_pack gives
 * for the byte pairs (vokpak/samples.hpp). */

/* The samples of every whole record of samples[0, count) packed into out; *out_size = bytes
 * written; the count % 24 samples after the last whole record are left out, unchecked. A sample
 * over 4095: VOKPAK_ERROR_SAMPLE_OUT_OF_RANGE, nothing written, *bad_index (unless NULL) = the
 * index of the first. Otherwise as vokpak_pack: OUTPUT_TOO_SMALL with *out_size = the size
 * needed; a NULL out_size, a NULL pointer with a non-zero size, or overlapping buffers:
 * VOKPAK_ERROR_INVALID_ARGUMENT. */
VOKPAK_C_API vokpak_status vokpak_pack_samples(const uint16_t* samples, size_t count, void* out,
                                               size_t out_capacity, size_t* out_size,
                                               size_t* bad_index);
/* Every block of in restored into samples in out, which has room for out_capacity samples;
 * *out_count = samples written (24 a block). An in_size that is not a multiple of 36:
 * VOKPAK_ERROR_PARTIAL_UNIT, nothing written; room for too few samples: OUTPUT_TOO_SMALL with
 * *out_count = the samples needed; the arguments vokpak_pack refuses: INVALID_ARGUMENT. */
VOKPAK_C_API vokpak_status vokpak_unpack_samples(const void* in, size_t in_size, uint16_t* out,
                                                 size_t out_capacity, size_t* out_count);

/* Samples that arrive in pieces of any count: a sample packer takes samples and gives blocks, a
 * sample unpacker takes bytes of blocks and gives samples. Each update converts the records or
 * blocks its piece completes and holds the rest for the next; nothing is allocated after
 * creation. A stream is used by one thread at a time. */
typedef struct vokpak_sample_stream vokpak_sample_stream;

/* A new sample packer or unpacker into *stream, set to NULL on failure (VOKPAK_ERROR_NO_MEMORY,
 * or VOKPAK_ERROR_INVALID_ARGUMENT for a NULL stream). Free it with vokpak_sample_stream_free. */
VOKPAK_C_API vokpak_status vokpak_sample_packer_create(vokpak_sample_stream** stream);
VOKPAK_C_API vokpak_status vokpak_sample_unpacker_create(vokpak_sample_stream** stream);
/* Frees a stream; NULL is ignored. */
VOKPAK_C_API void vokpak_sample_stream_free(vokpak_sample_stream* stream);
/* What an update with in_count more samples (a packer) or bytes (an unpacker) writes: bytes of
 * blocks for a packer, samples for an unpacker (0 for a NULL stream). */
VOKPAK_C_API size_t vokpak_sample_stream_output_size(const vokpak_sample_stream* stream,
                                                     size_t in_count);
/* A packer's update: takes all count samples, packs the records they complete into out,
 * *out_size = bytes written, and holds the rest. Every sample is checked first: one over 4095 is
 * VOKPAK_ERROR_SAMPLE_OUT_OF_RANGE, nothing taken or written, *bad_index (unless NULL) = its
 * index in samples. Room for too little: OUTPUT_TOO_SMALL, nothing taken, *out_size = the size
 * needed. An unpacker's stream, a finished one, and the arguments vokpak_pack refuses:
 * VOKPAK_ERROR_INVALID_ARGUMENT, nothing taken. */
VOKPAK_C_API vokpak_status vokpak_sample_packer_update(vokpak_sample_stream* stream,
                                                       const uint16_t* samples, size_t count,
                                                       void* out, size_t out_capacity,
                                                       size_t* out_size, size_t* bad_index);
/* An unpacker's update: takes all in_size bytes, restores the blocks they complete into out,
 * which has room for out_capacity samples, *out_count = samples written, and holds the rest.
 * Room for too few: OUTPUT_TOO_SMALL, nothing taken, *out_count = the samples needed. A packer's
 * stream, a finished one, and the arguments vokpak_pack refuses: VOKPAK_ERROR_INVALID_ARGUMENT,
 * nothing taken. */
VOKPAK_C_API vokpak_status vokpak_sample_unpacker_update(vokpak_sample_stream* stream,
                                                         const void* in, size_t in_size,
                                                         uint16_t* out, size_t out_capacity,
                                                         size_t* out_count);
/* Ends the stream; *held (unless NULL) = the samples (a packer, 0 to 23) or bytes (an unpacker,
 * 0 to 35; 0 when the packed input was whole) held after the last whole unit, which are not
 * converted. Finishing again gives the same. A NULL stream: VOKPAK_ERROR_INVALID_ARGUMENT. */
VOKPAK_C_API vokpak_status vokpak_sample_stream_finish(vokpak_sample_stream* stream, size_t* held);
/* Drops anything held and starts a new stream of the same kind. A NULL stream:
 * VOKPAK_ERROR_INVALID_ARGUMENT. */
VOKPAK_C_API vokpak_status vokpak_sample_stream_reset(vokpak_sample_stream* stream);

/* Chunks of 16-bit samples for array codecs (vokpak/chunk.hpp): a 16-byte header ("VK12", version
 * 1, the mode, 2 reserved bytes, the sample count N as a little-endian uint64), then, in a packed
 * chunk, the blocks of the N / 24 whole records and the last N mod 24 samples as little-endian
 * uint16, or in a raw chunk all N samples so. An encode writes a packed chunk when every sample
 * is at most 4095 and a raw one otherwise: it never refuses samples and never loses a bit. */
#define VOKPAK_CHUNK_HEADER_SIZE 16
typedef enum vokpak_chunk_mode VOKPAK_STATUS_TYPE {
    VOKPAK_CHUNK_PACKED = 0,
    VOKPAK_CHUNK_RAW = 1
} vokpak_chunk_mode;
/* The most bytes an encode of `samples` samples writes (16 + 2 * samples), SIZE_MAX where that
 * does not fit. */
VOKPAK_C_API size_t vokpak_chunk_bound(size_t samples);
/* Encodes `count` samples (native byte order) as one chunk into out; *out_size = bytes written,
 * *mode (unless NULL) = the chunk's mode. When out_capacity cannot hold the chunk:
 * VOKPAK_ERROR_OUTPUT_TOO_SMALL, nothing written, *out_size = vokpak_chunk_bound(count), which
 * always does. A NULL out_size, a NULL pointer with a non-zero size, or overlapping buffers:
 * VOKPAK_ERROR_INVALID_ARGUMENT, nothing written. */
VOKPAK_C_API vokpak_status vokpak_chunk_encode(const uint16_t* samples, size_t count, void* out,
                                               size_t out_capacity, size_t* out_size,
                                               vokpak_chunk_mode* mode);
/* The sample count and mode of the chunk of chunk_size bytes at chunk (either out pointer may be
 * NULL). Bytes that are not exactly one chunk (magic, version, mode, reserved bytes, or a size
 * other than 16 and the payload its header makes): VOKPAK_ERROR_BAD_CHUNK, *samples = 0. */
VOKPAK_C_API vokpak_status vokpak_chunk_info(const void* chunk, size_t chunk_size,
                                             uint64_t* samples, vokpak_chunk_mode* mode);
/* Decodes a chunk into out, which holds out_capacity samples; *out_samples = samples written.
 * VOKPAK_ERROR_BAD_CHUNK as vokpak_chunk_info; fewer than N samples of room:
 * VOKPAK_ERROR_OUTPUT_TOO_SMALL, nothing written, *out_samples = N; a NULL out_samples, a NULL
 * pointer with a non-zero size, or overlapping buffers: VOKPAK_ERROR_INVALID_ARGUMENT. */
VOKPAK_C_API vokpak_status vokpak_chunk_decode(const void* chunk, size_t chunk_size, uint16_t* out,
                                               size_t out_capacity, size_t* out_samples);

#ifdef __cplusplus
}
#endif

#endif /* VOKPAK_VOKPAK_H */
