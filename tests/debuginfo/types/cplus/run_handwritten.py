#!/usr/bin/env python3
"""Type entries of vxcgen read back by outside tools, against expectations written by hand.

The expectation file NAME.expect sits beside NAME.ir (written by mkir) and the source it models.
The fixture is compiled by vxcgen, assembled by vxcasm and linked by powerpc-linux-gnu-ld with the
start stub start.S of the types folder; the object and the program must pass llvm-dwarfdump
--verify (but for the unit's sibling reference, which the writer points one past the unit), and
then the directives below are checked on readelf's dump of the program and on one gdb-multiarch
session.

Directives (one per line, "#" comments):
    vxcgen OPTION...        extra vxcgen options
    name TEXT               DW_AT_name of the compile unit
    language N              DW_AT_language
    entry PATH TAG          the entry PATH exists and has tag DW_TAG_TAG
    attr PATH ATTR VALUE    readelf's value of DW_AT_ATTR of PATH, blanks collapsed, is VALUE; a
                            VALUE ending in "..." is a prefix
    noattr PATH ATTR        PATH has no DW_AT_ATTR
    ref PATH ATTR TARGET    DW_AT_ATTR of PATH refers to the entry TARGET
    children PATH TAG...    the tags of PATH's children, in order
    loclists N              .debug_loc holds N location lists
    gdb COMMAND             a gdb command; the lines "| TEXT" that follow are its output (none:
                            it prints nothing)
PATH walks from the compile unit, its steps joined by "/": NAME is the one child whose DW_AT_name
(or linkage name) is NAME, TAG#K the K-th child of tag DW_TAG_TAG, ^ATTR the entry that DW_AT_ATTR
refers to; "unit" alone is the unit.
"""
import argparse
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'e2e'))
import run_e2e  # noqa: E402
from run_e2e import fail, quiet, run  # noqa: E402


class Expect:
    def __init__(self, path):
        self.options, self.name, self.language, self.loclists = [], None, None, None
        self.checks, self.gdb = [], []
        for number, raw in enumerate(open(path, encoding='latin-1'), 1):
            line = raw.rstrip('\n')
            if line.startswith('| ') or line == '|':
                if not self.gdb:
                    raise SystemExit('%s:%d: output before a gdb command' % (path, number))
                self.gdb[-1][1].append(line[2:])
                continue
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            key, _, rest = line.partition(' ')
            words = rest.split()
            if key == 'vxcgen':
                self.options += words
            elif key == 'name':
                self.name = rest
            elif key == 'language':
                self.language = int(rest, 0)
            elif key == 'loclists' and len(words) == 1:
                self.loclists = int(words[0])
            elif key == 'entry' and len(words) == 2 or key == 'noattr' and len(words) == 2 \
                    or key == 'ref' and len(words) == 3 or key == 'children' and words:
                self.checks.append((key, words))
            elif key == 'attr' and len(words) >= 3:
                self.checks.append((key, [words[0], words[1], ' '.join(words[2:])]))
            elif key == 'gdb' and words:
                self.gdb.append((rest, []))
            else:
                raise SystemExit('%s:%d: unknown or malformed directive: %s' % (path, number, line))


def entry_names(die):
    return (die.at('DW_AT_name'), die.at('DW_AT_MIPS_linkage_name'))


def walk(cu, index, path):
    """The entry PATH names, or a text saying why there is none."""
    die = cu
    if path == 'unit':
        return die
    for step in path.split('/'):
        if step.startswith('^'):
            target = index.get(die.ref('DW_AT_' + step[1:]))
            if target is None:
                return '%s: DW_AT_%s of <%#x> refers to no entry (%s)' % (path, step[1:], die.offset,
                                                                         die.at('DW_AT_' + step[1:]))
            die = target
            continue
        m = re.match(r'(\w+)#(\d+)$', step)
        if m:
            found = [c for c in die.children if c.tag == 'DW_TAG_' + m.group(1)]
            k = int(m.group(2))
            if len(found) < k:
                return '%s: <%#x> has %d children of tag DW_TAG_%s' % (path, die.offset, len(found), m.group(1))
            die = found[k - 1]
            continue
        found = [c for c in die.children if step in entry_names(c)]
        if len(found) != 1:
            return '%s: <%#x> has %d children named %s' % (path, die.offset, len(found), step)
        die = found[0]
    return die


