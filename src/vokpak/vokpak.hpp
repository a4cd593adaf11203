// The vokpak library in one header: the bit streams (ibstream, obstream, testbit), the record
// code (word_code, record_code), the block codec over buffers (pack_records, unpack_records,
// packed_size, unpacked_size, the codec paths) and the file engine (convert_file, pack_file_to,
// unpack_file_to). Link the CMake target vokpak::vokpak.
#pragma once

#include "vokpak/bitstream.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/file_engine.hpp"
#include "vokpak/record_code.hpp"
