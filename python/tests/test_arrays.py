"""The numcodecs codec vokpak12: its chunks, its dtypes and its out, zarr arrays with edge chunks
and a fill value, xarray datasets, and where the package is installed, the codec found by its id
through the entry point, in a fresh interpreter and in Dask's worker processes."""

from __future__ import annotations

import importlib.metadata
import os
import pickle
import shutil
import subprocess
import sys

import pytest

from source_tree import SOURCE

np = pytest.importorskip("numpy", reason="no numpy (Debian's python3-numpy)")
numcodecs = pytest.importorskip("numcodecs", reason="no numcodecs (Debian's python3-numcodecs)")
zarr = pytest.importorskip("zarr", reason="no zarr (Debian's python3-zarr)")

import vokpak  # noqa: E402
from vokpak.numcodecs import Vokpak12  # noqa: E402

INSTALLED = "VOKPAK_EXPECT_INSTALLED" in os.environ
needs_installed = pytest.mark.skipif(
    not INSTALLED, reason="the entry point exists only where the package is installed: "
    "Python.PipInstallIntoFreshVirtualEnvironment runs this")


def twelve_bit(shape, seed=0):
    return np.random.default_rng(seed).integers(0, 4096, shape, dtype=np.uint16)


def test_the_config_is_the_id_and_makes_the_same_codec_as_a_pickle_does():
    codec = Vokpak12()
    codec.encode(np.full(3, 65535, dtype=np.uint16))
    assert codec.get_config() == {"id": "vokpak12"}
    assert numcodecs.get_codec({"id": "vokpak12"}) == codec
    assert type(numcodecs.get_codec(codec.get_config())) is Vokpak12
    copy = pickle.loads(pickle.dumps(codec))
    assert copy == codec and copy.raw_chunks == 0 and codec.raw_chunks == 1
    assert copy.decode(codec.encode(np.arange(30, dtype=np.uint16))).tolist() == list(range(30))


CHUNKS = {
    "12-bit": (twelve_bit(1000), "packed", 16 + 41 * 36 + 2 * 16),
    "a fill value": (np.full(50, 65535, dtype=np.uint16), "raw", 16 + 100),
    "one stray sample": (np.r_[twelve_bit(99), np.uint16(4096)], "raw", 16 + 200),
    "big-endian, its bytes read as little-endian words": (twelve_bit(48).astype(">u2"), "raw",
                                                          16 + 96),
    "2-d": (twelve_bit((7, 9)), "packed", 16 + 2 * 36 + 2 * 15),
    "empty": (np.zeros(0, dtype=np.uint16), "packed", 16),
}


@pytest.mark.parametrize("samples, mode, size", CHUNKS.values(), ids=CHUNKS.keys())
def test_a_chunk_decodes_exactly_and_raw_ones_are_counted(samples, mode, size):
    codec = Vokpak12()
    chunk = codec.encode(samples)
    assert len(chunk) == size
    assert vokpak.chunk_info(chunk) == (mode, samples.size)
    assert codec.raw_chunks == (mode == "raw")
    # decode() gives back the bytes that encode() took, which zarr views as the array's dtype.
    decoded = codec.decode(chunk)
    assert decoded.dtype == np.dtype("<u2") and decoded.tobytes() == samples.tobytes()
    assert decoded.view(samples.dtype).tolist() == samples.reshape(-1).tolist()
    for out in (np.empty_like(samples), np.empty(samples.shape, dtype=">u2"),
                bytearray(samples.nbytes)):
        assert codec.decode(chunk, out=out) is out
        assert np.frombuffer(out, dtype=samples.dtype).tolist() == samples.reshape(-1).tolist()


def test_the_codec_refuses_other_dtypes_and_an_out_of_another_size():
    codec = Vokpak12()
    for dtype in (np.int16, np.float16, np.uint8, np.uint32):
        with pytest.raises(TypeError, match=f"uint16 samples, not {np.dtype(dtype)}"):
            codec.encode(np.zeros(24, dtype=dtype))
    chunk = codec.encode(twelve_bit(30))
    for size in (29, 31):
        with pytest.raises(ValueError, match="30"):
            codec.decode(chunk, out=np.zeros(size, dtype=np.uint16))
    with pytest.raises(ValueError, match="chunk"):
        codec.decode(chunk[:-1])


