"""Lumivex commands on Dask: blocks of one large image, and files over a cluster.

``enhance(array, command, **params)`` returns a lazy Dask array equal, byte for
byte, to the command on the whole image:

- window and mask commands (gamma, ahe, tahe, unsharp, lowpass, tcf without
  its nonlinear stretch, gray) run block by block through ``map_overlap`` with
  ``depth = lumivex.halo(...)`` and no padding at the image's own edges, so a
  window is cut there exactly as in a whole-image run. Chunks smaller than the
  window are merged with their neighbours first (a block must hold a window);
- stretch, ghe and tghe sum the blocks' histograms, make the command's level
  table once from the sum, and send every block through it;
- clhe sums the blocks' histograms too, then ranks every pixel of each block,
  taken with its window's reach of overlap, against its window and that sum;
- the commands whose pixels depend on the whole image in other ways (jgace,
  tcf with ``nonlinear=True``, gray_tghe, tcf_tghe, gray_or_tcf_tghe)
  run on one chunk holding the whole image: exact, but that image must fit in
  one worker's memory.

Parameters are checked when the graph is made: a value out of range, or an
image size the operation refuses, raises ``ValueError`` at once with the
program's text.

``process_files(client, inputs, output_dir, command, **params)`` spreads files
over the workers of a ``distributed.Client`` and writes each result as
``lumivex-cli COMMAND -O output_dir`` would.
"""

import os

import dask
import dask.array as da
import numpy as np

import lumivex
from . import _lumivex

__all__ = ["enhance", "process_files"]

# Commands made of one level table from the whole image's histogram.
_TABLE_COMMANDS = ("stretch", "ghe", "tghe")


def enhance(array, command, **params):
    """The command on a 2-D uint8 Dask array, as a new Dask array (lazy).

    Equal, byte for byte, to ``lumivex.<command>`` on the whole image. See the
    module's text for how each command is split. ``threads=N`` is passed to
    every block's run.
    """
    name = lumivex._name(command)
    threads = params.pop("threads", None)
    if not isinstance(array, da.Array):
        raise TypeError(f"lumivex.dask.enhance needs a dask.array.Array, got {type(array).__name__}")
    if array.ndim != 2 or array.dtype != np.uint8:
        raise TypeError(
            "lumivex needs a 2-D array of dtype uint8 (height x width, row 0 at the top), "
            f"got {array.ndim} dimensions of dtype {array.dtype}"
        )
    if any(np.isnan(size) for size in array.shape):
        raise ValueError("lumivex.dask.enhance needs an array of known shape (call compute_chunk_sizes() first)")
    lumivex.title_suffix(name, **params)  # unknown keywords and bad values, with the program's texts

    if name in _TABLE_COMMANDS:
        return _through_table(array, name, params)
    if name == "clhe":
        return _clhe(array, params, threads)

    halo = lumivex.halo(name, **params)
    _check_whole_image(array.shape, name, params)
    if halo is None:
        whole = array.rechunk(array.shape)
        return whole.map_blocks(_run_block, command=name, params=params, threads=threads,
                                dtype=np.uint8)
    array = array.rechunk(_chunks_of_at_least(array.chunks, 2 * halo + 1))
    if halo == 0:
        return array.map_blocks(_run_block, command=name, params=params, threads=threads, dtype=np.uint8)
    return array.map_overlap(_run_block, depth=halo, boundary="none", trim=True, command=name, params=params,
                             threads=threads, dtype=np.uint8)


def _run_block(block, command, params, threads):
    return _lumivex.run(command, block, params, threads)[0]


def _chunks_of_at_least(chunks, size):
    """Chunks along each axis of at least size pixels (or the whole axis).

    A block with its overlap must hold a whole window, or the operation would
    refuse a block where the whole image is fine; a short chunk is merged with
    the one before it.
    """
    merged = []
    for axis in chunks:
        out = []
        for length in axis:
            if out and (out[-1] < size or length < size):
                out[-1] += length
            else:
                out.append(length)
        if len(out) > 1 and out[-1] < size:
            out[-2] += out.pop()
        merged.append(tuple(out))
    return tuple(merged)


