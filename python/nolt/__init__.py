"""Python access to the Nolt toolkit's 2D results, through libNolt_tools.so (ctypes, numpy).

    import nolt
    results = nolt.ResultSet("examples/dam_break")
    h, qx, qy = results.values(results.steps()[-1].index)
"""

import sys as _sys

try:
    import numpy as _numpy  # noqa: F401  (the arrays of every read)
except ImportError:
    raise ImportError(
        "nolt needs numpy, which " + (_sys.executable or "this Python") + " cannot import: "
        "install it with \"" + (_sys.executable or "python3") + " -m pip install numpy\" "
        "(for the system's /usr/bin/python3: \"apt-get install python3-numpy\")"
    ) from None

from .results import Block, ResultError, ResultSet, Step, read_grid

__all__ = ["Block", "ResultError", "ResultSet", "Step", "read_grid"]
