#!/usr/bin/env python3
"""Compares the output of two vxcgen binaries on the same inputs, for changes that must leave the
generated code alone (speed and memory work, refactoring).

Inputs: every IR fixture under tests/ and bench/ that mkir accepts, and with --seeds the
generated programs of randprog (their plain, debugging, software-floating and front-end forms). Each is
compiled at every setting of --settings by both binaries; the assembly, the messages and the exit
status must be the same. Prints one line per input with differences and a summary line; exits 1
when any differ.

    outsame.py OLD_BIN_DIR NEW_BIN_DIR [--mkir PATH] [--seeds 1-200] [--settings FILE] [-j 8]
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..', '..'))
RANDPROG = os.path.join(ROOT, 'tests', 'support', 'randprog', 'randprog.py')

# Spread over what the run tables, the allocator's fixtures and the optimizer's groups use.
SETTINGS = [
    '', '-Xreg=1', '-Xreg=2', '-Xreg=3', '-Xsched=1', '-Xsched=2', '-Xmopt=2', '-Xmopt=3',
    '-Xmopt=4', '-XO2', '-XO3', '-Xmopt=4 -Xfcm=2 -Xcih=1 -Xivrep=1', '-Xmopt=2 -Xfcm=2', '-g',
    '-Xreg=1 -tt17,0x40', '-Xreg=1 -td0x200', '-XO2 -tc46', '-Xmopt=3 -Xsched=1 -Xalias=3',
    '-Xreg=1 -tt14,0x800', '-XO2 -Xsched=2', '-Xsfpe=1', '-Xsfpe=1 -XO2', '-g -XO2',
]


def run(cmd, cwd):
    p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    return p.returncode, p.stdout, p.stderr


def compile_one(vxcgen, unit, options, work, tag):
    out = os.path.join(work, tag + '.s')
    if os.path.exists(out):
        os.unlink(out)
    status, stdout, stderr = run([vxcgen] + options.split() + ['-s', out, unit], work)
    text = open(out, 'rb').read() if os.path.exists(out) else None
    # The unit's own path is the same for both binaries; nothing else may differ.
    return status, stdout, stderr, text


def compare(job):
    name, fixture, old, new, mkir, settings = job
    with tempfile.TemporaryDirectory(prefix='outsame-') as work:
        unit = os.path.join(work, 'unit.B')
        status, _, _ = run([mkir, fixture, '-o', unit], work)
        if status != 0:
            return name, None
        diffs = []
        for options in settings:
            a = compile_one(os.path.join(old, 'vxcgen'), unit, options, work, 'old')
            b = compile_one(os.path.join(new, 'vxcgen'), unit, options, work, 'new')
            if a != b:
                diffs.append(options or 'default')
        return name, diffs


def fixtures():
    found = []
    for top in ('tests', 'bench'):
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for f in sorted(files):
                if f.endswith('.ir'):
                    path = os.path.join(dirpath, f)
                    found.append((os.path.relpath(path, ROOT), path))
    return sorted(found)


def seed_range(text):
    seeds = []
    for part in text.split(','):
        lo, _, hi = part.partition('-')
        seeds.extend(range(int(lo), int(hi or lo) + 1))
    return seeds


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('old')
    ap.add_argument('new')
    ap.add_argument('--mkir', default=None)
    ap.add_argument('--seeds', default='')
    ap.add_argument('--no-fixtures', action='store_true')
    ap.add_argument('--settings', default=None, help='file of settings, one a line')
    ap.add_argument('-j', type=int, default=os.cpu_count())
    args = ap.parse_args()
    old, new = os.path.abspath(args.old), os.path.abspath(args.new)
    mkir = args.mkir or os.path.join(new, '..', 'tests', 'support', 'irwrite', 'mkir')
    settings = SETTINGS
    if args.settings:
        settings = [l.strip() for l in open(args.settings) if l.strip() and not l.startswith('#')]
        settings = ['' if s == 'default' else s for s in settings]
    jobs = [] if args.no_fixtures else [(n, p, old, new, mkir, settings) for n, p in fixtures()]
    keep = tempfile.mkdtemp(prefix='outsame-seeds-')
    for seed in seed_range(args.seeds) if args.seeds else []:
        d = os.path.join(keep, str(seed))
        subprocess.run([sys.executable, RANDPROG, 'gen', str(seed), '-o', d], check=True,
                       stdout=subprocess.DEVNULL)
        for form in ('prog.ir', 'prog_g.ir', 'prog_sf.ir', 'prog_fe.ir'):
            jobs.append(('seed %d %s' % (seed, form), os.path.join(d, form), old, new, mkir, settings))
    files = compiled = differing = 0
    with concurrent.futures.ThreadPoolExecutor(args.j) as pool:
        for name, diffs in pool.map(compare, jobs):
            if diffs is None:
                continue
            files += 1
            compiled += len(settings)
            if diffs:
                differing += 1
                print('%s: differs at %s' % (name, ', '.join(diffs)), flush=True)
    print('outsame: %d IR files, %d compiles compared, %d files with differences' %
          (files, compiled, differing))
    subprocess.run(['rm', '-rf', keep])
    return 1 if differing else 0


if __name__ == '__main__':
    sys.exit(main())
