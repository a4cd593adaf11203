#!/usr/bin/env bash
# Writes samples/level1.obj: 100 records of 48 bytes (4,800 bytes), made up for this project.
# Each record is 24 pairs of a 12-bit word (first byte and high half of the second byte, which
# the packer keeps) and a low half that the packer drops, so both show in a hex dump.
set -euo pipefail
out=${1:-"$(dirname "$0")/level1.obj"}
{
    for ((r = 0; r < 100; r++)); do
        for ((k = 0; k < 24; k++)); do
            word=$(( (r * 97 + k * 151 + (r ^ k) * 13) & 0xFFF ))
            first=$(( word >> 4 ))
            second=$(( ((word & 0xF) << 4) | ((r + k) & 0xF) ))
            printf "\\$(printf '%03o' "$first")\\$(printf '%03o' "$second")"
        done
    done
} >"$out"
