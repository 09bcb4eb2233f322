"""The commands on NumPy arrays: the bytes lumivex-cli writes, its refusals and texts, and the array contract."""

import threading
import sys

import numpy as np
import pytest

import lumivex
from conftest import PHOTOS, cli_path, message, read_bmp, run_cli

PHOTO_FILES = ["chelsea_451x300.jpg", "hubble_dark_400x300.bmp", "coins_302x303.bmp"]
COMMANDS = [c["name"] for c in lumivex.commands()]

# Parameters other than the defaults, including even and odd masks (the module
# turns the rows over only where the result depends on their order) and the JGACE screen.
VARIANTS = [
    ("stretch", {"percentage": 3}),
    ("gamma", {"gamma": 0.45}),
    ("tghe", {"threshold": 60}),
    ("ahe", {"window": 17}),
    ("tahe", {"window": 9, "threshold": 4}),
    ("clhe", {"alpha": 0.25, "window": 31}),
    ("unsharp", {"mask": 8, "gain": 1.5}),
    ("unsharp", {"mask": 7, "gain": 0.5}),
    ("lowpass", {"mask": 6}),
    ("lowpass", {"mask": 1}),
    ("lowpass", {"mask": 25}),
    ("tcf", {"k": 3.0, "k1": -0.5, "k2": -0.25, "nonlinear": True, "blow": 20, "bhi": 120}),
    ("jgace", {"distance": 350, "gamma": 2.5, "jnd0": 2, "screen_width_mm": 300, "screen_width_px": 1280}),
]


@pytest.mark.parametrize("photo", PHOTO_FILES)
@pytest.mark.parametrize("command", COMMANDS)
def test_every_command_equals_the_cli(cli, tmp_path, photo, command):
    out = tmp_path / "out.bmp"
    done = run_cli(command.replace("_", "-"), PHOTOS / photo, out)
    assert done.returncode == 0, done.stderr
    result, suffix, seconds = lumivex.run(command, lumivex.read(PHOTOS / photo))
    np.testing.assert_array_equal(result, read_bmp(out))
    assert done.stdout.split("\t")[0] == photo.rsplit(".", 1)[0] + suffix
    assert seconds >= 0


@pytest.mark.parametrize("command,params", VARIANTS)
def test_parameters_equal_the_cli_options(cli, tmp_path, chelsea, command, params):
    out = tmp_path / "out.bmp"
    done = run_cli(command, PHOTOS / "chelsea_451x300.bmp", out, params)
    assert done.returncode == 0, done.stderr
    np.testing.assert_array_equal(getattr(lumivex, command)(chelsea, **params), read_bmp(out))
    assert done.stdout.split("\t")[0] == "chelsea_451x300" + lumivex.title_suffix(command, **params)


# Refusals: the module raises ValueError with the text lumivex-cli prints.
REFUSALS = [
    ("ahe", {"window": 4}, message("kWindowNotAdequate")),
    ("ahe", {"window": 1001}, message("kWindowNotAdequate")),
    ("tahe", {"window": 45, "threshold": 11}, "Please enter an integer between 0 and 10."),
    ("clhe", {"alpha": 1.5}, message("kAlphaOutOfRange")),
    ("lowpass", {"mask": -1}, message("kMaskNotAdequate")),
    ("unsharp", {"mask": 400}, message("kMaskNotAdequate")),
    ("stretch", {"percentage": 41}, "Please enter an integer between 0 and 40."),
    ("gamma", {"gamma": 31.0}, "Please enter a number between 0 and 30."),
    ("tghe", {"threshold": 300}, message("kEnterByte")),
    ("ahe", {"window": 10**12}, message("kEnterInteger")),
]


@pytest.mark.parametrize("command,params,text", REFUSALS)
def test_refusals_carry_the_cli_text(cli, tmp_path, chelsea, command, params, text):
    done = run_cli(command, PHOTOS / "chelsea_451x300.bmp", tmp_path / "out.bmp", params)
    assert done.returncode in (1, 2)
    assert text in done.stderr
    with pytest.raises(ValueError) as raised:
        getattr(lumivex, command)(chelsea, **params)
    assert str(raised.value).startswith(text)


def test_small_image_is_refused_by_three_channel_filtering():
    image = np.arange(24 * 100, dtype=np.uint8).reshape(24, 100)
    with pytest.raises(ValueError, match=message("kImageTooSmallToFilter")):
        lumivex.tcf(image)
    # The combination commands go on unfiltered and say so, as lumivex-cli does on stderr.
    with pytest.warns(RuntimeWarning, match=message("kImageTooSmallToFilter")):
        np.testing.assert_array_equal(lumivex.tcf_tghe(image), image)


@pytest.mark.parametrize("image", [
    np.zeros((5, 5), np.float64),
    np.zeros((5, 5), np.int16),
    np.zeros((5, 5), np.int8),
    np.zeros((5, 5), bool),
    np.zeros((5, 5, 3), np.uint8),
    np.zeros(25, np.uint8),
    [[1, 2], [3, 4]],
])
def test_other_dtypes_and_shapes_are_type_errors(image):
    with pytest.raises(TypeError, match="2-D numpy.ndarray of dtype uint8"):
        lumivex.ghe(image)


