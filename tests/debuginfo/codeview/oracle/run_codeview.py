#!/usr/bin/env python3
"""CodeView output of vxcgen (numbered switch 194) checked by cvcheck, for one IR fixture folder.

The fixture goes through mkir and vxcgen -tc194 under the object formats winnt and wince, and
under winnt with each source language (2, 3, 4 and 1 in the header): every run ends with status 0
and nothing on standard error, and cvcheck --labels passes on every output (the record groups
assemble, lengths, indices, padding and S_END nesting hold, and the routine and block labels
the records name are defined).
"""
import argparse
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, '..', '..', '..', '..')
sys.path.insert(0, os.path.join(ROOT, 'tests', 'debuginfo', 'e2e'))
import run_e2e as e2e  # noqa: E402

CVCHECK = os.path.join(ROOT, 'tests', 'support', 'cvcheck')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', required=True)
    ap.add_argument('folder')
    args = ap.parse_args()
    origin = os.path.abspath(args.folder)
    name = os.path.basename(os.path.dirname(origin)) + '_' + os.path.basename(origin)
    cwd = os.path.join(os.path.abspath(args.build), 'tests', 'debuginfo', 'codeview', 'work', name)
    shutil.rmtree(cwd, ignore_errors=True)
    os.makedirs(cwd)
    irs = sorted(f for f in os.listdir(origin) if f.endswith('.ir'))
    ir = e2e.expand(open(os.path.join(origin, irs[0]), encoding='latin-1').read())
    variants = [('winnt', None), ('wince', None)] + [('winnt', n) for n in (2, 3, 4, 1)]
    for oform, language in variants:
        stem = '%s_%s' % (oform, language or 'own')
        text = ir
        if language is not None:
            text = re.sub(r'^language \d+$', 'language %d' % language, text, flags=re.M)
            text = re.sub(r'^lang \d+$', 'lang %d' % language, text, flags=re.M)
        open(os.path.join(cwd, stem + '.ir'), 'w', encoding='latin-1').write(text)
        if not e2e.quiet([os.path.join(args.build, 'tests/support/irwrite/mkir'), stem + '.ir', '-o', stem + '.B'],
                         cwd, 'mkir ' + stem):
            continue
        status, out, err = e2e.run([os.path.join(args.build, 'bin/vxcgen'), '-tc194', '-Xoform=' + oform, '-s',
                                    stem + '.s', stem + '.B'], cwd)
        if status != 0 or out or err:
            e2e.fail('vxcgen -tc194 (%s): status %d\n%s%s' % (stem, status, out, err))
            continue
        status, out, err = e2e.run([sys.executable, CVCHECK, '--labels', stem + '.s'], cwd)
        if status != 0:
            e2e.fail('cvcheck %s:\n%s%s' % (stem, out, err))
    return e2e.report(name)


if __name__ == '__main__':
    sys.exit(main())
