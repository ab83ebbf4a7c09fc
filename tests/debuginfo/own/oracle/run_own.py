#!/usr/bin/env python3
"""The own debug format (vxcgen -tc195) on the debug IR fixtures, checked by owncheck.

For every fixture folder of tests/debuginfo/e2e and tests/debuginfo/types (and the fixtures of
this folder): the IR through mkir, then vxcgen -tc195 under each variant below must end with
status 0 and nothing on standard error, and owncheck must pass on its output. Variants: as the
fixture is; with ufr 1 (call records and the marker routine for C); with register tracking
(-Xg=1 -Xreg=1); and a C++ fixture again as Language 6, with the extended types on and, with
-tc75, off. Without the switch the output must be the DWARF 2 writer's (no "._" record). A
fixture's NAME.want beside its IR names texts that the output with given flags holds or lacks.
Usage: run_own.py --build BUILD
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..', '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'debuginfo', 'e2e'))
import run_e2e as e2e  # noqa: E402  (the fixtures' expansion)

OWNCHECK = os.path.join(ROOT, 'tests', 'support', 'owncheck', 'owncheck.py')
VARIANTS = [[], ['-Xufr=1'], ['-Xg=1', '-Xreg=1']]
JAVA_VARIANTS = [[], ['-tc75']]


def fixtures():
    for top in ('e2e', 'types'):
        base = os.path.join(ROOT, 'tests', 'debuginfo', top)
        for name in sorted(os.listdir(base)):
            folder = os.path.join(base, name)
            if not os.path.isdir(folder):
                continue
            irs = sorted(f for f in os.listdir(folder) if f.endswith('.ir'))
            if irs:
                yield top + '_' + name, os.path.join(folder, irs[0])
    for name in sorted(os.listdir(HERE)):
        if name.endswith('.ir'):
            yield 'own_' + name[:-3], os.path.join(HERE, name)


def run(cmd, cwd):
    p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p.returncode, p.stdout.decode('latin-1'), p.stderr.decode('latin-1')


def language(text, n):
    text = re.sub(r'(?m)^language \d+$', 'language %d' % n, text)
    return re.sub(r'(?m)^lang \d+$', 'lang %d' % n, text)


def label_of(name):
    return name + '_want'


def check_wants(label, text, want, vxcgen, mkir, work, faults):
    """The fixture's .want lines: each a run whose output must hold, or lack, a text (lines of
    the same flags and IR share one run)."""
    runs, outputs = 0, {}
    for k, line in enumerate(open(want, encoding='latin-1').read().split('\n')):
        if not line.strip() or line.startswith('#'):
            continue
        head, _, wanted = line.partition(' -- ')
        words = head.split()
        kind, flags, source = words[0], [], text
        i = 1
        while i < len(words):
            if words[i].startswith('ir:'):
                key = words[i][3:] + ' ' + words[i + 1]
                source = re.sub(r'(?m)^%s .*$' % re.escape(key), key + ' ' + words[i + 2], source)
                i += 3
            else:
                flags.append(words[i])
                i += 1
        wanted = wanted.replace('\\t', '\t').replace('\\n', '\n')
        got = outputs.get((tuple(flags), source))
        if got is None:
            cwd = os.path.join(work, '%s%d' % (label, k))
            os.makedirs(cwd)
            open(os.path.join(cwd, 'unit.ir'), 'w', encoding='latin-1').write(source)
            status, out, err = run([mkir, 'unit.ir', '-o', 'unit.B'], cwd)
            if status == 0:
                status, out, err = run([vxcgen, '-tc195'] + flags + ['-s', 'own.s', 'unit.B'], cwd)
            runs += 1
            if status != 0 or err:
                faults.append('%s: %s: status %d %s' % (label, line, status, err[:300]))
                continue
            got = outputs[(tuple(flags), source)] = open(os.path.join(cwd, 'own.s'), encoding='latin-1').read()
            status, out, err = run([sys.executable, OWNCHECK, 'own.s'], cwd)
            if status != 0:
                faults.append('%s: %s: owncheck\n%s' % (label, line, out))
        if (wanted in got) != (kind == 'want'):
            faults.append('%s: %s\n%s' % (label, line, got))
    return runs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', required=True)
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    vxcgen = os.path.join(build, 'bin', 'vxcgen')
    mkir = os.path.join(build, 'tests', 'support', 'irwrite', 'mkir')
    work = os.path.join(build, 'tests', 'debuginfo', 'own', 'work')
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    faults = []
    runs = 0
    for name, ir in fixtures():
        text = e2e.expand(open(ir, encoding='latin-1').read())
        builds = [(name, text, VARIANTS)]
        m = re.search(r'(?m)^language (\d+)$', text)
        if m and int(m.group(1)) in (4, 5):
            builds.append((name + '_java', language(text, 6), JAVA_VARIANTS))
        for label, source, variants in builds:
            cwd = os.path.join(work, label)
            os.makedirs(cwd)
            open(os.path.join(cwd, 'unit.ir'), 'w', encoding='latin-1').write(source)
            status, out, err = run([mkir, 'unit.ir', '-o', 'unit.B'], cwd)
            if status != 0:
                faults.append('%s: mkir: %s' % (label, err))
                continue
            status, out, err = run([vxcgen, '-s', 'dwarf2.s', 'unit.B'], cwd)
            if status == 0 and re.search(r'(?m)^\t\._[a-z]', open(os.path.join(cwd, 'dwarf2.s')).read()):
                faults.append('%s: "._" records without the switch' % label)
            for k, flags in enumerate(variants):
                out_s = 'own%d.s' % k
                status, out, err = run([vxcgen, '-tc195'] + flags + ['-s', out_s, 'unit.B'], cwd)
                runs += 1
                if status != 0 or err:
                    faults.append('%s %s: status %d, stderr %r' % (label, ' '.join(flags), status, err[:300]))
                    continue
                status, out, err = run([sys.executable, OWNCHECK, out_s], cwd)
                if status != 0:
                    faults.append('%s %s: owncheck\n%s' % (label, ' '.join(flags), out))
        want = ir[:-3] + '.want'
        if os.path.exists(want):
            runs += check_wants(label_of(name), text, want, vxcgen, mkir, work, faults)
    print('%d runs' % runs)
    for f in faults:
        print('FAIL', f)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
