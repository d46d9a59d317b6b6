"""A Python host of NoltDll through ctypes: calibrates a prepared study folder (an
"optimizer.param" whose one case is a basin model, "compare.txt" holding the basin's own run and
"reference_parameter.txt" the basin's own value of the calibrated parameter) as a calibration
script does: the optimiser table's index protocol, its own parameter buffer mapped into the
optimiser, the objective at the basin's own parameter and, at another one, the Nash-Sutcliffe
efficiency computed here from the result slice read in place; ctypes callbacks in both slots;
the activated internal variables; the test exports; a whole run of the basin folder.

    python3 noltdll_host.py LIBRARY FOLDER

Prints "done" and exits with 0 when every check holds.
"""

import ctypes
import math
import os
import sys

I32 = ctypes.c_int32
P_I32 = ctypes.POINTER(I32)
P_DBL = ctypes.POINTER(ctypes.c_double)
RUN_CALLBACK = ctypes.CFUNCTYPE(None, I32)
OUTPUTS_CALLBACK = ctypes.CFUNCTYPE(None, P_DBL)

failures = []


def check(ok, what):
    if not ok:
        print("FAILED:", what)
        failures.append(what)


def close_to(a, b, tolerance):
    return abs(a - b) <= tolerance + tolerance * abs(b)


def efficiency(r, s):
    kept = [(a, b) for a, b in zip(r, s) if a != 0.0]
    mean = sum(a for a, _ in kept) / len(kept)
    num = sum((a - b) ** 2 for a, b in kept)
    den = sum((a - mean) ** 2 for a, _ in kept)
    return 1.0 - num / den


def declare(library):
    signatures = {
        "init_optimizer_py": ([ctypes.c_char_p, ctypes.c_char_p, I32, I32, P_I32], I32),
        "evaluate_model_optimizer_py": ([P_I32, P_I32, P_DBL], ctypes.c_double),
        "associate_ptr_py": ([P_I32, P_I32, I32, P_I32, ctypes.c_void_p], I32),
        "get_cptr_py": ([P_I32, P_I32, I32, P_I32], ctypes.c_void_p),
        "associate_callback_fct": ([P_I32, P_I32, I32, P_I32, ctypes.c_void_p], I32),
        "get_nb_activated_iv_py": ([P_I32, P_I32, P_I32], I32),
        "get_all_activated_iv_py": ([P_I32, P_I32, P_I32, P_I32, P_I32, P_DBL, P_I32], I32),
        "compute_dist_hydro_model_py": ([ctypes.c_char_p, I32], I32),
        "changeval": ([P_I32, P_I32, P_I32], I32),
        "changevaldbl": ([P_I32, P_I32, P_DBL], ctypes.c_float),
        "create_noltarray": ([ctypes.POINTER(ctypes.POINTER(ctypes.c_float))], I32),
        "print_noltarray": ([I32], I32),
        "createobj": ([I32], I32),
        "printobj": ([I32], I32),
        "test_update_hydro": ([], None),
    }
    for name, (arguments, result) in signatures.items():
        f = getattr(library, name)
        f.argtypes = arguments
        f.restype = result


