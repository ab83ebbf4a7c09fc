#!/usr/bin/env python3
"""Runs the vxcasm program itself over every file of the source fuzz corpus.

The fuzz target charges the work of an input to a limit of its own, so it can not show how long
the program takes; this check runs the program. Each file is assembled in a scratch directory
under a timeout well above what it needs; the check fails when a run times out, ends by a signal
or draws a sanitizer report. Any exit status the assembler gives by itself is fine.

Every file runs at the default settings: a macro that calls itself twice would double its work
per level, to 2^25 expansions at the default depth limit, but the assembler's bound on the work
of all expansions stops such a source within seconds (fatal message 777). The timeout leaves
room for the sanitizer build, where reaching the bound takes a minute or more.
Usage: corpus_no_hang.py VXCASM CORPUS_DIR [--timeout 60]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

SANITIZER_MARKS = (b'ERROR: AddressSanitizer', b'ERROR: LeakSanitizer', b'runtime error:')


def run_one(vxcasm, path, timeout, work):
    err_path = os.path.join(work, 'stderr')
    start = time.perf_counter()
    with open(err_path, 'wb') as err:
        try:
            p = subprocess.run([vxcasm, '-o', 'out.o', path], cwd=work,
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
    ap.add_argument('--timeout', type=int, default=60)
    args = ap.parse_args()
    vxcasm = os.path.abspath(args.vxcasm)
    failed = 0
    for name in sorted(os.listdir(args.corpus)):
        path = os.path.abspath(os.path.join(args.corpus, name))
        if not os.path.isfile(path):
            continue
        work = tempfile.mkdtemp(prefix='corpus_no_hang')
        try:
            result = run_one(vxcasm, path, args.timeout, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        ok = result.startswith('status ')
        failed += not ok
        print('%-28s %s%s' % (name, '' if ok else 'FAILED: ', result))
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
