#!/usr/bin/env python3
"""Builds the source that carries the files under resources/ as byte blobs.

Each file is found by its file name (without its folder), with or without its
extension, ignoring case; two files that would answer to the same name stop
the build.
"""
import argparse
import os
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--output", required=True, help="the source to write, - for standard output")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()

    seen = {}
    stems = {}
    for path in args.files:
        key = os.path.basename(path).lower()
        stem = os.path.splitext(key)[0]
        other = seen.get(key) or stems.get(stem) or seen.get(stem) or stems.get(key)
        if other:
            print(f"resource error: {path} and {other} have the same name", file=sys.stderr)
            return 1
        seen[key] = path
        stems[stem] = path

    lines = [
        "// Generated from resources/ by gen_resources.py; do not edit.",
        '#include "platform/os/resources_data.h"',
        "",
        "namespace platform {",
        "namespace {",
        "",
    ]
    entries = []
    for index, key in enumerate(sorted(seen)):
        with open(seen[key], "rb") as f:
            data = f.read()
        lines.append(f"// {os.path.basename(seen[key])}")
        lines.append(f"const uint8_t kData{index}[{max(len(data), 1)}] = {{")
        for start in range(0, max(len(data), 1), 16):
            chunk = data[start:start + 16] or b"\0"
            lines.append("    " + ", ".join(f"0x{b:02x}" for b in chunk) + ",")
        lines.append("};")
        name = os.path.basename(seen[key]).replace("\\", "\\\\").replace('"', '\\"')
        entries.append(f'    {{"{name}", kData{index}, {len(data)}}},')
    lines += ["", "}  // namespace", ""]
    if entries:
        lines.append(f"const ResourceEntry kResources[{len(entries)}] = {{")
        lines += entries
        lines.append("};")
    else:
        lines.append('const ResourceEntry kResources[1] = {{"", nullptr, 0}};')
    lines.append(f"const size_t kResourceCount = {len(entries)};")
    lines += ["", "}  // namespace platform", ""]
    if args.output == "-":
        sys.stdout.write("\n".join(lines))
    else:
        with open(args.output, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
