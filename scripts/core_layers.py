#!/usr/bin/env python3
"""Lists every include by which a sub-area of Core reaches a higher one; exits 1 when there is one.

Core's sub-areas build in this order; a file includes only its own tier and the ones below it:
  0 base, log, math   containers, strings, names, the OS-service interfaces, the allocator and
                      stream interfaces; assertions, the log and errors; vectors, matrices, curves
  1 mem               the heap, the allocators, the region allocator and what is built on it
  2 mt                threads, events, semaphores, the thread pool
  3 io                files, archives, memory streams, decompression
  4 da                data trees, reflection, parsers and writers
  5 rc                resources, packages, the resource cache
  6 script            the Lua scripting layer
Usage: core_layers.py [repository root]
"""
import pathlib
import re
import sys

TIERS = {
    "base": 0, "log": 0, "math": 0,
    "mem": 1,
    "mt": 2,
    "io": 3,
    "da": 4,
    "rc": 5,
    "script": 6,
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"Core/([A-Za-z0-9_]+)/([^"]+)"')


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    core = root / "Core"
    found = []
    unknown = []
    for area_dir in sorted(p for p in core.iterdir() if p.is_dir()):
        area = area_dir.name
        if area not in TIERS:
            unknown.append(area)
            continue
        for path in sorted(area_dir.rglob("*")):
            if path.suffix not in (".h", ".hpp", ".cpp", ".c", ".inl"):
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if target not in TIERS:
                    unknown.append(f"{path.relative_to(root)}:{number}: Core/{target}")
                elif TIERS[target] > TIERS[area]:
                    found.append(f"{path.relative_to(root)}:{number}: {area} includes {target}: "
                                 f"Core/{target}/{m.group(2)}")
    for line in found:
        print(line)
    for name in unknown:
        print(f"not in the tier list: {name} (add it to {pathlib.Path(__file__).name})")
    if found or unknown:
        print(f"{len(found)} upward include(s)")
        return 1
    print("Core's sub-areas include nothing above their tier")
    return 0


if __name__ == "__main__":
    sys.exit(main())