def check_entries(e, info, unit):
    cu, index = run_e2e.unit_dies(info, unit)
    if cu is None:
        fail('no compile unit named %s' % unit)
        return
    lang = cu.number('DW_AT_language')
    if e.language is not None and lang != e.language:
        fail('DW_AT_language %s, expected %#x' % (lang, e.language))
    for key, words in e.checks:
        die = walk(cu, index, words[0])
        if isinstance(die, str):
            fail('%s %s: %s' % (key, ' '.join(words), die))
            continue
        if key == 'entry' and die.tag != 'DW_TAG_' + words[1]:
            fail('%s is %s, expected DW_TAG_%s' % (words[0], die.tag, words[1]))
        elif key == 'attr':
            got = die.at('DW_AT_' + words[1])
            got = ' '.join(got.split()) if got is not None else None
            want = words[2]
            ok = got is not None and (got.startswith(want[:-3]) if want.endswith('...') else got == want)
            if not ok:
                fail('%s DW_AT_%s: %r, expected %r' % (words[0], words[1], got, want))
        elif key == 'noattr' and die.at('DW_AT_' + words[1]) is not None:
            fail('%s has DW_AT_%s %s' % (words[0], words[1], die.at('DW_AT_' + words[1])))
        elif key == 'ref':
            # The attribute may be given with its DW_AT_ prefix or without it.
            if words[1].startswith('DW_AT_'):
                words[1] = words[1][len('DW_AT_'):]
            target = walk(cu, index, words[2])
            if isinstance(target, str):
                fail('ref %s: %s' % (' '.join(words), target))
            elif die.ref('DW_AT_' + words[1]) != target.offset:
                fail('%s DW_AT_%s: %s, expected <%#x> (%s)' % (words[0], words[1], die.at('DW_AT_' + words[1]),
                                                               target.offset, words[2]))
        elif key == 'children':
            tags = [c.tag for c in die.children]
            if tags != ['DW_TAG_' + t for t in words[1:]]:
                fail('children of %s: %s, expected %s' % (words[0], tags, words[1:]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', required=True)
    ap.add_argument('expect')
    a = ap.parse_args()
    expect = os.path.abspath(a.expect)
    src = os.path.dirname(expect)
    name = os.path.splitext(os.path.basename(expect))[0]
    e = Expect(expect)
    build = os.path.abspath(a.build)
    cwd = os.path.join(build, 'tests', 'debuginfo', 'types', name)
    shutil.rmtree(cwd, ignore_errors=True)
    os.makedirs(cwd)
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'start.S'), os.path.join(cwd, 'start.S'))
    steps = [([os.path.join(build, 'tests/support/irwrite/mkir'), os.path.join(src, name + '.ir'), '-o', 'unit.B'],
              'mkir'),
             ([os.path.join(build, 'bin/vxcgen')] + e.options + ['-s', 'unit.s', 'unit.B'], 'vxcgen'),
             ([os.path.join(build, 'bin/vxcasm'), '-o', 'vx.o', 'unit.s'], 'vxcasm'),
             (['powerpc-linux-gnu-as', '-o', 'start.o', 'start.S'], 'as start.S'),
             (['powerpc-linux-gnu-ld', '-o', 'prog', 'start.o', 'vx.o'], 'ld')]
    for argv, what in steps:
        if not quiet(argv, cwd, what):
            return run_e2e.report(name)
    for o in ('vx.o', 'prog'):
        run_e2e.check_verify(o, cwd)
    status, info, err = run(['powerpc-linux-gnu-readelf', '--debug-dump=info', 'prog'], cwd)
    if status != 0 or err:
        fail('readelf --debug-dump=info: status %d\n%s' % (status, err))
    check_entries(e, info, e.name)
    if e.loclists is not None:
        status, loc, err = run(['powerpc-linux-gnu-readelf', '--debug-dump=loc', 'prog'], cwd)
        if loc.count('<End of list>') != e.loclists:
            fail('expected %d location lists:\n%s%s' % (e.loclists, loc, err))
    if e.gdb:
        outputs, text = run_e2e.gdb_session('prog', [c for c, want in e.gdb], cwd)
        for (command, want), got in zip(e.gdb, outputs):
            if got is None or got.split('\n') != want and not (got == '' and not want):
                fail('gdb %s:\n%s\nexpected:\n%s' % (command, got, '\n'.join(want)))
    return run_e2e.report(name)


if __name__ == '__main__':
    sys.exit(main())
