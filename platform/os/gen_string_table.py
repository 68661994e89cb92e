#!/usr/bin/env python3
"""Builds the program's string table source from tab-separated text files.

Each file is UTF-8 with a header line. When the header's first column is
"status", a row's identifier is 5000 + the status; when it is "id", the
identifier is the number given. The second column is the text, stored in the
program's character set (Windows-1252). A malformed line, a text that the
character set cannot hold, or an identifier given twice stops the build.
"""
import argparse
import os
import sys

STATUS_BASE = 5000


class TableError(Exception):
    pass


def read_table(path, entries, origin):
    name = os.path.basename(path)
    try:
        with open(path, encoding="utf-8-sig", newline=None) as f:
            lines = f.read().split("\n")
    except UnicodeDecodeError as e:
        raise TableError(f"{path}: not UTF-8 text ({e})")
    if not lines or not lines[0].strip():
        raise TableError(f"{path}:1: missing header line (\"status<TAB>text\" or \"id<TAB>text\")")
    header = lines[0].split("\t")
    kind = header[0].strip().lower()
    if len(header) != 2 or kind not in ("status", "id"):
        raise TableError(f"{path}:1: header must be \"status<TAB>text\" or \"id<TAB>text\"")
    base = STATUS_BASE if kind == "status" else 0
    for number, line in enumerate(lines[1:], start=2):
        if line == "":
            continue
        columns = line.split("\t")
        if len(columns) != 2:
            raise TableError(f"{path}:{number}: expected 2 tab-separated columns, found {len(columns)}")
        try:
            value = int(columns[0].strip(), 10)
        except ValueError:
            raise TableError(f"{path}:{number}: \"{columns[0]}\" is not a whole number")
        ident = base + value
        if not -2**31 <= ident < 2**31:
            raise TableError(f"{path}:{number}: identifier {ident} out of range")
        try:
            text = columns[1].encode("cp1252")
        except UnicodeEncodeError as e:
            raise TableError(f"{path}:{number}: text has a character outside Windows-1252 ({e.object[e.start:e.end]!r})")
        if b"\0" in text:
            raise TableError(f"{path}:{number}: text holds a NUL character")
        if ident in entries:
            raise TableError(f"{path}:{number}: identifier {ident} given twice (first in {origin[ident]})")
        entries[ident] = text
        origin[ident] = f"{name}:{number}"


def c_string(data):
    out = []
    for b in data:
        c = chr(b)
        if 0x20 <= b < 0x7F and c not in "\\\"?":
            out.append(c)
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", required=True, help="the source to write, - for standard output")
    parser.add_argument("tables", nargs="*")
    args = parser.parse_args()
    entries, origin = {}, {}
    try:
        for path in sorted(args.tables):
            read_table(path, entries, origin)
    except TableError as e:
        print(f"string table error: {e}", file=sys.stderr)
        return 1

    lines = [
        "// Generated from platform/os/strings/*.tsv by gen_string_table.py; do not edit.",
        '#include "platform/os/string_table_data.h"',
        "",
        "namespace platform {",
        "",
    ]
    ids = sorted(entries)
    if ids:
        lines.append(f"const StringTableEntry kStringTable[{len(ids)}] = {{")
        for ident in ids:
            lines.append(f"    {{{ident}, {c_string(entries[ident])}, {len(entries[ident])}}},")
        lines.append("};")
    else:
        lines.append('const StringTableEntry kStringTable[1] = {{0, "", 0}};')
    lines.append(f"const size_t kStringTableSize = {len(ids)};")
    lines += ["", "}  // namespace platform", ""]
    text = "\n".join(lines)
    if args.output == "-":
        sys.stdout.write(text)
    else:
        with open(args.output, "w", encoding="ascii") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