@pytest.mark.parametrize("params,error", [
    ({"window": 45.0}, TypeError),
    ({"window": True}, TypeError),
    ({"window": "45"}, TypeError),
    ({"size": 45}, TypeError),
    ({"threads": 0}, ValueError),
])
def test_bad_keywords(chelsea, params, error):
    with pytest.raises(error):
        lumivex.ahe(chelsea, **params)


def test_numpy_scalars_are_accepted(chelsea):
    np.testing.assert_array_equal(lumivex.clhe(chelsea, window=np.int64(31), alpha=np.float32(0.5)),
                                  lumivex.clhe(chelsea, window=31, alpha=0.5))


def test_input_untouched_and_any_strides(chelsea):
    before = chelsea.copy()
    for view in (chelsea[::-1], chelsea[:, ::2], chelsea.T, chelsea[10:200:3, 7:300]):
        # AHE reads the rows in either order; JGACE needs them turned over; gray copies them.
        for command, params in (("ahe", {"window": 15}), ("jgace", {}), ("gray", {})):
            function = getattr(lumivex, command)
            expected = function(np.ascontiguousarray(view), **params)
            np.testing.assert_array_equal(function(view, **params), expected)
    np.testing.assert_array_equal(lumivex.gray(chelsea[::-1]), chelsea[::-1])
    np.testing.assert_array_equal(chelsea, before)
    result = lumivex.gray(chelsea)
    assert result is not chelsea and result.flags.c_contiguous and result.flags.writeable
    np.testing.assert_array_equal(result, chelsea)


def test_rows_are_top_down(tmp_path):
    image = np.zeros((3, 4), np.uint8)
    image[0, :] = 200  # top row
    path = tmp_path / "top.bmp"
    lumivex.write(path, image)
    np.testing.assert_array_equal(read_bmp(path), image)
    np.testing.assert_array_equal(lumivex.read(path), image)


@pytest.mark.parametrize("name", ["out.png", "out.tif", "out.TIFF"])
def test_png_and_tiff_round_trip(tmp_path, chelsea, name):
    lumivex.write(tmp_path / name, chelsea)
    np.testing.assert_array_equal(lumivex.read(tmp_path / name), chelsea)


def test_read_and_write_errors(tmp_path, chelsea):
    missing = tmp_path / "missing.bmp"
    with pytest.raises(OSError, match=message("kImageLoadError")) as raised:
        lumivex.read(missing)
    assert str(missing) in str(raised.value)
    with pytest.raises(OSError, match=message("kImageLoadError")):
        lumivex.read(PHOTOS.parent / "bad" / next(p.name for p in (PHOTOS.parent / "bad").iterdir()))
    with pytest.raises(ValueError, match=r"\.bmp, \.png, \.tif or \.tiff"):
        lumivex.write(tmp_path / "out.xyz", chelsea)
    with pytest.raises(OSError):
        lumivex.write(tmp_path / "no" / "such" / "folder.bmp", chelsea)
    existing = tmp_path / "keep.BMP"
    lumivex.write(existing, chelsea)
    before = existing.read_bytes()
    with pytest.raises(TypeError):
        lumivex.write(existing, chelsea.astype(np.float32))
    assert existing.read_bytes() == before


def test_commands_come_from_the_table(cli):
    import subprocess
    help_text = subprocess.run([str(cli_path()), "--help"], capture_output=True, text=True).stdout
    listed = lumivex.commands()
    assert [c["name"] for c in listed][:2] == ["gray", "stretch"]
    for command in listed:
        assert "  " + command["cli"] in help_text
        function = getattr(lumivex, command["name"])
        assert command["suffix"] in function.__doc__
        for param in command["params"]:
            assert param["cli"] in help_text
            assert f"{param['name']} (" in function.__doc__
    stretch = next(c for c in listed if c["name"] == "stretch")
    assert stretch["params"][0] | {} == {"name": "percentage", "type": "int", "default": 10, "minimum": 0, "maximum": 40,
                                         "label": "Percentage =", "cli": "--percentage"}
    clhe = next(c for c in listed if c["name"] == "clhe")
    assert [(p["name"], p["default"]) for p in clhe["params"]] == [("alpha", 0.7), ("window", 45)]


def test_halo():
    assert lumivex.halo("ahe", window=45) == 22
    assert lumivex.halo("lowpass", mask=8) == 4
    assert lumivex.halo("gamma") == 0
    assert lumivex.halo("tcf") == 12
    for command in ("ghe", "clhe", "jgace", "gray_or_tcf_tghe"):
        assert lumivex.halo(command) is None
    with pytest.raises(ValueError):
        lumivex.halo("stretch", percentage=90)


def test_the_gil_is_released_while_an_operation_runs():
    rng = np.random.default_rng(1)
    image = rng.integers(0, 256, (1500, 1500), dtype=np.uint8)
    interval = sys.getswitchinterval()
    # No thread is ever asked to give the GIL away here: the main thread can
    # only count while the worker, inside the operation, has released it.
    sys.setswitchinterval(1000)
    try:
        for _ in range(5):
            counter = [0]
            seen = []
            started = threading.Event()
            done = threading.Event()

            def work():
                started.set()
                lumivex.ahe(image, window=63, threads=1)
                seen.append(counter[0])
                done.set()

            thread = threading.Thread(target=work)
            thread.start()
            started.wait()
            counter[0] += 1
            done.wait()
            thread.join()
            if seen[0] > 0:
                break
    finally:
        sys.setswitchinterval(interval)
    assert seen[0] == 1
