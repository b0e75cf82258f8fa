#!/usr/bin/env python3
"""Packs the files of one table into one fuzz input (the format unpack.h reads); the first file
named is the table the target opens.   pack.py OUT TABLE [COMPANION...]"""
import os
import struct
import sys

if len(sys.argv) < 3 or sys.argv[1] in ("-h", "--help"):
    print(__doc__)
    sys.exit(0 if len(sys.argv) > 1 else 1)
with open(sys.argv[1], "wb") as out:
    for path in sys.argv[2:]:
        name = os.path.basename(path).encode()
        data = open(path, "rb").read()
        out.write(bytes([len(name)]) + name + struct.pack("<I", len(data)) + data)
