#!/usr/bin/python3
"""A Python host of the 2D result reader of Nolt_tools (ctypes and numpy).

    from read_results import ResultSet
    results = ResultSet("examples/dam_break")
    results.blocks()            # [Block(nx, ny, dx, dy, origin_x, origin_y, translation_x, ...)]
    results.steps()             # [Step(index=1, time=0.0, iteration=0), ...]
    h, qx, qy = results.values(results.steps()[-1].index)

`values` gives the water depth and the two unit discharges of a stored step as float32 arrays
shaped like the block's grid: (ny, nx), row j - 1 holding the cells (1..nx, j), so that
h[j - 1, i - 1] is the depth of cell (i, j) and row 0 is the row of the grid's origin. Cells
without a stored value hold 0.

A request that the library cannot answer from the set's files (a truncated or missing value
file, a header that counts more than its files hold) raises ResultError with the library's
message; the process goes on.

The library is taken from the argument, else from the NOLT_TOOLS_LIBRARY environment
variable, else from the Release build beside this file (build/release/lib/libNolt_tools.so).
The reader keeps one result set open per process: each request opens its set again, so that
several ResultSet objects can be used in turn, and a set that a run is still writing is
followed step by step.

Run as a program, it prints the blocks and the stored steps of a result folder:

    python3 examples/read_results.py FOLDER [--library PATH]
"""

import argparse
import collections
import ctypes
import os
import sys

import numpy as np

Block = collections.namedtuple(
    "Block", "nx ny dx dy origin_x origin_y translation_x translation_y")
Step = collections.namedtuple("Step", "index time iteration")

_DEFAULT_LIBRARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build",
                                "release", "lib", "libNolt_tools.so")


class ResultError(RuntimeError):
    """A request the result reader stopped on; the message names the file and what it lacks."""


def _library_path(library):
    return library or os.environ.get("NOLT_TOOLS_LIBRARY") or _DEFAULT_LIBRARY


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

    def __init__(self, path, library=None):
        self._lib = _load(_library_path(library))
        self._path = os.fsencode(path)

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
        return h, qx, qy


def main(argv):
    parser = argparse.ArgumentParser(description="Lists the blocks and stored steps of a "
                                     "2D result folder.")
    parser.add_argument("folder")
    parser.add_argument("--library", help="path of libNolt_tools.so")
    arguments = parser.parse_args(argv)
    results = ResultSet(arguments.folder, arguments.library)
    try:
        for b, block in enumerate(results.blocks(), start=1):
            print("block %d: %d x %d cells of %g x %g m from (%g, %g)" %
                  (b, block.nx, block.ny, block.dx, block.dy, block.origin_x, block.origin_y))
        steps = results.steps()
        for step in steps:
            h, _, _ = results.values(step.index)
            print("step %3d  t = %8.2f s  iteration %7d  maximum depth %7.3f m" %
                  (step.index, step.time, step.iteration, float(h.max()) if h.size else 0.0))
    except ResultError as error:
        print("error: %s" % error, file=sys.stderr)
        return 1
    return 0 if steps else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