@pytest.mark.parametrize("dtype", ["=u2", ">u2", "u1"])
def test_the_codec_refuses_an_out_read_only_or_sharing_memory_with_the_chunk(dtype):
    codec = Vokpak12()
    samples = twelve_bit(53)
    chunk = codec.encode(samples)
    items = 106 // np.dtype(dtype).itemsize
    read_only = np.zeros(items, dtype=dtype)
    read_only.flags.writeable = False
    for out in (read_only, bytes(106)):
        with pytest.raises(TypeError, match="writable"):
            codec.decode(chunk, out=out)
    assert not read_only.any()
    # The chunk at byte 110 of a buffer, the out at every byte from well in front of it to well
    # behind it, even and odd: touching either end is apart, one byte into it shares memory.
    start = 110
    for at in range(start - 106 - 3, start + len(chunk) + 4):
        memory = bytearray(start + len(chunk) + 120)
        memory[start:start + len(chunk)] = chunk
        before = bytes(memory)
        out = np.ndarray((items,), dtype=dtype, buffer=memory, offset=at)
        view = memoryview(memory)[start:start + len(chunk)]
        if at + 106 <= start or start + len(chunk) <= at:
            assert codec.decode(view, out=out) is out
            assert np.frombuffer(out.tobytes(), dtype="<u2").tolist() == samples.tolist()
        else:
            with pytest.raises(ValueError, match="shares memory"):
                codec.decode(view, out=out)
            assert bytes(memory) == before, at
        del out, view


def test_a_zarr_array_of_odd_shape_with_a_fill_value_round_trips(tmp_path):
    data = twelve_bit((37, 53, 5), seed=2)
    data[0, 0, 0] = 65535  # a "no data" sample inside the array too
    z = zarr.open(str(tmp_path / "a.zarr"), mode="w", shape=data.shape, chunks=(10, 16, 5),
                  dtype="uint16", fill_value=65535, compressor=Vokpak12())
    z[:] = data
    assert z.compressor.raw_chunks == 7 + 1  # every edge chunk of the 4 x 4, and the first
    back = zarr.open(str(tmp_path / "a.zarr"), mode="r")
    assert back.compressor.get_config() == {"id": "vokpak12"}
    np.testing.assert_array_equal(back[:], data)
    np.testing.assert_array_equal(back[5:33, 15:17, 1:4], data[5:33, 15:17, 1:4])
    stored = (tmp_path / "a.zarr" / "1.1.0").read_bytes()
    assert stored[:6] == b"VK12\x01\x00" and len(stored) == 16 + 800 // 24 * 36 + 800 % 24 * 2


@pytest.mark.parametrize("dtype, order", [("<u2", "C"), (">u2", "C"), ("<u2", "F")])
def test_a_zarr_array_of_either_byte_order_or_memory_order_reads_back_its_values(tmp_path, dtype,
                                                                                order):
    # zarr views the bytes that decode() gives as the array's dtype, whole chunks and parts,
    # and hands over and takes back a Fortran-ordered array's chunks in that order.
    data = twelve_bit((37, 53), seed=4).astype(dtype)
    z = zarr.open(str(tmp_path / "e.zarr"), mode="w", shape=data.shape, chunks=(10, 7),
                  dtype=dtype, fill_value=0, order=order, compressor=Vokpak12())
    z[:] = data
    assert (z.compressor.raw_chunks == 0) == (dtype == "<u2")
    back = zarr.open(str(tmp_path / "e.zarr"), mode="r")
    assert back.dtype == np.dtype(dtype)
    np.testing.assert_array_equal(back[:], data)
    np.testing.assert_array_equal(back[3:29, 5:40], data[3:29, 5:40])
    np.testing.assert_array_equal(back[:10, :7], data[:10, :7])


