"""Lumivex's contrast enhancement commands on NumPy arrays.

An image is a 2-D ``numpy.uint8`` array, height x width, row 0 at the top (as
NumPy, OpenCV and Pillow hold pictures). Every command of ``lumivex-cli`` is a
function of this module, named as on the command line with ``-`` as ``_``
(``lumivex.ghe``, ``lumivex.clhe``, ``lumivex.gray_or_tcf_tghe``), taking the
command-line options as keywords with the workbench's defaults::

    import lumivex
    gray = lumivex.read("photo.jpg")
    out = lumivex.clhe(gray, window=45, alpha=0.7)
    lumivex.write("photo-clhe.bmp", out)

Results equal, byte for byte, what ``lumivex-cli`` writes for the same pixels
and options. A command never changes its input and returns a new array. A
value out of range, or one the operation refuses, raises ``ValueError`` with
the program's own text; another dtype or shape raises ``TypeError``.
``threads=N`` sets the number of worker threads, like ``--threads`` (for the
whole process; results do not depend on it). The operations release the GIL.

``lumivex.dask`` runs the commands on Dask arrays block by block, and over
the files of a dataset on a Dask cluster.
"""

import inspect as _inspect
import os as _os

from . import _lumivex

__all__ = ["read", "write", "run", "commands", "halo"]


def read(path):
    """Reads a BMP or JPEG file as the workbench opens it: an 8-bit gray array.

    Returns a height x width ``uint8`` array, row 0 at the top. A file that
    cannot be read raises ``OSError`` ("Image load error!" and the path).
    """
    return _lumivex.read(_os.fsdecode(path))


def write(path, image):
    """Writes a 2-D ``uint8`` array as an 8-bit gray BMP, PNG or TIFF file.

    Like the workbench's save, the bytes go to a temporary file that replaces
    ``path`` only once complete: a failed write leaves any existing file as it
    was (``OSError``). The extension chooses the format, in any case:
    ``.bmp``, ``.png``, ``.tif`` or ``.tiff`` (``ValueError`` otherwise).
    """
    _lumivex.write(_os.fsdecode(path), image)


def run(command, image, threads=None, **params):
    """Runs ``command`` (a name of ``commands()``) on ``image``.

    Returns ``(result, suffix, seconds)``: the new array, the title suffix
    the program appends to the source's title (``" - CLHE(45,0.7)"``) and
    the seconds the operation took, as ``lumivex-cli`` reports them.
    """
    return _lumivex.run(_name(command), image, params, threads)


def commands():
    """Every command, in the order of the menus, from the command table.

    A list of dicts: ``name`` (the function's name), ``cli`` (the name on
    the command line), ``prompt``, ``menu``, ``suffix`` (the title suffix of
    the defaults) and ``params``, a list of dicts with ``name``, ``type``,
    ``default``, ``minimum``, ``maximum`` (``None`` where there is no bound
    checked), ``label`` and ``cli``.
    """
    return _lumivex.commands()


def title_suffix(command, **params):
    """The title suffix of ``command`` with these parameters (``" - AHE(31)"``)."""
    return _lumivex.title_suffix(_name(command), params)


def halo(command, **params):
    """How many pixels of context on every side an output pixel depends on.

    ``0`` for point operations, ``n // 2`` for a window or mask of ``n``
    (the window is cut at the image's edges, never padded), and ``None`` where a
    pixel depends on the whole image (its histogram, block grid or statistics):
    such commands cannot be split into blocks with an overlap.
    """
    name = _name(command)
    _lumivex.title_suffix(name, params)  # the same checks and texts as a run
    rule = _HALO.get(name, None)
    return rule(_values(name, params)) if rule else None


def _name(command):
    return str(command).replace("-", "_")


def _values(name, params):
    values = {p["name"]: p["default"] for p in _COMMANDS[name]["params"]}
    values.update(params)
    return values


# What each output pixel reads, from the operations' rules (algorithms/):
#  - gamma is a table of the level alone; gray is the image itself;
#  - AHE and TAHE rank a pixel in its n x n window cut at the image edges;
#  - unsharp masking and lowpass filtering use the n x n box mean, whose even
#    masks reach one row and column further on the side of higher indices: n // 2;
#  - three-channel filtering mixes the 7 x 7 and 25 x 25 means: 12, unless its
#    nonlinear stretch follows, which reads the filtered image's range;
#  - CLHE mixes the window rank with a rank in the whole image's histogram,
#    stretch, GHE and TGHE map levels through a table of the whole histogram
#    (lumivex.dask sums that histogram over the blocks first), JGACE works on a block
#    grid with whole-image statistics, and the combination commands decide from
#    the whole histogram: None.
_HALO = {
    "gray": lambda v: 0,
    "gamma": lambda v: 0,
    "ahe": lambda v: v["window"] // 2,
    "tahe": lambda v: v["window"] // 2,
    "unsharp": lambda v: v["mask"] // 2,
    "lowpass": lambda v: v["mask"] // 2,
    "tcf": lambda v: None if v["nonlinear"] else 12,
}

_COMMANDS = {c["name"]: c for c in _lumivex.commands()}


def _range_text(param):
    low, high = param["minimum"], param["maximum"]
    if low is None and high is None:
        return ""
    if high is None:
        return f", at least {low}"
    return f", {low}..{high}"


def _make_command(spec):
    name = spec["name"]
    keywords = [
        _inspect.Parameter(p["name"], _inspect.Parameter.KEYWORD_ONLY, default=p["default"]) for p in spec["params"]
    ]
    signature = _inspect.Signature(
        [_inspect.Parameter("image", _inspect.Parameter.POSITIONAL_ONLY)]
        + keywords
        + [_inspect.Parameter("threads", _inspect.Parameter.KEYWORD_ONLY, default=None)]
    )

    def command(image, /, threads=None, **params):
        return _lumivex.run(name, image, params, threads)[0]

    lines = [f"{spec['prompt']}: lumivex-cli {spec['cli']}.", ""]
    if spec["menu"]:
        lines += [f"The workbench's {spec['menu']}.", ""]
    lines += ["Takes a 2-D uint8 array (row 0 at the top) and returns a new one.", ""]
    if spec["params"]:
        lines.append("Parameters (keyword only):")
        for p in spec["params"]:
            lines.append(f"    {p['name']} ({p['type']}, default {p['default']!r}{_range_text(p)}): {p['label']} [{p['cli']}]")
    else:
        lines.append("No parameters.")
    lines.append("    threads (int, default None): worker threads, as --threads")
    lines += ["", f"Title suffix with the defaults: {spec['suffix']!r}"]
    command.__name__ = command.__qualname__ = name
    command.__signature__ = signature
    command.__doc__ = "\n".join(lines)
    command.__module__ = __name__
    return command


for _spec in _COMMANDS.values():
    globals()[_spec["name"]] = _make_command(_spec)
    __all__.append(_spec["name"])
del _spec
