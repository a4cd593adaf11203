// The vokpak library in one header: the bit streams (ibstream, obstream, testbit), the record
// code (word_code, record_code), the block codec over buffers (pack_records, unpack_records,
// packed_size, unpacked_size, the codec paths), packing over spans (pack, unpack), streaming
// (packer, unpacker), the file engine (convert_file, pack_file_to, unpack_file_to), errors as
// std::error_code (errc, error_code_of), file names (last_component; on Windows the UTF-8 and
// UTF-16 conversions) and the version (VOKPAK_VERSION_STRING, version()). Link the CMake target
// vokpak::vokpak, or use pkg-config's vokpak. C programs include vokpak/vokpak.h.
#pragma once

#include "vokpak/bitstream.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/buffers.hpp"
#include "vokpak/error.hpp"
#include "vokpak/file_engine.hpp"
#include "vokpak/file_names.hpp"
#include "vokpak/record_code.hpp"
#include "vokpak/stream.hpp"
#include "vokpak/version.hpp"
