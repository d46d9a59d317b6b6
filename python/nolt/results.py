"""The 2D result reader of Nolt_tools, through ctypes.

    from nolt import ResultSet
    results = ResultSet("examples/dam_break")
    results.blocks()            # [Block(nx, ny, dx, dy, origin_x, origin_y, translation_x, ...)]
    results.steps()             # [Step(index=1, time=0.0, iteration=0), ...]
    h, qx, qy = results.values(results.steps()[-1].index)

`values` gives the water depth and the two unit discharges of a stored step as float32 arrays
shaped like the block's grid: (ny, nx), row j - 1 holding the cells (1..nx, j), so that
h[j - 1, i - 1] is the depth of cell (i, j) and row 0 is the row of the grid's origin. The
library hands out 0 for every cell it has no stored value for, dry or out of the mesh; the
simulation's mask tells them apart: cells out of the mesh are NaN, dry cells 0. The mask is
the `mask` argument (a ".nap" file, or an array shaped (ny, nx) whose zero and negative cells
are out of the mesh), else the only ".nap" file of the result folder; without one, or for a
block of another size, no cell is NaN.

A request that the library cannot answer from the set's files (a truncated or missing value
file, a header that counts more than its files hold) raises ResultError with the library's
message; the process goes on.

A path that is neither a folder nor the base name of files beside it raises ResultError.

The library is taken from the argument, else from the Release build of the source tree the
package lies in or was installed from (build/release/lib/libNolt_tools.so), else from the
NOLT_TOOLS_LIBRARY environment variable, else from the loader's search path; when none loads,
OSError names every path tried. The reader keeps
one result set open per process: each request opens its set again, so that several ResultSet
objects can be used in turn, and a set that a run is still writing is followed step by step.
"""

import collections
import ctypes
import os

import numpy as np

Block = collections.namedtuple(
    "Block", "nx ny dx dy origin_x origin_y translation_x translation_y")
Step = collections.namedtuple("Step", "index time iteration")

_LIBRARY_NAME = "libNolt_tools.so"


class ResultError(RuntimeError):
    """A request the result reader stopped on; the message names the file and what it lacks."""


def _source_tree():
    """The source tree of this package: the one it lies in, else the one it was installed from
    (recorded by the installation in _source_tree.py)."""
    here = os.path.dirname(os.path.abspath(__file__))
    trees = [os.path.normpath(os.path.join(here, "..", ".."))]
    try:
        from ._source_tree import SOURCE_TREE
        trees.append(SOURCE_TREE)
    except ImportError:
        pass
    return trees


def _library_candidates():
    """The libraries to try, in order, each with where it comes from."""
    candidates = []
    for tree in _source_tree():
        path = os.path.join(tree, "build", "release", "lib", _LIBRARY_NAME)
        if os.path.exists(path):
            return [(path, "the source tree's build")]
        candidates.append((path, "the source tree's build"))
    variable = os.environ.get("NOLT_TOOLS_LIBRARY")
    if variable:
        candidates.append((variable, "NOLT_TOOLS_LIBRARY"))
    candidates.append((_LIBRARY_NAME, "the system's library paths"))
    return candidates


def _open_library(library):
    """The library given, else the first of _library_candidates() that loads; OSError naming
    every path tried when none does."""
    if library:
        return _load(library)
    tried = []
    for path, origin in _library_candidates():
        if path != _LIBRARY_NAME and not os.path.exists(path):
            tried.append("%s (%s: no such file)" % (path, origin))
            continue
        try:
            return _load(path)
        except OSError as error:
            tried.append("%s (%s: %s)" % (path, origin, error))
    if not os.environ.get("NOLT_TOOLS_LIBRARY"):
        tried.insert(len(tried) - 1, "NOLT_TOOLS_LIBRARY (not set)")
    raise OSError("nolt cannot find %s; it tried %s. Build it (scripts/build.sh) or set "
                  "NOLT_TOOLS_LIBRARY to its path" % (_LIBRARY_NAME, "; ".join(tried)))


def read_grid(path):
    """A grid of 32-bit reals ("TypeEnregistrement : 1") and its text header `path`.txt, as an
    array shaped (ny, nx)."""
    fields = {}
    with open(path + ".txt", encoding="utf-8", errors="replace") as header:
        for line in header:
            key, colon, value = line.partition(":")
            if colon and key.strip() not in fields:
                fields[key.strip()] = value.strip()
    try:
        nx, ny, kind = int(fields["NbX"]), int(fields["NbY"]), int(fields["TypeEnregistrement"])
    except (KeyError, ValueError):
        raise ResultError("%s.txt is no grid header (NbX, NbY, TypeEnregistrement)" % path)
    if kind != 1:
        raise ResultError("%s holds TypeEnregistrement %d, not a grid of 32-bit reals (1)" %
                          (path, kind))
    values = np.fromfile(path, dtype="<f4")
    if nx < 0 or ny < 0 or values.size != nx * ny:
        raise ResultError("%s holds %d values, its header %d x %d" % (path, values.size, nx, ny))
    return values.reshape((ny, nx)).astype(np.float32)