def test_an_xarray_dataset_round_trips_through_to_zarr_and_open_zarr(tmp_path):
    xr = pytest.importorskip("xarray", reason="no xarray (Debian's python3-xarray)")
    counts = twelve_bit((6, 19, 23), seed=3)
    ds = xr.Dataset({"counts": (("t", "y", "x"), counts)},
                    coords={"t": np.arange(6), "y": np.arange(19), "x": np.arange(23)})
    ds.to_zarr(str(tmp_path / "d.zarr"), encoding={"counts": {"compressor": Vokpak12(),
                                                              "chunks": (2, 10, 10)}})
    back = xr.open_zarr(str(tmp_path / "d.zarr"))
    assert back["counts"].encoding["compressor"] == Vokpak12()
    assert back["counts"].dtype == np.uint16
    np.testing.assert_array_equal(back["counts"].values, counts)


EXAMPLES = ["zarr_array.py", "xarray_dataset.py"]


def test_the_zarr_and_xarray_examples_run(tmp_path, monkeypatch, capsys):
    pytest.importorskip("xarray", reason="no xarray (Debian's python3-xarray)")
    examples = [SOURCE / "examples" / name for name in EXAMPLES]
    if not all(path.exists() for path in examples):
        pytest.skip(f"no examples/ in {SOURCE}")
    monkeypatch.chdir(tmp_path)
    for example in examples:
        exec(compile(example.read_text(), str(example), "exec"), {"__name__": "__main__"})
    # 3 x 4 x 4 chunks, of which those of the last row or column in each frame are padded.
    assert capsys.readouterr().out.startswith("48 chunks, 21 of them raw, stored in ")


@needs_installed
def test_the_entry_point_names_the_codec():
    points = importlib.metadata.entry_points(group="numcodecs.codecs")
    assert {p.name: p.value for p in points}["vokpak12"] == "vokpak.numcodecs:Vokpak12"


@needs_installed
def test_a_fresh_interpreter_finds_the_codec_by_its_id_without_importing_vokpak():
    program = ("import sys, numcodecs, numpy\n"
               "assert 'vokpak' not in sys.modules\n"
               "codec = numcodecs.get_codec({'id': 'vokpak12'})\n"
               "chunk = codec.encode(numpy.array([7, 65535], dtype='uint16'))\n"
               "print(type(codec).__module__, codec.decode(chunk).tolist())\n")
    run = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "vokpak.numcodecs [7, 65535]\n"


@pytest.fixture(scope="module")
def client():
    distributed = pytest.importorskip("distributed",
                                      reason="no distributed (Debian's python3-distributed)")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster) as c:
            yield c


# A worker that cannot find the codec may leave the compute waiting rather than failing it: a
# timeout makes it a failure.
COMPUTE_SECONDS = 120


@needs_installed
def test_dask_writes_and_reads_a_zarr_array_on_worker_processes(client, tmp_path):
    da = pytest.importorskip("dask.array", reason="no dask (Debian's python3-dask)")
    # The workers start without vokpak and find the codec by its id alone.
    assert not any(client.run(lambda: "vokpak" in sys.modules).values())
    data = twelve_bit((301, 207), seed=4)
    data[-1, -1] = 4096
    path = str(tmp_path / "dask.zarr")
    x = da.from_array(data, chunks=(100, 100))
    client.compute(x.to_zarr(path, compressor=Vokpak12(), compute=False)).result(
        timeout=COMPUTE_SECONDS)
    assert all(client.run(lambda: "vokpak.numcodecs" in sys.modules).values())
    back = da.from_zarr(path)
    got = client.compute(back).result(timeout=COMPUTE_SECONDS)
    np.testing.assert_array_equal(got, data)
    assert zarr.open(path, mode="r").compressor == Vokpak12()


@needs_installed
def test_the_dask_example_runs(tmp_path, monkeypatch):
    pytest.importorskip("distributed", reason="no distributed (Debian's python3-distributed)")
    example = SOURCE / "examples" / "dask_zarr.py"
    if not example.exists():
        pytest.skip(f"no examples/ in {SOURCE}")
    shutil.copy(example, tmp_path)
    run = subprocess.run([sys.executable, "dask_zarr.py"], cwd=tmp_path, capture_output=True,
                         text=True, timeout=300)
    assert run.returncode == 0, run.stderr
