"""Shared fixtures of the Python module's tests: the photos, lumivex-cli, and a BMP reader of their own."""

import os
import pathlib
import struct
import subprocess

import numpy as np
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
PHOTOS = ROOT / "tests" / "data" / "photos"


def message(name):
    """A fixed text of the program by its name in core/message_texts.h ("kWindowNotAdequate")."""
    from lumivex import _lumivex

    return _lumivex.message_texts()[name]


def cli_path():
    return pathlib.Path(os.environ.get("LUMIVEX_CLI", ROOT / "build" / "cli" / "lumivex-cli"))


def read_bmp(path):
    """The levels of an 8-bit BMP as lumivex-cli writes it, top row first (parsed here, not by lumivex)."""
    data = pathlib.Path(path).read_bytes()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 8
    stride = (width + 3) // 4 * 4
    rows = np.frombuffer(data, dtype=np.uint8, count=stride * abs(height), offset=offset).reshape(abs(height), stride)
    rows = rows[:, :width]
    return rows[::-1].copy() if height > 0 else rows.copy()


def cli_options(params):
    """Keyword parameters as lumivex-cli options."""
    options = []
    for name, value in params.items():
        flag = "--" + name.replace("_", "-")
        if isinstance(value, bool):
            if value:
                options.append(flag)
        else:
            options += [flag, repr(value) if isinstance(value, float) else str(value)]
    return options


def run_cli(command, source, output, params=None):
    return subprocess.run([str(cli_path()), command, *cli_options(params or {}), str(source), str(output)],
                          capture_output=True, text=True)


@pytest.fixture(scope="session")
def cli():
    path = cli_path()
    if not path.exists():
        pytest.skip(f"lumivex-cli not built at {path}")
    return path


@pytest.fixture(scope="session")
def chelsea():
    import lumivex
    return lumivex.read(PHOTOS / "chelsea_451x300.bmp")