def _folder_mask(path):
    """The only ".nap" grid of a result folder, or None."""
    if not os.path.isdir(path):
        return None
    masks = [n for n in sorted(os.listdir(path))
             if n.endswith(".nap") and os.path.exists(os.path.join(path, n + ".txt"))]
    return read_grid(os.path.join(path, masks[0])) if len(masks) == 1 else None


def _names_a_set(path):
    """True for a folder, or for the base name of a set whose files lie beside it."""
    if os.path.isdir(path):
        return True
    parent, base = os.path.split(os.path.abspath(path))
    return os.path.isdir(parent) and any(n.startswith(base + ".") or n == base
                                         for n in os.listdir(parent))


def _load(path):
    lib = ctypes.CDLL(path)
    i32, f64 = ctypes.c_int32, ctypes.c_double
    p_i32, p_f64 = ctypes.POINTER(i32), ctypes.POINTER(f64)
    p_f32 = np.ctypeslib.ndpointer(np.float32, flags="C_CONTIGUOUS")
    signatures = {
        "r2D_init": (i32, [ctypes.c_char_p, i32]),
        "r2D_nbblocks": (i32, []),
        "r2D_header_block": (i32, [p_i32, p_i32] + [p_f64] * 6 + [i32]),
        "r2D_getsizes": (i32, [p_i32, p_i32, i32]),
        "r2D_getnbresults": (i32, []),
        "r2D_getresults": (i32, [i32, i32, i32, p_f32, p_f32, p_f32, i32]),
        "r2D_get_times_steps": (
            i32, [p_f32, np.ctypeslib.ndpointer(np.int32, flags="C_CONTIGUOUS"), i32]),
        "r2D_get_error": (i32, [ctypes.c_char_p, i32]),
    }
    for name, (result, arguments) in signatures.items():
        f = getattr(lib, name)
        f.restype = result
        f.argtypes = arguments
    return lib


class ResultSet:
    """The result set of a simulation folder (or a set's base name) read through Nolt_tools."""

    def __init__(self, path, library=None, mask=None):
        if not _names_a_set(os.fsdecode(path)):
            raise ResultError("%s: no such folder or result set" % os.fsdecode(path))
        self._lib = _open_library(library)
        self._path = os.fsencode(path)
        if isinstance(mask, (str, bytes, os.PathLike)):
            mask = read_grid(os.fsdecode(mask))
        elif mask is None:
            mask = _folder_mask(os.fsdecode(path))
        self._out_of_mesh = None if mask is None else ~(np.asarray(mask) > 0)

    def _call(self, name, *arguments):
        """The entry's result; ResultError with the library's message when it is negative."""
        status = getattr(self._lib, name)(*arguments)
        if status < 0:
            buffer = ctypes.create_string_buffer(1024)
            n = self._lib.r2D_get_error(buffer, len(buffer))
            message = buffer.raw[:min(n, len(buffer))].decode("utf-8", "replace")
            raise ResultError(message or "%s failed on %s" % (name, os.fsdecode(self._path)))
        return status

    def _open(self):
        self._call("r2D_init", self._path, len(self._path))

    def blocks(self):
        """The grid of every block."""
        self._open()
        blocks = []
        for b in range(1, self._call("r2D_nbblocks") + 1):
            nx, ny = ctypes.c_int32(), ctypes.c_int32()
            reals = [ctypes.c_double() for _ in range(6)]
            self._call("r2D_header_block", ctypes.byref(nx), ctypes.byref(ny),
                       *[ctypes.byref(r) for r in reals], b)
            blocks.append(Block(nx.value, ny.value, *[r.value for r in reals]))
        return blocks

    def steps(self):
        """The stored steps: index (from 1), simulated time (s) and iteration number."""
        self._open()
        n = self._call("r2D_getnbresults")
        times = np.zeros(n, np.float32)
        iterations = np.zeros(n, np.int32)
        if n > 0:
            self._call("r2D_get_times_steps", times, iterations, n)
        return [Step(k + 1, float(times[k]), int(iterations[k])) for k in range(n)]

    def values(self, step, block=1):
        """h, qx, qy of stored step `step` (from 1) of a block, each shaped (ny, nx)."""
        self._open()
        nx, ny = ctypes.c_int32(), ctypes.c_int32()
        self._call("r2D_getsizes", ctypes.byref(nx), ctypes.byref(ny), block)
        nx, ny = nx.value, ny.value
        if nx < 1 or ny < 1:
            raise ValueError("no block %d in %s" % (block, os.fsdecode(self._path)))
        if not 1 <= step <= self._call("r2D_getnbresults"):
            raise ValueError("no stored step %d in %s" % (step, os.fsdecode(self._path)))
        # x fastest: the memory of a C-ordered (ny, nx) array.
        h, qx, qy = (np.zeros((ny, nx), np.float32) for _ in range(3))
        self._call("r2D_getresults", step, nx, ny, h, qx, qy, block)
        if block == 1 and self._out_of_mesh is not None and self._out_of_mesh.shape == h.shape:
            for a in (h, qx, qy):
                a[self._out_of_mesh] = np.nan
        return h, qx, qy
