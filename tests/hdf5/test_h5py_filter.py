"""The HDF5 filter plugin as h5py users meet it: datasets written with compression=<the filter>
read back exactly, whole and in slices, in either byte order; what the file holds for a chunk;
values over 4095; the types it refuses and the damaged chunks whose reads fail.

Run by ctest with HDF5_PLUGIN_PATH naming the build's plugin directory and VOKPAK_HDF5_FILTER
the filter's number (and H5DUMP, PYTHONPATH the build's vokpak package, where there)."""

import os
import re
import shutil
import struct
import subprocess

import h5py
import numpy as np
import pytest

FILTER = int(os.environ["VOKPAK_HDF5_FILTER"])


def samples(shape, seed=12, high=4096, dtype="<u2"):
    return np.random.default_rng(seed).integers(0, high, size=shape).astype(dtype)


def write(path, data, chunks, dtype=None):
    with h5py.File(path, "w") as f:
        f.create_dataset("data", data=data, chunks=chunks, compression=FILTER,
                         dtype=dtype or data.dtype)


def stored_chunk(path, offset):
    """The filter mask and the bytes the file holds for the chunk at `offset`."""
    with h5py.File(path, "r") as f:
        return f["data"].id.read_direct_chunk(offset)


def header(n, mode):
    return b"VK12" + bytes([1, mode, 0, 0]) + struct.pack("<Q", n)


def test_the_plugin_is_found_through_the_plugin_path():
    assert h5py.h5z.filter_avail(FILTER)


# Shapes and chunks: whole records, chunks ending inside a record (1000 = 41 records and 16,
# 77, a chunk of one sample), edge chunks that the dataset ends inside, three dimensions.
LAYOUTS = [
    ((2400,), (240,)),
    ((12293,), (1000,)),
    ((64, 48), (7, 11)),
    ((5,), (1,)),
    ((9, 10, 11), (4, 5, 3)),
]


