#!/usr/bin/python3
"""Prints the blocks and the stored steps of a 2D result folder, through the `nolt` package of
python/ (ctypes and numpy):

    python3 examples/read_results.py FOLDER [--library PATH]

It runs on the first interpreter that has numpy: this one, else the system's /usr/bin/python3
(which scripts/install-deps.sh provides with numpy); without one it says how to get numpy and
ends with status 2. Imported, it gives the package's names (ResultSet, ResultError, ...).
"""

import argparse
import os
import sys

_HERE = os.path.dirname(os.path.abspath(__file__))
_SYSTEM_PYTHON = "/usr/bin/python3"
_NO_NUMPY = ("numpy is missing for %s. Run scripts/install-deps.sh, which installs it for the\n"
             "system's /usr/bin/python3 and for the python3 of your PATH, or install it with\n"
             "`%s -m pip install numpy`." % (sys.executable, sys.executable))


def _find_numpy():
    """True when numpy imports here; else, run as a program, this script again on the
    system's interpreter when that one has numpy (it does not return)."""
    try:
        import numpy  # noqa: F401
        return True
    except ImportError:
        pass
    if __name__ != "__main__" or os.path.realpath(sys.executable) == os.path.realpath(
            _SYSTEM_PYTHON) or not os.access(_SYSTEM_PYTHON, os.X_OK):
        return False
    import subprocess
    if subprocess.call([_SYSTEM_PYTHON, "-c", "import numpy"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL) != 0:
        return False
    sys.stdout.flush()
    os.execv(_SYSTEM_PYTHON, [_SYSTEM_PYTHON, os.path.abspath(__file__)] + sys.argv[1:])
    return False


def main(argv):
    parser = argparse.ArgumentParser(description="Lists the blocks and stored steps of a "
                                     "2D result folder.")
    parser.add_argument("folder")
    parser.add_argument("--library", help="path of libNolt_tools.so")
    arguments = parser.parse_args(argv)
    if not _find_numpy():
        print(_NO_NUMPY, file=sys.stderr)
        return 2
    import numpy as np
    try:
        results = ResultSet(arguments.folder, arguments.library)
        for b, block in enumerate(results.blocks(), start=1):
            print("block %d: %d x %d cells of %g x %g m from (%g, %g)" %
                  (b, block.nx, block.ny, block.dx, block.dy, block.origin_x, block.origin_y))
        steps = results.steps()
        for step in steps:
            h, _, _ = results.values(step.index)
            deepest = float(np.nanmax(h)) if np.isfinite(h).any() else 0.0
            print("step %3d  t = %8.2f s  iteration %7d  maximum depth %7.3f m" %
                  (step.index, step.time, step.iteration, deepest))
    except ResultError as error:
        print("error: %s" % error, file=sys.stderr)
        return 1
    if not steps:
        print("error: %s: no stored step" % arguments.folder, file=sys.stderr)
        return 1
    return 0


# The package beside the examples, unless one is installed.
try:
    import nolt  # noqa: F401
except ImportError:
    sys.path.insert(0, os.path.join(_HERE, "..", "python"))
try:
    from nolt import Block, ResultError, ResultSet, Step, read_grid  # noqa: F401
except ImportError as error:
    if "numpy" not in str(error) or __name__ != "__main__":
        raise ImportError(_NO_NUMPY) if "numpy" in str(error) else error
    ResultSet = ResultError = None

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
