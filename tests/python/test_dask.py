"""Blocks of one image through lumivex.dask equal the whole-image run; files over a two-worker cluster."""

import shutil

import dask
import dask.array as da
import numpy as np
import pytest

import lumivex
import lumivex.dask as ldask
from conftest import PHOTOS, cli_path, message, read_bmp


@pytest.fixture(scope="module")
def odd_photo():
    # A real photo cut to odd sides, so no chunking divides it evenly.
    return np.ascontiguousarray(lumivex.read(PHOTOS / "chelsea_451x300.bmp")[17:140, 33:230])  # 123 x 197


CHUNKINGS = [(123, 197), (40, 50), (17, 23), (5, 7), (1, 197), ((60, 3, 60), (100, 97)), (7, 300)]

WINDOWED = [
    ("gray", {}),
    ("gamma", {"gamma": 0.6}),
    ("ahe", {"window": 3}),
    ("ahe", {"window": 15}),
    ("ahe", {"window": 45}),
    ("tahe", {"window": 21, "threshold": 7}),
    ("unsharp", {"mask": 9, "gain": 2.5}),
    ("unsharp", {"mask": 8}),
    ("lowpass", {"mask": 1}),
    ("lowpass", {"mask": 6}),
    ("lowpass", {"mask": 25}),
    ("tcf", {}),
    ("stretch", {"percentage": 7}),
    ("ghe", {}),
    ("tghe", {"threshold": 90}),
    ("clhe", {}),
    ("clhe", {"window": 13, "alpha": 0.2}),
    ("clhe", {"window": 3, "alpha": 0.0}),
]


@pytest.mark.parametrize("chunks", CHUNKINGS, ids=str)
@pytest.mark.parametrize("command,params", WINDOWED, ids=lambda x: str(x))
def test_blocks_equal_the_whole_image(odd_photo, command, params, chunks):
    with dask.config.set(scheduler="synchronous"):
        blocks = ldask.enhance(da.from_array(odd_photo, chunks=chunks), command, **params).compute()
    np.testing.assert_array_equal(blocks, getattr(lumivex, command)(odd_photo, **params))


@pytest.mark.parametrize("command", ["ghe", "clhe"])
def test_histogram_commands_reduce_then_run_block_by_block(odd_photo, command):
    array = da.from_array(odd_photo, chunks=(50, 50))
    result = ldask.enhance(array, command, window=21) if command == "clhe" else ldask.enhance(array, command)
    assert result.numblocks == array.numblocks  # no rechunk to one block
    assert any("bincount" in str(key) for key in dict(result.__dask_graph__()))
    np.testing.assert_array_equal(result.compute(scheduler="synchronous"),
                                  lumivex.run(command, odd_photo, **({"window": 21} if command == "clhe" else {}))[0])


@pytest.mark.parametrize("command,params", [("jgace", {}), ("tcf", {"nonlinear": True}),
                                            ("gray_or_tcf_tghe", {})])
def test_whole_image_commands_run_on_one_chunk(odd_photo, command, params):
    result = ldask.enhance(da.from_array(odd_photo, chunks=(30, 30)), command, **params)
    assert result.numblocks == (1, 1)
    np.testing.assert_array_equal(result.compute(scheduler="synchronous"), getattr(lumivex, command)(odd_photo, **params))


@pytest.mark.parametrize("command,params,text", [
    ("ahe", {"window": 125}, message("kWindowNotAdequate")),
    ("lowpass", {"mask": 124}, message("kMaskNotAdequate")),
    ("stretch", {"percentage": 41}, "Please enter an integer between 0 and 40."),
])
def test_refusals_come_when_the_graph_is_made(odd_photo, command, params, text):
    with pytest.raises(ValueError, match=text):
        ldask.enhance(da.from_array(odd_photo, chunks=(40, 40)), command, **params)


def test_small_images_are_refused_as_whole():
    with pytest.raises(ValueError, match=message("kImageTooSmallToFilter")):
        ldask.enhance(da.zeros((24, 500), dtype=np.uint8, chunks=(24, 50)), "tcf")


