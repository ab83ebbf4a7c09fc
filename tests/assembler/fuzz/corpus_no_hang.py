#!/usr/bin/env python3
"""Runs the vxcasm program itself over every file of the source fuzz corpus.

The fuzz target charges the work of an input to a limit of its own, so it can not show how long
the program takes; this check runs the program. Each file is assembled in a scratch directory
under a timeout well above what it needs; the check fails when a run times out, ends by a signal
or draws a sanitizer report. Any exit status the assembler gives by itself is fine.

A macro that calls itself twice doubles its work per level, to 2^25 expansions at the default
depth limit; such sources are legal and that work is theirs, not a slow path. Every file is
therefore assembled with the limit lowered to DEPTH from the command line. A source that sets
`.MDEPTH` itself (the corpus has one that chains a thousand levels deep) still runs at its own.
Usage: corpus_no_hang.py VXCASM CORPUS_DIR [--timeout 20] [--depth 12]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

SANITIZER_MARKS = (b'ERROR: AddressSanitizer', b'ERROR: LeakSanitizer', b'runtime error:')


def run_one(vxcasm, path, depth, timeout, work):
    err_path = os.path.join(work, 'stderr')
    start = time.perf_counter()
    with open(err_path, 'wb') as err:
        try:
            p = subprocess.run([vxcasm, '-f', 'D%d' % depth, '-o', 'out.o', path], cwd=work,
                               stdout=subprocess.DEVNULL, stderr=err, timeout=timeout)
        except subprocess.TimeoutExpired:
            return 'timed out after %d s' % timeout
    elapsed = time.perf_counter() - start
    if p.returncode < 0:
        return 'ended by signal %d' % -p.returncode
    with open(err_path, 'rb') as err:
        for line in err:
            if any(mark in line for mark in SANITIZER_MARKS):
                return 'sanitizer report: ' + line.decode('latin-1').strip()
    return 'status %d, %.2f s' % (p.returncode, elapsed)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('vxcasm')
    ap.add_argument('corpus')
    ap.add_argument('--timeout', type=int, default=20)
    ap.add_argument('--depth', type=int, default=12)
    args = ap.parse_args()
    vxcasm = os.path.abspath(args.vxcasm)
    failed = 0
    for name in sorted(os.listdir(args.corpus)):
        path = os.path.abspath(os.path.join(args.corpus, name))
        if not os.path.isfile(path):
            continue
        work = tempfile.mkdtemp(prefix='corpus_no_hang')
        try:
            result = run_one(vxcasm, path, args.depth, args.timeout, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        ok = result.startswith('status ')
        failed += not ok
        print('%-28s %s%s' % (name, '' if ok else 'FAILED: ', result))
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