def _check_whole_image(shape, name, params):
    """Raises now what the whole-image run would refuse.

    Refusals compare the image's sides with the integer parameters (a window
    larger than a side, an image smaller than 25 pixels for three-channel
    filtering), so an image whose long sides are cut to just above every
    such number is refused exactly when the whole one is.
    """
    numbers = [abs(v) for v in lumivex._values(name, params).values() if isinstance(v, int) and not isinstance(v, bool)]
    cap = max(numbers + [25]) + 2
    probe = np.zeros((min(shape[0], cap), min(shape[1], cap)), dtype=np.uint8)
    _lumivex.run(name, probe, params, None)


def _through_table(array, name, params):
    counts = da.bincount(array.ravel(), minlength=256)
    table = counts.map_blocks(lambda c: _lumivex.level_table(name, c, params), dtype=np.uint8, chunks=((256,),))
    return da.blockwise(_apply_table, "ij", array, "ij", table, "k", dtype=np.uint8, concatenate=True)


def _apply_table(block, table):
    return np.take(table, block)


def _clhe(array, params, threads):
    """CLHE: the whole image's histogram by a reduction, then the windows block by block."""
    _check_whole_image(array.shape, "clhe", params)
    depth = lumivex._values("clhe", params)["window"] // 2
    array = array.rechunk(_chunks_of_at_least(array.chunks, 2 * depth + 1))
    counts = da.bincount(array.ravel(), minlength=256)
    axes = {0: depth, 1: depth}
    grown = da.overlap.overlap(array, depth=axes, boundary="none")
    blocks = da.blockwise(_clhe_block, "ij", grown, "ij", counts, "k", dtype=np.uint8, concatenate=True, params=params,
                          threads=threads)
    return da.overlap.trim_internal(blocks, axes, boundary="none")


def _clhe_block(block, counts, params, threads):
    return _lumivex.clhe_block(block, counts, params, threads)


# --- Files over a cluster ---------------------------------------------------------


def process_files(client, inputs, output_dir, command, **params):
    """Runs command on every input file on the cluster of client.

    Each result is written as ``lumivex-cli COMMAND -O output_dir`` writes it:
    ``output_dir/TITLE.bmp``, TITLE the file name without its extension plus
    the command's suffix; inputs with the same title get ``TITLE (2).bmp``,
    ``TITLE (3).bmp``, ... in input order, and a result that would replace
    one of the inputs is not written. The workers must see the same paths (a
    shared folder, or one machine).

    inputs is a list of paths, or one folder whose files (sorted by name) are
    the inputs.

    Returns one dict per input, in input order: ``input``, ``output`` (None
    when nothing was written), ``title``, ``seconds`` (the operation's time),
    ``width``, ``height`` and ``error`` (None, or the text of the failure).
    """
    name = lumivex._name(command)
    suffix = lumivex.title_suffix(name, **params)
    if isinstance(inputs, (str, bytes, os.PathLike)):
        inputs = _folder_files(os.fsdecode(inputs))
    inputs = [os.fsdecode(path) for path in inputs]
    output_dir = os.fspath(output_dir)
    os.makedirs(output_dir, exist_ok=True)
    names = _lumivex.batch_output_names([_lumivex.file_title(path) + suffix for path in inputs])
    outputs = [os.path.join(output_dir, n) for n in names]

    reports = [None] * len(inputs)
    todo = []
    for i, (source, output) in enumerate(zip(inputs, outputs)):
        if any(_same_file(output, other) for other in inputs):
            reports[i] = _report(source, None, error=f"The result {output} would replace an input file; it was not written.")
        else:
            todo.append(i)
    futures = client.map(
        _process_file,
        [inputs[i] for i in todo],
        [outputs[i] for i in todo],
        command=name,
        params=params,
        pure=False,
    )
    for i, report in zip(todo, client.gather(futures)):
        reports[i] = report
    return reports


def _folder_files(folder):
    if not os.path.isdir(folder):
        return [folder]
    return [os.path.join(folder, n) for n in sorted(os.listdir(folder)) if os.path.isfile(os.path.join(folder, n))]


def _same_file(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def _report(source, output, title=None, seconds=None, width=None, height=None, error=None):
    return {"input": source, "output": output, "title": title, "seconds": seconds, "width": width, "height": height,
            "error": error}


def _process_file(source, output, command, params):
    try:
        image = lumivex.read(source)
        result, suffix, seconds = lumivex.run(command, image, **params)
        lumivex.write(output, result)
    except (OSError, ValueError) as error:
        return _report(source, None, error=str(error))
    return _report(source, output, _lumivex.file_title(source) + suffix, seconds, result.shape[1], result.shape[0])
