#!/usr/bin/env python3
"""Macro redefinitions and self-calling macros: does vxcasm's time grow linearly?

Three rows, each at 10,000, 100,000 and 1,000,000 repetitions, with the time of each step and
its ratio to the step before (linear growth gives about 10):
- redefine-and-call: ".macro m / nop / .mend / m", repeated; GNU as runs the same with a
  ".purgem m" after each call (it refuses a redefinition), as a reference.
- self-call: a macro that calls itself until the depth limit (1,000), started again until the
  number of expansions is reached.
- self-call with redefinitions: the same, each expansion defining and calling another macro
  anew first.
Then runaway sources, a macro that calls itself twice until the work bound stops the run with
message 777, one row per line the macro repeats (an instruction, a unique label, 29 data items),
without and with a listing: the CPU time (user and system) and the peak memory of the run.
The script exits 1 when a run ends with an unexpected status, never on a time.
Usage: macro_redefinition.py [--build build-opt] [--max 1000000] [--runaways all|NAME,...]
"""
import argparse
import os
import shutil
import sys
import tempfile

from symbol_table import measure


def redefine_and_call(n, vxcasm):
    lines = [' .sect .text' if vxcasm else ' .text']
    step = [' .macro m', ' nop', ' .mend' if vxcasm else ' .endm', ' m']
    if not vxcasm:
        step.append(' .purgem m')
    lines += step * n
    return '\n'.join(lines) + '\n'


def self_call(n, redefine):
    # The chain stops at the depth limit: one refused call (message 599) per chain.
    body = [' .macro leaf', ' nop', ' .mend', ' leaf'] if redefine else [' nop']
    lines = [' .sect .text', ' .mdepth 1000', ' .macro chain'] + body + [' chain', ' .mend']
    lines += [' chain'] * max(1, n // 1000)
    return '\n'.join(lines) + '\n'


# The lines a runaway macro repeats, by name.
RUNAWAY_LINES = {
    'instruction': ' nop',
    'unique-label': 'lab!: nop',
    'data-items': ' .long ' + ','.join(str(i) for i in range(1, 30)),
}


def runaway(line):
    return ' .sect .text\n .mdepth 1000\n .macro m\n%s\n m\n m\n .mend\n m\n' % line


# Prints one row; false when a run ended with another status than `expected` (a signal, say).
def row(title, counts, run, expected):
    print(title)
    previous = None
    ok = True
    for n in counts:
        status, elapsed, peak = run(n)
        ratio = '' if previous is None or previous <= 0 else '  x%.1f' % (elapsed / previous)
        print('  %9d  status %d  %7.2f s  peak %7d KiB%s' % (n, status, elapsed, peak, ratio))
        previous = elapsed
        ok &= status == expected
    return ok


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default='build-opt')
    ap.add_argument('--max', type=int, default=1000000)
    ap.add_argument('--runaways', default='all', help='names of RUNAWAY_LINES, comma-separated, or all')
    args = ap.parse_args()
    runaways = list(RUNAWAY_LINES) if args.runaways == 'all' else args.runaways.split(',')
    vxcasm = os.path.join(os.path.abspath(args.build), 'bin', 'vxcasm')
    counts = [args.max // 100, args.max // 10, args.max]
    work = tempfile.mkdtemp(prefix='bench_macros')

    def assemble(text, argv):
        open(os.path.join(work, 's.s'), 'w').write(text)
        status, elapsed, peak, _, _ = measure(argv + ['-o', 'o.o', 's.s'], work)
        return status, elapsed, peak

    ok = True
    try:
        ok &= row('redefine-and-call, vxcasm', counts, lambda n: assemble(redefine_and_call(n, True), [vxcasm]), 0)
        if shutil.which('powerpc-linux-gnu-as'):
            ok &= row('redefine-and-call, powerpc-linux-gnu-as (with .purgem)', counts,
                      lambda n: assemble(redefine_and_call(n, False), ['powerpc-linux-gnu-as']), 0)
        # Each chain ends in one refused call (message 599): status 1.
        ok &= row('self-call to the depth limit (expansions)', counts,
                  lambda n: assemble(self_call(n, False), [vxcasm]), 1)
        ok &= row('self-call with a redefinition in each expansion', counts,
                  lambda n: assemble(self_call(n, True), [vxcasm]), 1)
        print('runaway macros until message 777 (CPU time, peak)')
        for name in runaways:
            for listing in ([], ['-l']):
                open(os.path.join(work, 's.s'), 'w').write(runaway(RUNAWAY_LINES[name]))
                status, _, peak, cpu, err = measure([vxcasm] + listing + ['-o', 'o.o', 's.s'], work)
                stopped = status == 1 and 'A0777' in err
                print('  %-14s %-10s  status %d  %7.2f s CPU  peak %7d KiB%s' % (
                    name, 'listing' if listing else '', status, cpu, peak, '' if stopped else '  (no message 777)'))
                ok &= stopped
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == '__main__':
    main()
