#!/usr/bin/env python3
"""Checks vxcasm's expression values against the reference evaluator and, with --gas, against
GNU as for the subset both dialects share.

A table of written expressions and generated ones become ".equ eN, expression" lines; the
value column of each line in vxcasm's listing must equal the reference value. With --gas the
translated expressions become ".long" lines for powerpc-linux-gnu-as, whose bytes must equal the
same values. Prints "ok" and exits 0, or lists the differences and exits 1.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import expr_reference as ref  # noqa: E402

# The operator table row by row, precedence and association, radixes, character constants and
# escapes, and the values of the edge cases of the expression language.
TABLE = [
    "1+2", "+5", "5-7", "-5", "~5", "6&3", "6|3", "6^3", "6*7", "7/2", "-7/2", "7/-2",
    "0x80000000/-1", "8>>1", "-8>>1", "1<<4", "1>>32", "1<<-1", "1<<31", "0x80000000>>31",
    "2==2", "2!=2", "-1>=0", "-1>0", "-1<=0", "-1<0", "7%3", "-1%3", "!!0", "!!7", "3&&4",
    "3&&0", "0||0", "0||5", "2+3*4", "(2+3)*4", "8-2-1", "-2*3", "!!0+1", "1+2<<1", "6&3+1",
    "1|2^3&4", "1==1&&2==2", "1<2==1", "((((1))))", "0x7fffffff+1", "4294967295", "0x1e5",
    "0X1F", "0x", "0b101", "0B11", "0o17", "017", "'A", "'\\xff", "'\\101", "'\\n", "'\\t",
    "'\\f", "'\\r", "'\\'", "'\\\\", "'\\x041", "'A+1", "HA(0x12348000)", "HI(0x12348000)",
    "LO(0x12348000)", "HA(0x8000)", "HA(0x7fff)", "LO(-1)", "HI(-1)", "~0x80000000",
    "0xffffffff*0xffffffff", "-(-5)", "~~5", "!!!!3", "10/3*3", "100%7%3",
]


def run(argv, cwd):
    return subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def vxcasm_values(vxcasm, expressions, work):
    with open(os.path.join(work, 't.s'), 'w') as f:
        for i, e in enumerate(expressions):
            f.write(' .equ e%d, %s\n' % (i, e))
    r = run([vxcasm, '-lt.lst', 't.s'], work)
    if r.returncode != 0:
        sys.stdout.write('vxcasm failed (%d):\n%s' % (r.returncode, r.stderr))
        return None
    values = {}
    pattern = re.compile(r'^\S+\s+([0-9A-F]{8}) .*\.equ e(\d+),')
    for line in open(os.path.join(work, 't.lst'), encoding='latin-1'):
        m = pattern.match(line)
        if m:
            values[int(m.group(2))] = int(m.group(1), 16)
    return values


def gas_values(expressions, work):
    gas_compat = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'gas-compat')
    translated = subprocess.run([sys.executable, gas_compat], input='\n'.join(expressions) + '\n',
                                stdout=subprocess.PIPE, text=True, check=True).stdout.split('\n')
    chosen = [(i, t) for i, t in enumerate(translated[:len(expressions)]) if t]
    with open(os.path.join(work, 'g.s'), 'w') as f:
        for _, t in chosen:
            f.write(' .long %s\n' % t)
    for tool in ('powerpc-linux-gnu-as', 'powerpc-linux-gnu-objcopy'):
        if not shutil.which(tool):
            sys.stdout.write('missing tool: %s\n' % tool)
            return None
    r = run(['powerpc-linux-gnu-as', '-o', 'g.o', 'g.s'], work)
    if r.returncode != 0:
        sys.stdout.write('gas failed:\n%s' % r.stderr)
        return None
    run(['powerpc-linux-gnu-objcopy', '-O', 'binary', '-j', '.text', 'g.o', 'g.bin'], work)
    data = open(os.path.join(work, 'g.bin'), 'rb').read()
    return {i: int.from_bytes(data[4 * k:4 * k + 4], 'big') for k, (i, _) in enumerate(chosen)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bin', required=True, help="the build's bin/ directory")
    ap.add_argument('--count', type=int, default=200, help='generated expressions')
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--gas', action='store_true')
    args = ap.parse_args()
    expressions = TABLE + ref.generate(args.seed, args.count)
    expected = [ref.evaluate(e) for e in expressions]
    work = tempfile.mkdtemp(prefix='expr_check')
    failures = 0
    try:
        got = vxcasm_values(os.path.join(args.bin, 'vxcasm'), expressions, work)
        if got is None:
            return 1
        for i, e in enumerate(expressions):
            if got.get(i) != expected[i]:
                failures += 1
                sys.stdout.write('vxcasm %s: %s, reference %08X\n' % (
                    e, '%08X' % got[i] if i in got else 'none', expected[i]))
        if args.gas:
            gas = gas_values(expressions, work)
            if gas is None:
                return 1
            if len(gas) < 20:
                sys.stdout.write('only %d expressions in the shared subset\n' % len(gas))
                failures += 1
            for i, v in gas.items():
                if v != expected[i]:
                    failures += 1
                    sys.stdout.write('gas %s: %08X, reference %08X\n' % (expressions[i], v, expected[i]))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        return 1
    print('ok')
    return 0


if __name__ == '__main__':
    sys.exit(main())