def main(library_path, folder):
    dll = ctypes.CDLL(library_path)
    declare(dll)
    with open(os.path.join(folder, "compare.txt")) as f:
        rows = int(f.readline().split()[0])
        reference = [float(f.readline().split()[1]) for _ in range(rows)]
    with open(os.path.join(folder, "reference_parameter.txt")) as f:
        own = float(f.read())

    directory = folder.encode() + b"   "
    name = b"optimizer.param"
    length = len(folder.encode())
    one, three = I32(1), I32(3)
    check(dll.init_optimizer_py(directory, name, length, len(name), None) == 1, "null gives 1")
    check(dll.init_optimizer_py(directory, name, length, len(name), ctypes.byref(three)) == -1,
          "3 on a count of 1")
    check(dll.init_optimizer_py(directory, name, length, len(name), None) == 2, "null gives 2")
    print("replacing 1", flush=True)
    check(dll.init_optimizer_py(directory, name, length, len(name), ctypes.byref(one)) == 1,
          "replacing 1")

    parameters = (ctypes.c_double * 1)(0.0)
    wrong = (ctypes.c_double * 2)(0.0, 0.0)
    best = ctypes.c_double(-1.0)
    n, two = I32(1), I32(2)
    check(dll.associate_ptr_py(one, one, 1, two, wrong) == -1, "a wrong parameter count")
    check(dll.associate_ptr_py(one, one, 1, n, parameters) == 0, "the parameter buffer")
    check(dll.associate_ptr_py(one, one, 2, None, ctypes.byref(best)) == 0, "the best value")

    calls = []
    on_run = RUN_CALLBACK(lambda argument: calls.append(argument))
    check(dll.associate_callback_fct(one, one, 1, None, ctypes.cast(on_run, ctypes.c_void_p)) == 0,
          "slot 1")

    x = (ctypes.c_double * 1)(own)
    check(close_to(dll.evaluate_model_optimizer_py(one, n, x), 1.0, 1e-12), "own parameter gives 1")
    check(parameters[0] == own, "the buffer holds the first vector")
    check(calls == [0], "slot 1 called once with 0")

    x[0] = 0.5 * own
    objective = dll.evaluate_model_optimizer_py(one, n, x)
    check(parameters[0] == x[0], "the buffer holds the second vector")
    shape = (I32 * 3)(0, 0, 1)
    address = dll.get_cptr_py(one, one, 3, shape)
    check(address is not None and shape[0] == rows, "the result slice")
    if address is not None and shape[0] == rows:
        slice_ = ctypes.cast(address, P_DBL)
        simulated = [sum(slice_[o * rows + t] for o in range(shape[1])) for t in range(rows)]
        expected = efficiency(reference, simulated)
        print("objective %.17g, host efficiency %.17g" % (objective, expected))
        check(close_to(objective, expected, 1e-12), "the efficiency of the slice read in place")
        check(objective < 1.0 - 1e-6, "another parameter is not the reference")

    def supply(outputs):
        for t in range(rows):
            outputs[rows + t] = reference[t]

    supply_reference = OUTPUTS_CALLBACK(supply)
    check(dll.associate_callback_fct(one, one, 2, None,
                                     ctypes.cast(supply_reference, ctypes.c_void_p)) == 0, "slot 2")
    check(close_to(dll.evaluate_model_optimizer_py(one, n, x), 1.0, 1e-12),
          "the outputs callback's reference gives 1")
    check(calls == [0, 0, 0], "slot 1 called once per evaluation")
    dll.test_update_hydro()
    check(len(calls) == 4, "test_update_hydro calls slot 1")

    count = I32(-1)
    check(dll.get_nb_activated_iv_py(one, one, ctypes.byref(count)) == 0 and count.value >= 1,
          "a variable count")
    if count.value >= 1:
        codes = (I32 * count.value)()
        values = (ctypes.c_double * (count.value * rows))()
        steps, more_steps, more = I32(rows), I32(rows + 1), I32(count.value + 1)
        check(dll.get_all_activated_iv_py(one, one, more_steps, count, codes, values, None) == -1,
              "a wrong step count")
        check(dll.get_all_activated_iv_py(one, one, steps, more, codes, values, None) == -1,
              "a wrong variable count")
        check(dll.get_all_activated_iv_py(one, one, steps, count, codes, values, None) == 0,
              "the variables")
        print("codes", list(codes))

    row, column, value, outside = I32(2), I32(3), I32(5), I32(11)
    check(dll.changeval(row, column, value) == 1, "changeval")
    check(dll.changeval(outside, column, value) == 1, "changeval outside")
    check(dll.changevaldbl(row, column, ctypes.byref(ctypes.c_double(2.5))) == 1.0, "changevaldbl")
    check(dll.createobj(7) == 1 and dll.createobj(8) == 2 and dll.printobj(2) == 1, "objects")
    cells = ctypes.POINTER(ctypes.c_float)()
    check(dll.create_noltarray(ctypes.byref(cells)) == 1 and bool(cells), "create_noltarray")
    if cells:
        cells[0] = 1.5
        cells[11] = 2.5
    check(dll.print_noltarray(1) == 1, "print_noltarray")

    basin = os.path.join(folder, "basin").encode()
    check(dll.compute_dist_hydro_model_py(basin, len(basin)) == 0, "the basin's run")
    if failures:
        return 1
    print("done")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
