#!/usr/bin/env python3
"""Compares the line rows of vxcasm -g with those of GNU as -g on the same sources.

Each fixture is assembled by vxcasm -g and, translated line by line into GNU as syntax (the line
numbers stay, include files are translated too), by powerpc-linux-gnu-as -g. The rows that
powerpc-linux-gnu-readelf --debug-dump=decodedline prints for both objects must be equal:
file base name, line, address and end of sequence, in order. A missing tool is a failure.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'support'))
import gas_source  # noqa: E402

TOOLS = ('powerpc-linux-gnu-as', 'powerpc-linux-gnu-readelf')

# name -> {file name: text}; the main source is "t.s".
FIXTURES = {
    'one code section': {
        't.s': '# one section\nstart:  addi 3,3,1\n        addi 3,3,2\n\nloop:   addi 4,4,1\n'
               '        bl loop\n        blr\n        .sect .data\nwd:     .long 5\n'
               '        .sect .text\n        addi 5,5,5\n',
    },
    'two code sections': {
        't.s': '        addi 3,3,1\n        .sect .init\n        addi 4,4,1\n        addi 4,4,2\n'
               '        .sect .text\n        addi 3,3,2\n        .sect .fini\n        blr\n',
    },
    'two include files': {
        't.s': '        addi 3,3,1\n        .include "a.inc"\n        addi 3,3,2\n'
               '        .include "b.inc"\n        .include "a.inc"\n        addi 3,3,3\n',
        'a.inc': '# first\n        addi 6,6,1\n        addi 6,6,2\n',
        'b.inc': '\n\n\n        addi 7,7,1\n',
    },
    'a jump of 300 lines': {
        't.s': '        addi 3,3,1\n' + '\n' * 299 + '        addi 3,3,2\n        addi 3,3,3\n',
    },
    'lines 10, 11, 12': {
        't.s': '\n' * 9 + '        addi 3,3,1\n        addi 3,3,2\n        addi 3,3,3\n',
    },
    'a gap of 70000 bytes': {
        't.s': '        addi 3,3,1\n        .space 70000\n        addi 3,3,2\n        addi 3,3,3\n',
    },
    'lines going back and forth': {
        't.s': '        addi 3,3,1\n        .include "c.inc"\n        addi 3,3,2\n' + '\n' * 150 +
               '        addi 3,3,3\n        .include "c.inc"\n        b $\n',
        'c.inc': '\n' * 40 + '        addi 8,8,1\n' + '\n' * 60 + '        addi 8,8,2\n',
    },
}

ROW = re.compile(r'^(\S+)\s+(\d+|-)\s+(0x[0-9a-f]+|\d+)\b')


def translate(text):
    """One output line per input line, so that GNU as sees the same line numbers."""
    t = gas_source.Translator()
    out = []
    for raw in text.split('\n'):
        line = gas_source.strip_comment(raw).rstrip()
        m = re.match(r'\s*\.include\s+(".*")\s*$', line, re.I)
        if m:
            out.append('\t.include ' + m.group(1))
            continue
        if not line.strip():
            out.append('')
            continue
        m = re.match(r'\s*(?:(' + gas_source.NAME + r')\s*:)?\s*(' + gas_source.NAME + r')?\s*(.*)$', line)
        statements = t.statement(m.group(1), m.group(2), m.group(3))
        out.append(' ; '.join(s.strip() for s in statements))
    return '\n'.join(out)


def rows(readelf, obj):
    r = subprocess.run([readelf, '--debug-dump=decodedline', '-W', obj], capture_output=True, text=True)
    if r.returncode != 0 or r.stderr.strip():
        raise RuntimeError('readelf on %s: %s' % (obj, r.stderr))
    found = []
    for line in r.stdout.split('\n'):
        m = ROW.match(line)
        if not m or line.startswith('File name'):
            continue
        found.append((os.path.basename(m.group(1)), m.group(2), int(m.group(3), 0)))
    return found


def run_fixture(name, files, vxcasm, work):
    ours = os.path.join(work, 'ours')
    theirs = os.path.join(work, 'gas')
    for d in (ours, theirs):
        os.makedirs(d)
    for fname, text in files.items():
        with open(os.path.join(ours, fname), 'w') as f:
            f.write(text)
        with open(os.path.join(theirs, fname), 'w') as f:
            f.write(translate(text))
    r = subprocess.run([vxcasm, '-g', 't.s'], cwd=ours, capture_output=True, text=True)
    if r.returncode != 0:
        return 'vxcasm failed: ' + r.stderr
    r = subprocess.run(['powerpc-linux-gnu-as', '-g', '-many', '-mregnames', '-o', 't.o', 't.s'],
                       cwd=theirs, capture_output=True, text=True)
    if r.returncode != 0:
        return 'GNU as failed: ' + r.stderr
    a = rows('powerpc-linux-gnu-readelf', os.path.join(ours, 't.obj'))
    b = rows('powerpc-linux-gnu-readelf', os.path.join(theirs, 't.o'))
    if not a:
        return 'no rows from vxcasm'
    if a != b:
        return 'rows differ\n vxcasm: %s\n GNU as: %s' % (a, b)
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', required=True)
    args = ap.parse_args()
    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        print('missing tools: ' + ', '.join(missing))
        return 1
    vxcasm = os.path.join(os.path.abspath(args.build), 'bin', 'vxcasm')
    failures = 0
    for name, files in FIXTURES.items():
        with tempfile.TemporaryDirectory() as work:
            problem = run_fixture(name, files, vxcasm, work)
        if problem:
            failures += 1
            print('FAIL %s: %s' % (name, problem))
        else:
            print('ok   %s' % name)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
