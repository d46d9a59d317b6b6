"""A Python host of NoltHydrology through ctypes: names a simulation in a temporary folder with
bytes buffers longer than their texts (blank-padded, or followed by other bytes) and has the
default files written; checks where they lie and how they begin.

    python3 hydrology_host.py LIBRARY
"""

import ctypes
import os
import sys
import tempfile


def main(library_path):
    library = ctypes.CDLL(library_path)
    names = library.set_directory_filename
    names.argtypes = [ctypes.c_char_p] * 4 + [ctypes.c_int32] * 4
    names.restype = None
    library.write_default_parameters.argtypes = []
    library.write_default_parameters.restype = None
    with tempfile.TemporaryDirectory() as folder:
        text = folder.encode()
        # A blank-padded buffer counted whole, and a name followed by bytes it does not count.
        directory = ctypes.create_string_buffer(text + b" " * 40, len(text) + 40)
        generic = ctypes.create_string_buffer(b"caseQQQ", 7)
        names(directory.raw, generic.raw, b"", b"", len(text) + 40, 4, 0, 0)
        library.write_default_parameters()
        main_file = os.path.join(folder, "Main_model.param.default")
        basin_file = os.path.join(folder, "Characteristic_maps", "Drainage_basin.param.default")
        for path, first in ((main_file, b" Outlet Coordinates :\n"), (basin_file, b" Time :\n")):
            if not os.path.isfile(path):
                print("missing", path)
                return 1
            with open(path, "rb") as f:
                if not f.read().startswith(first):
                    print("unexpected start of", path)
                    return 1
            print("found", os.path.relpath(path, folder))
        stray = [n for n in os.listdir(folder) if n not in ("Main_model.param.default",
                                                             "Characteristic_maps")]
        if stray:
            print("unexpected files", stray)
            return 1
    print("done")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