def test_enhance_type_errors(odd_photo):
    with pytest.raises(TypeError):
        ldask.enhance(odd_photo, "ghe")
    with pytest.raises(TypeError):
        ldask.enhance(da.from_array(odd_photo.astype(np.float32)), "ghe")


def test_one_pixel_less_of_overlap_changes_the_result(odd_photo):
    # The exactness above is not luck: with a halo one pixel short the blocks differ.
    array = da.from_array(odd_photo, chunks=(41, 50))
    short = array.map_overlap(lambda b: lumivex.ahe(b, window=15), depth=6, boundary="none", dtype=np.uint8)
    assert not np.array_equal(short.compute(scheduler="synchronous"), lumivex.ahe(odd_photo, window=15))


def test_two_results_of_one_command_stay_apart(odd_photo):
    array = da.from_array(odd_photo, chunks=(60, 60))
    a = ldask.enhance(array, "jgace")
    b = ldask.enhance(array, "jgace", distance=500)
    together = dask.compute(a, b, scheduler="synchronous")
    np.testing.assert_array_equal(together[0], lumivex.jgace(odd_photo))
    np.testing.assert_array_equal(together[1], lumivex.jgace(odd_photo, distance=500))


# The cluster tests come last: the client lives until the end of the module.
@pytest.fixture(scope="module")
def cluster():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as local:
        with distributed.Client(local) as client:
            yield client


def test_two_workers_run_a_folder_as_the_cli_does(cluster, tmp_path, cli):
    import subprocess
    inputs = tmp_path / "in"
    inputs.mkdir()
    names = ["chelsea_451x300.bmp", "chelsea_451x300.jpg", "coins_302x303.jpg", "hubble_dark_400x300.bmp"]
    for name in names:
        shutil.copy(PHOTOS / name, inputs / name)
    (inputs / "broken.bmp").write_bytes(b"BM not really")
    files = [str(inputs / n) for n in names] + [str(inputs / "broken.bmp")]

    reports = ldask.process_files(cluster, files, tmp_path / "out", "clhe", window=31)
    assert [r["input"] for r in reports] == files
    folder = ldask.process_files(cluster, inputs, tmp_path / "by-folder", "clhe", window=31)
    assert [r["input"] for r in folder] == sorted(files)
    assert [r["title"] for r in reports[:3]] == ["chelsea_451x300 - CLHE(31,0.7)"] * 2 + ["coins_302x303 - CLHE(31,0.7)"]
    assert reports[1]["output"].endswith("chelsea_451x300 - CLHE(31,0.7) (2).bmp")
    assert (reports[0]["width"], reports[0]["height"]) == (451, 300)
    assert reports[-1]["error"].startswith(message("kImageLoadError")) and reports[-1]["output"] is None
    assert all(r["error"] is None and r["seconds"] >= 0 for r in reports[:-1])

    done = subprocess.run([str(cli_path()), "clhe", "--window", "31", "-O", str(tmp_path / "cli"), *files],
                          capture_output=True, text=True)
    assert done.returncode == 2
    for report in reports[:-1]:
        written = tmp_path / "cli" / report["output"].rsplit("/", 1)[1]
        assert written.read_bytes() == open(report["output"], "rb").read()


def test_two_workers_chunked_ahe_equals_the_whole_image(cluster, odd_photo):
    image = np.ascontiguousarray(np.tile(odd_photo, (3, 2)))  # 369 x 394
    result = ldask.enhance(da.from_array(image, chunks=(90, 70)), "ahe", window=31).compute()
    np.testing.assert_array_equal(result, lumivex.ahe(image, window=31))


def test_a_result_never_replaces_an_input(cluster, tmp_path):
    source = tmp_path / "photo.bmp"
    shutil.copy(PHOTOS / "coins_302x303.bmp", source)
    before = source.read_bytes()
    reports = ldask.process_files(cluster, [source], tmp_path, "gray")
    assert "would replace an input file" in reports[0]["error"]
    assert source.read_bytes() == before
