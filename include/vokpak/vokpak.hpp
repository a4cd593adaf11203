// The vokpak library in one header: the unit sizes and the block codec over buffers
// (record_size, block_size, pack_records, unpack_records, packed_size, unpacked_size, the codec
// paths), packing over spans (pack, unpack), streaming (packer, unpacker), 12-bit samples
// (pack_samples, unpack_samples, sample_packer, sample_unpacker), chunks of samples for array
// codecs (encode_chunk, chunk_info, decode_chunk), the file engine
// (convert_file, pack_file_to, unpack_file_to), errors (file_status, errc, error_code_of,
// describe_failure), file names (last_component; on Windows the UTF-8 and UTF-16 conversions)
// and the version (VOKPAK_VERSION_STRING, version()). The bit streams (vokpak/bitstream.hpp)
// and the record code (vokpak/record_code.hpp) are the format's reference, outside this header.
// Link the CMake target vokpak::vokpak, or use pkg-config's vokpak. C programs include
// vokpak/vokpak.h.
#pragma once

#include "vokpak/cxx_version.hpp"

#include "vokpak/block_codec.hpp"
#include "vokpak/buffers.hpp"
#include "vokpak/chunk.hpp"
#include "vokpak/error.hpp"
#include "vokpak/file_engine.hpp"
#include "vokpak/file_names.hpp"
#include "vokpak/output_file.hpp"
#include "vokpak/sample_stream.hpp"
#include "vokpak/samples.hpp"
#include "vokpak/stream.hpp"
#include "vokpak/version.hpp"
