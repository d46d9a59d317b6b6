"""A Python host of NoltHydrology through ctypes that initialises a model folder: names the
simulation FOLDER/NAME with bytes buffers and has init_hydrological_model initialise it; given
NEXT, a parameter file of the folder, puts it in the place of "Main_model.param" and
initialises the model once more. Prints "done" when every initialisation ran to its end; an
entry that returns -1 (a stop of the library, its message printed) ends it with status 1.

    python3 hydrology_init_host.py LIBRARY FOLDER NAME [NEXT]
"""

import ctypes
import os
import sys


def main(arguments):
    if len(arguments) not in (3, 4):
        print("usage: hydrology_init_host.py LIBRARY FOLDER NAME [NEXT]", file=sys.stderr)
        return 2
    library = ctypes.CDLL(arguments[0])
    names = library.set_directory_filename
    names.argtypes = [ctypes.c_char_p] * 4 + [ctypes.c_int32] * 4
    names.restype = ctypes.c_int32
    init = library.init_hydrological_model
    init.argtypes = []
    init.restype = ctypes.c_int32
    folder = arguments[1].encode()
    name = arguments[2].encode()
    if names(folder, name, b"", b"", len(folder), len(name), 0, 0) != 0 or init() != 0:
        return 1
    if len(arguments) == 4:
        os.replace(os.path.join(arguments[1], arguments[3]),
                   os.path.join(arguments[1], "Main_model.param"))
        if init() != 0:
            return 1
    print("done")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
