#!/usr/bin/env python3
"""Our share of one thread's samples in a `perf script -F comm,tid,ip,sym,dso` listing.

    share.py <thread id> <program file name> < listing

A sample is ours when its innermost frame lies in the program, or in the C library called from
the program (its first frame outside the C library is the program's). A frame perf shows as
"(inlined)" is counted with the function it was inlined into, which the next frame names. Prints
the thread's samples, ours and their share, the samples by object and ours by function.
"""
import collections
import re
import sys

FRAME = re.compile(r'\s*([0-9a-f]+)\s+(.*)\s+\((.*)\)\s*$')


def samples(lines, tid):
    frames, mine = [], False
    for line in lines:
        if line and not line[0].isspace():
            if mine and frames:
                yield frames
            fields = line.split()
            mine = len(fields) > 1 and fields[1].split('/')[-1] == tid
            frames = []
        elif mine:
            m = FRAME.match(line)
            if not m:
                continue
            if frames and frames[-1][1] == 'inlined':
                frames[-1] = (frames[-1][0], m.group(3))
            else:
                frames.append((m.group(2), m.group(3)))
    if mine and frames:
        yield frames


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tid, program = sys.argv[1], sys.argv[2]
    total, ours = 0, 0
    objects, functions = collections.Counter(), collections.Counter()
    for frames in samples(sys.stdin, tid):
        total += 1
        obj = frames[0][1].split('/')[-1]
        objects[obj] += 1
        own = obj == program
        if not own and obj.startswith('libc.so'):
            outside = [f for f in frames[1:] if not f[1].split('/')[-1].startswith('libc.so')]
            own = bool(outside) and outside[0][1].split('/')[-1] == program
        if own:
            ours += 1
            functions[re.sub(r'\+0x[0-9a-f]+$', '', frames[0][0])] += 1
    print(f'samples {total}, ours {ours} = {100.0 * ours / max(total, 1):.1f}%')
    for obj, n in objects.most_common(12):
        print(f'  {100.0 * n / total:5.1f}% {obj}')
    print('ours by function:')
    for fn, n in functions.most_common(40):
        print(f'  {100.0 * n / total:5.2f}% {fn}')


if __name__ == '__main__':
    main()
