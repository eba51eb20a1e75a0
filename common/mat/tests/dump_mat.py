"""Prints every variable of a MAT file as scipy reads it: one line per struct field or matrix."""
import sys

import scipy.io as sio


def shape(value):
    return "x".join(str(n) for n in value.shape)


def leaf(label, value):
    if value.dtype.kind == "U":
        print(label, "char", shape(value), "".join(value.flatten(order="F")))
    elif value.dtype.kind == "f":
        print(" ".join([label, "double", shape(value)] + ["%.17g" % x for x in value.flatten(order="F")]))
    else:
        print(label, "other", value.dtype)


def main(path):
    sys.stdout.reconfigure(encoding="utf-8")
    names = [name for name, _, _ in sio.whosmat(path)]
    print(" ".join(["variables"] + names))
    data = sio.loadmat(path, squeeze_me=False, chars_as_strings=False)
    for name in names:
        value = data[name]
        if value.dtype.names:
            print(" ".join([name, "struct", shape(value)] + list(value.dtype.names)))
            for i in range(value.shape[1]):
                for field in value.dtype.names:
                    leaf("%s[%d].%s" % (name, i, field), value[0, i][field])
        else:
            leaf(name, value)


if __name__ == "__main__":
    main(sys.argv[1])
