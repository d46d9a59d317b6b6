"""Python access to the Nolt toolkit's 2D results, through libNolt_tools.so (ctypes, numpy).

    import nolt
    results = nolt.ResultSet("examples/dam_break")
    h, qx, qy = results.values(results.steps()[-1].index)
"""

from .results import Block, ResultError, ResultSet, Step, read_grid

__all__ = ["Block", "ResultError", "ResultSet", "Step", "read_grid"]
