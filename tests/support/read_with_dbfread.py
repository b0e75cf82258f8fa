#!/usr/bin/python3
"""Reads a dBase table with dbfread and prints it in the form read_with_tdbf prints: fields
(name, type letter, length, decimals), record count, then the records in file order, values
separated by tabs, \\N for null. Text is re-encoded as Windows-1252, so that both readers hand
out the stored bytes; control characters and backslashes are escaped.

usage: read_with_dbfread.py TABLE [ENCODING]   (ENCODING for tables whose header names none)"""
import datetime
import sys

import dbfread


def esc(text):
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == "\t":
            out.append("\\t")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif ord(ch) < 32:
            out.append("\\x%02X" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


def value(v):
    if v is None:
        return "\\N"
    if isinstance(v, bool):
        return "T" if v else "F"
    if isinstance(v, datetime.date):
        return v.isoformat()
    if isinstance(v, float):
        return repr(v).removesuffix(".0")
    if v == "":
        return "\\N"
    if isinstance(v, bytes):
        return esc(v.decode("cp1252", errors="surrogateescape"))
    return esc(str(v))


def main():
    encoding = sys.argv[2] if len(sys.argv) > 2 else None
    table = dbfread.DBF(sys.argv[1], encoding=encoding, char_decode_errors="strict")
    out = sys.stdout.buffer
    write = lambda line: out.write(line.encode("cp1252", errors="surrogateescape") + b"\n")
    write("records %d" % len(table))
    for f in table.fields:
        write("field %s %s %d %d" % (f.name, f.type, f.length, f.decimal_count))
    for record in table:
        # dbfread reads 8 bytes past a dBase IV memo; they are the block's padding.
        values = []
        for f in table.fields:
            v = record[f.name]
            if f.type == "M" and isinstance(v, str):
                v = v.rstrip(" ")
            values.append(value(v))
        write("record\t" + "\t".join(values))


try:
    main()
except Exception as e:  # the test shows what the reader said
    print("read_with_dbfread: %s: %s" % (type(e).__name__, e), file=sys.stderr)
    sys.exit(1)
