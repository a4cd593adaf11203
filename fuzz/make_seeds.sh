#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets (committed; run again after changing an input
# program's encoding). Each seed is small and reaches one behaviour the target checks.
set -euo pipefail
cd "$(dirname "$0")"

put() {  # put FILE HEX...: the bytes given in hexadecimal
    local file=$1
    shift
    local hex
    hex=$(printf '%s' "$*" | tr -d ' \n')
    printf '%s' "$hex" | xxd -r -p >"$file"
}

# fuzz_codec: one alignment byte, then records.
c=corpus/codec
rm -f "$c"/*
put "$c/empty-records" 00
put "$c/one-record-zeros" 00 "$(printf '00%.0s' {1..48})"
put "$c/one-record-ones" 05 "$(printf 'ff%.0s' {1..48})"
put "$c/two-records-counting" 1f "$(for i in $(seq 0 95); do printf '%02x' "$i"; done)"
put "$c/record-and-trailing-bytes" 21 "$(for i in $(seq 0 60); do printf '%02x' $((i * 37 % 256)); done)"
put "$c/short-of-a-record" 3f "$(printf 'a5%.0s' {1..47})"
head -c 480 ../samples/level1.obj | { printf '\x07'; cat; } >"$c/sample-ten-records"

# fuzz_unpack: one alignment byte, then blocks.
u=corpus/unpack
mkdir -p "$u" && rm -f "$u"/*
put "$u/empty-blocks" 00
put "$u/one-block-ones" 03 "$(printf 'ff%.0s' {1..36})"
put "$u/worked-record" 11 000181 0201a1 0401c1 0601e1 080202 0a0222 0c0242 0e0262 101282 1212a2 1412c2 1612e2
put "$u/two-blocks-and-trailing-bytes" 2a "$(for i in $(seq 0 90); do printf '%02x' $((i * 53 % 256)); done)"

# fuzz_chunk: bytes read as a chunk, and as samples.
k=corpus/chunk
mkdir -p "$k" && rm -f "$k"/*
put "$k/empty" ""
put "$k/no-samples" 564b3132 01 00 0000 0000000000000000
put "$k/worked-packed" 564b3132 01 00 0000 1a00000000000000 abc123 001fff "$(printf '00%.0s' {1..30})" ff0f 0700
put "$k/raw-over-12-bits" 564b3132 01 01 0000 0300000000000000 0100 0010 ffff
put "$k/raw-within-12-bits" 564b3132 01 01 0000 0200000000000000 ff0f 0100
put "$k/packed-tail-over-12-bits" 564b3132 01 00 0000 0100000000000000 ffff
put "$k/count-that-wraps" 564b3132 01 01 0000 0000000000000080
put "$k/reserved-set" 564b3132 01 00 0100 0000000000000000

# fuzz_bitstream: programs, one operation per byte (see fuzz_bitstream.cpp).
b=corpus/bitstream
rm -f "$b"/*
# out on a; write 3 bits 5, 6 bits 51; rebuild out (destroy); in on a; read 8, 8, 8.
put "$b/write-then-read" 03 00  00 03 00000005  00 06 00000033  04 00  09 00  05 08 05 08 05 08
# out on a; 1, 0, 1 as single bits; close; in on a; read 3, 8 (ends with the gathered bits), 8.
put "$b/partial-byte-and-end" 03 00  00 01 00000001 00 01 00000000 00 01 00000001  02  09 00 \
    05 03 05 08 05 08 05 00
# c holds ab cd; in on c; read 12, 4, 1; rewind; read 32; open missing; read 0, 1.
put "$b/rewind-and-missing" 0b 02 abcd  09 03  05 0c 05 04 05 01  07 05 20  09 02 05 00 05 01
# out: 3 bits 101, then 32 bits with bits 31 and 0 set; flush twice; open b (closes a);
# in on a: read 32, 8; close; read 0; rewind (now failed); read 0.
put "$b/wide-write-and-close" 03 00  00 03 00000005  00 20 80000001  01 01  03 01 \
    09 00  05 20 05 08  08 05 00  07 05 00
# out on a name that cannot be created; write and flush; open a; in on c of 4 bytes, read 32;
# reset; rebuild in as default; read 0.
put "$b/failed-output-and-default" 03 02  00 0c 00000fff 01  03 00  0b 04 01020304  09 03 \
    05 20 06  0a 00 05 00
ls -l "$c" "$b"

# fuzz_engine: unit, source, length (see fuzz_engine.cpp), then the bytes the input repeats.
e=corpus/engine
rm -f "$e"/*
put "$e/packer-file-ragged" 40 00 0000 7b  00 11 22 33 44 55 66 77 88 99 aa bb cc
put "$e/packer-pipe-over-older-past-a-chunk" 40 fb 0fc0 05  de ad be ef 01
put "$e/unit-3-file-empty" 02 00 0000 00
put "$e/unit-7-pipe-whole-only-ragged" 86 41 0010 03  01 02 03 04 05 06 07 08
put "$e/unit-64-file-whole-only-exact" bf 02 0100 00  5a a5
put "$e/unit-1-pipe-small-pieces" 00 01 0200 11  ff 00
# The standard streams: bit 6 of byte 2 the input, bit 7 the output.
put "$e/unit-7-stdin-pipe-to-stdout-whole-only-ragged" 86 41 c010 03  01 02 03 04 05 06 07 08
put "$e/unit-5-pipe-to-stdout-odd-pieces" 04 05 8030 00  10 20 30 40 50 60 70
put "$e/packer-stdin-file-to-stdout-over-older" 40 02 c001 05  01 23 45 67 89 ab cd ef
put "$e/unit-64-stdin-file-whole-only-ragged" bf 00 4001 01  5a a5

# fuzz_stream: kind and face, the number of steps, the steps (see fuzz_stream.cpp), the data.
s=corpus/stream
mkdir -p "$s" && rm -f "$s"/*
put "$s/packer-pieces-across-records-and-finish" 00 04  00 31 03  01 10 01  00 05 02  02 00 00 \
    "$(for i in $(seq 1 16); do printf '%02x' "$i"; done)"
put "$s/unpacker-c-too-small-then-reset" 03 04  00 48 00  00 48 01  03 00 00  00 24 05 \
    "$(for i in $(seq 0 35); do printf '%02x' $((i * 29 % 256)); done)"
put "$s/packer-c-under-the-output-and-after-finish" 02 04  00 60 01  00 60 81  02 00 00  00 30 01 \
    a5 5a 0f f0
put "$s/packer-piece-of-two-thousand" 04 02  1c ff 02  03 00 00  de ad be ef
put "$s/unpacker-under-the-output" 01 02  00 30 81  00 30 02  00 11 22 33

# fuzz_output_file: what is there and what changes when, how it ends, the pieces' sizes.
o=corpus/output_file
mkdir -p "$o" && rm -f "$o"/*
put "$o/new-output-committed" 00 00  05 10 ff
put "$o/older-replaced" 01 00  03 07
put "$o/older-kept-is-refused" 03 00  01
put "$o/file-appears-before-commit" 24 00  02 09
put "$o/link-takes-the-older-place-at-placing" 49 00  04
put "$o/fifo-at-placing" 4d 00  03
put "$o/directory-before-the-first-write-kept" 12 00  01
put "$o/older-removed-then-aborted" 35 02  08
put "$o/fifo-then-the-object-ends" 2c 03  04