@pytest.mark.parametrize("dtype", ["<u2", ">u2", "<i2", ">i2"])
@pytest.mark.parametrize("shape,chunks", LAYOUTS)
def test_a_dataset_reads_back_exactly(tmp_path, shape, chunks, dtype):
    path = tmp_path / "a.h5"
    data = samples(shape, dtype=dtype)
    write(path, data, chunks)
    with h5py.File(path, "r") as f:
        ds = f["data"]
        assert str(FILTER) in ds._filters
        back = ds[...]
        assert back.dtype == np.dtype(dtype)
        np.testing.assert_array_equal(back, data)
        # Stored filtered (h5py adds the filter as optional: a failed encode would store the
        # chunk as it is), each chunk (edge chunks whole) as 16 bytes of header, 36 for each
        # record of 24 samples and 2 for each sample after them.
        mask, _ = ds.id.read_direct_chunk((0,) * len(shape))
        assert mask == 0
        n = int(np.prod(chunks))
        count = int(np.prod([-(-size // edge) for size, edge in zip(shape, chunks)]))
        assert ds.id.get_storage_size() == count * (16 + 36 * (n // 24) + 2 * (n % 24))


@pytest.mark.parametrize("selection", [
    np.s_[...],
    np.s_[3:40, 5:30],      # across chunks, starting and ending inside them
    np.s_[6, :],            # one row
    np.s_[:, 47],           # one column, in an edge chunk
    np.s_[63, 47],          # one sample
    np.s_[1:60:9, ::5],     # strides
    np.s_[50:, 40:],        # the edge chunks alone
])
def test_partial_reads_give_the_samples_selected(tmp_path, selection):
    path = tmp_path / "a.h5"
    data = samples((64, 48), dtype=">u2")
    write(path, data, (7, 11))
    with h5py.File(path, "r") as f:
        np.testing.assert_array_equal(f["data"][selection], data[selection])


def test_a_partial_write_keeps_the_rest_of_its_chunks(tmp_path):
    path = tmp_path / "a.h5"
    data = samples((64, 48))
    write(path, data, (7, 11))
    with h5py.File(path, "r+") as f:
        f["data"][10:20, 3:9] = 4095
    data[10:20, 3:9] = 4095
    with h5py.File(path, "r") as f:
        np.testing.assert_array_equal(f["data"][...], data)


def test_a_chunk_is_a_packed_chunk_in_either_byte_order(tmp_path):
    # 30 samples: one record of 24, packed into a block, then 6 samples as they are.
    data = samples((60,))
    held = {}
    for dtype in ["<u2", ">u2"]:
        path = tmp_path / f"{dtype[0] == '>'}.h5"
        write(path, data.astype(dtype), (30,))
        mask, chunk = stored_chunk(path, (30,))
        assert mask == 0
        held[dtype] = chunk
    chunk = held["<u2"]
    assert held[">u2"] == chunk
    assert len(chunk) == 16 + 36 + 12
    assert chunk[:16] == header(30, 0)
    assert chunk[52:] == data[54:].astype("<u2").tobytes()
    try:
        from vokpak import pack
    except ImportError:
        pytest.skip("no vokpak module built beside the plugin")
    # The block is the one vokpak.pack makes of the samples' byte pairs (s >> 4, (s & 15) << 4).
    pairs = np.stack([data[30:54] >> 4, (data[30:54] & 15) << 4], axis=1).astype(np.uint8)
    assert chunk[16:52] == bytes(pack(pairs.tobytes()))


@pytest.mark.parametrize("dtype,value,word", [
    ("<u2", 4096, 4096),
    ("<u2", 65535, 65535),
    (">u2", 0xABCD, 0xABCD),
    ("<i2", -1, 0xFFFF),
    (">i2", -32768, 0x8000),
])
def test_a_value_over_4095_makes_its_chunk_raw_and_exact(tmp_path, dtype, value, word):
    path = tmp_path / "a.h5"
    data = samples((100,), dtype=dtype)
    data[57] = value
    write(path, data, (50,))
    with h5py.File(path, "r") as f:
        np.testing.assert_array_equal(f["data"][...], data)
    mask, chunk = stored_chunk(path, (50,))
    assert mask == 0
    words = data[50:].astype("<u2")
    words[7] = word
    assert chunk == header(50, 1) + words.tobytes()
    # The chunk beside it stays packed.
    _, other = stored_chunk(path, (0,))
    assert other[:16] == header(50, 0) and len(other) == 16 + 2 * 36 + 4


def test_fill_values_of_unwritten_chunks_read_back(tmp_path):
    path = tmp_path / "a.h5"
    with h5py.File(path, "w") as f:
        ds = f.create_dataset("data", shape=(100,), chunks=(30,), dtype="<u2",
                              compression=FILTER, fillvalue=65535)
        ds[0:10] = np.arange(10)
    with h5py.File(path, "r") as f:
        back = f["data"][...]
    np.testing.assert_array_equal(back[:10], np.arange(10))
    assert (back[10:] == 65535).all()


@pytest.mark.parametrize("dtype", ["<f4", "u1", "<u4", "<i8", "<f2"])
def test_a_dataset_of_another_type_is_refused(tmp_path, dtype):
    with h5py.File(tmp_path / "a.h5", "w") as f:
        with pytest.raises((ValueError, OSError, RuntimeError)) as raised:
            f.create_dataset("data", shape=(100,), chunks=(10,), dtype=dtype,
                             compression=FILTER)
        assert "data" not in f
    assert "16-bit integer" in str(raised.value)


def damaged_chunks():
    good = header(50, 0) + bytes(2 * 36 + 4)
    raw = header(50, 1) + bytes(100)
    return {
        "magic": b"VK13" + good[4:],
        "version": good[:4] + b"\x02" + good[5:],
        "mode": good[:5] + b"\x02" + good[6:],
        "reserved": good[:6] + b"\x00\x01" + good[8:],
        "cut short": good[:-1],
        "a byte too many": good + b"\x00",
        "raw cut short": raw[:-2],
        "another sample count": header(49, 1) + bytes(98),
        "header alone": good[:16],
    }


@pytest.mark.parametrize("name", list(damaged_chunks()))
def test_a_damaged_chunk_fails_its_read_alone(tmp_path, name):
    path = tmp_path / "a.h5"
    data = samples((150,))
    write(path, data, (50,))
    with h5py.File(path, "r+") as f:
        f["data"].id.write_direct_chunk((50,), damaged_chunks()[name])
    with h5py.File(path, "r") as f:
        ds = f["data"]
        with pytest.raises(OSError):
            ds[60]
        np.testing.assert_array_equal(ds[:50], data[:50])
        np.testing.assert_array_equal(ds[100:], data[100:])


@pytest.mark.skipif(not os.environ.get("H5DUMP") or not shutil.which(os.environ["H5DUMP"]),
                    reason="no h5dump (Debian's hdf5-tools)")
def test_h5dump_reads_what_h5py_wrote(tmp_path):
    path = tmp_path / "a.h5"
    data = samples((37,), dtype=">u2")
    data[3] = 65535
    write(path, data, (10,))
    out = subprocess.run([os.environ["H5DUMP"], "-p", "-d", "data", "-y", "-w", "0", str(path)],
                         check=True, capture_output=True, text=True).stdout
    body = out[out.index("DATA {") + len("DATA {"):out.index("}", out.index("DATA {"))]
    assert [int(v) for v in body.replace(",", " ").split()] == data.tolist()
    # The client data the filter recorded: big-endian, 10 samples a chunk.
    assert re.search(rf"FILTER_ID {FILTER}\s+COMMENT [^\n]+\s+PARAMS {{ 1 10 }}", out)
