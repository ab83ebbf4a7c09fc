#!/usr/bin/env python3
"""Re-solves the data flow of global detection from its dumps and reports every difference.

Usage: dataflow_check.py VXCGEN IRFILE [controls...]
       dataflow_check.py --fixtures BUILD SRC   (every fixture of the allocator's folders and run
                                                 tables at -Xreg=1, -Xmopt=2, -Xflow=1 and -Xreg=1
                                                 -Xmopt=3, where compares move)

Runs VXCGEN on IRFILE with the given controls plus -tt13,0x80 (the global list, block lists and
data-flow dumps), -tr13 (the blocks after detection: entry and RETURN flags, bindings) and
-tt14,0x2000 (the TN list: the first regular TN and the register of every dedicated TN). For
every round of the data flow it takes the block lists, the initial exposed definitions and the
exposed and all uses as printed, solves plain liveness, reaching definitions (never killed, seeded
by the bindings and, in entry blocks, by every dedicated global) and availability itself, and
compares its sets and pass counts with the printed ones. Prints one line per difference and
"dataflow_check: N units, M rounds, no difference" when all agree; exits 1 on any difference.

It knows the rules, not the code: the stack pointer is the dedicated TN bound to "sp", and the
dedicated globals that stay live out of a RETURN block are those bound to sp, the return-address
register l8 and the small-data bases r13 and rtoc.
"""
import re
import subprocess
import sys

SPECIAL_REGS = {'sp', 'l8', 'r13', 'rtoc'}


def bits_of(words, nbits):
    out = set()
    for i, w in enumerate(words):
        for b in range(32):
            if w & (0x80000000 >> b) and i * 32 + b < nbits:
                out.add(i * 32 + b)
    return out


def parse_vector(lines, i):
    """lines[i] is a title line ending in '(N bits in bitvector)'; the words follow."""
    m = re.search(r'\((-?\d+) bits in bitvector\)$', lines[i])
    nbits = int(m.group(1))
    words = [int(w.split(':')[1], 16) for w in lines[i + 1].split()]
    return bits_of(words, nbits), i + 2


def parse_lists(lines, i):
    """Rows '  n:  a b c' until an empty line or a header."""
    rows = {}
    while i < len(lines) and re.match(r'^\s*\d+:\s', lines[i]):
        n, rest = lines[i].split(':', 1)
        rows[int(n)] = [int(v) for v in rest.split()]
        i += 1
    return rows, i


class Unit:
    def __init__(self):
        self.rounds = []
        self.lists_printed = 0  # dead-code elimination prints the block lists again at each redo
        self.preds = {}
        self.succs = {}
        self.dfs_entries = []
        self.dfs_exits = []
        self.globals = {}  # global -> TN
        self.avail_in = {}
        self.avail_out = {}


def parse_detection(text):
    """The detection output of one unit: its block lists and one round per data-flow run."""
    lines = text.split('\n')
    unit = Unit()
    rnd = None
    section = None
    i = 0
    while i < len(lines):
        line = lines[i]
        m = re.match(r'^  global\s+(\d+):\s+TN(\d+)', line)
        if m:
            if section != 'globals':
                unit.globals = {}
                section = 'globals'
            unit.globals[int(m.group(1))] = int(m.group(2))
            i += 1
            continue
        if line == 'Predecessor Blocks:':
            unit.lists_printed += 1
            unit.preds, i = parse_lists(lines, i + 1)
            section = 'lists'
            continue
        if line == 'Successor Blocks:':
            unit.succs, i = parse_lists(lines, i + 1)
            continue
        if line == 'Depth-First-Search Entries:':
            unit.dfs_entries = [int(v) for v in lines[i + 1].split()]
            i += 2
            continue
        if line == 'Depth-First-Search Exits:':
            unit.dfs_exits = [int(v) for v in lines[i + 1].split()]
            i += 2
            continue
        if 'Initial EDEF bitvectors' in line:
            rnd = {'globals': dict(unit.globals), 'sets': {}, 'lists': unit.lists_printed}
            unit.rounds.append(rnd)
            section = 'initial'
            i += 1
            continue
        m = re.match(r'^(LIVENESS|REACHING) calculation: (\d+) iterations', line)
        if m and rnd is not None:
            rnd[m.group(1)] = int(m.group(2))
            i += 1
            continue
        for key, title in (('sets', 'EDEF/EUSE and USE bitvectors'), ('avail', 'Available bitvectors'),
                           ('colors', 'Global Colors bitvectors')):
            if title in line:
                section = key
        m = re.match(r'^(Exposed DEF|Exposed USE|All USE|Live In|Live Out|Reach In|Reach Out|Live Reach In|'
                     r'Live Reach Out|Avail In|Avail Out) +\[(\d+)\] \(', line)
        if m and rnd is not None:
            name, n = m.group(1), int(m.group(2))
            vec, i = parse_vector(lines, i)
            if section == 'initial' and name == 'Exposed DEF':
                rnd['sets'].setdefault('EDEF0', {})[n] = vec
            elif section == 'avail':
                (unit.avail_in if name == 'Avail In' else unit.avail_out)[n] = vec
                unit.avail_round = len(unit.rounds) - 1
            else:
                rnd['sets'].setdefault(name, {})[n] = vec
            continue
        i += 1
    return unit


def parse_blocks(text):
    """The -tr13 dumps: per unit, per block: flags and bindings (TN, in, out)."""
    units = []
    cur = None
    block = None
    for line in text.split('\n'):
        if line.startswith('-tr13 dump'):
            cur = {}
            units.append(cur)
            continue
        if cur is None:
            continue
        m = re.match(r'^BB:(\d+)\s*/\d+\s+\(nest_lev\s+-?\d+\)\s+0x([0-9a-fA-F]+)', line)
        if m:
            block = {'flags': int(m.group(2), 16), 'grb': []}
            cur[int(m.group(1))] = block
            continue
        m = re.match(r'^TN(\d+) is live on (entry and exit|entry|exit) in', line)
        if m and block is not None:
            kind = m.group(2)
            block['grb'].append((int(m.group(1)), 'entry' in kind, 'exit' in kind))
    return units


def parse_tns(text):
    """Per unit: the first regular TN and the register of each PARM TN below it."""
    units = []
    cur = None
    for line in text.split('\n'):
        m = re.match(r'^TNs on input to GRA \(TN(\d+) is first regular TN\)', line)
        if m:
            cur = {'first': int(m.group(1)), 'regs': {}}
            units.append(cur)
            continue
        m = re.match(r'^TN(\d+):<<([^>]+)>>:.*\bPARM\b', line)
        if m and cur is not None:
            cur['regs'][int(m.group(1))] = m.group(2)
    return units


def check_unit(u, blocks, tns, report, where):
    # Rounds before the last printing of the block lists ran on a graph that a redo has changed
    # since (blocks compressed away and numbered again): only the rounds on the final graph can be
    # matched with the block dump.
    final = [rnd for rnd in u.rounds if rnd.get('lists', 0) == u.lists_printed]
    nblocks = 0
    for rnd in final:
        for vecs in rnd['sets'].values():
            nblocks = max([nblocks] + list(vecs))
    missing = [n for n in range(1, nblocks + 1) if n not in blocks]
    if missing:
        # Blocks made after the data flow (a routine call split one) take their numbers from the
        # dump's order; the entry and RETURN flags can no longer be matched.
        report('%s: blocks %s of the data flow are not in the block dump' % (where, missing))
        return
    first = tns['first']
    for r_index, rnd in enumerate(u.rounds):
        if rnd.get('lists', 0) != u.lists_printed:
            continue
        tag = '%s round %d' % (where, r_index + 1)
        # The forward problems visit the order from the entries, then every block it misses (an
        # entry that its own loop branches back to starts no order) in number order.
        forward = [n for n in u.dfs_entries if 1 <= n <= nblocks]
        forward += [n for n in range(1, nblocks + 1) if n not in forward]
        gl = rnd['globals']
        tn_global = {tn: g for g, tn in gl.items()}
        sets = rnd['sets']
        nums = range(1, nblocks + 1)
        entry = {n for n in nums if blocks[n]['flags'] & 1}
        returns = {n for n in nums if blocks[n]['flags'] & 2}
        nopred = {n for n in nums if n not in entry and not u.preds.get(n)}
        edef0 = sets.get('EDEF0', {})
        euse = sets.get('Exposed USE', {})
        for n in nopred:
            for name, s in (('initial EDEF', edef0), ('EUSE', euse), ('USE', sets.get('All USE', {}))):
                if s.get(n):
                    report('%s: BB:%d has no predecessor but %s %s' % (tag, n, name, sorted(s[n])))
        dedicated = {g for g, tn in gl.items() if tn < first}
        sp = {g for g in dedicated if tns['regs'].get(gl[g]) == 'sp'}
        special = {g for g in dedicated if tns['regs'].get(gl[g]) in SPECIAL_REGS}
        # Liveness.
        pin = {n: set(euse.get(n, set())) for n in nums}
        pout = {n: set() for n in nums}
        for n in nums:
            if n in nopred:
                continue
            pin[n] |= sp
            pout[n] |= sp
            if n in returns:
                pin[n] |= special
                pout[n] |= special
        passes = 0
        changed = True
        while changed:
            changed = False
            passes += 1
            for n in u.dfs_exits:
                succ = u.succs.get(n, [])
                if not succ:
                    continue
                new = set().union(*(pin[s] for s in succ))
                if new != pout[n]:
                    pout[n] = new
                    changed = True
                    pin[n] |= new - edef0.get(n, set())
        if rnd.get('LIVENESS') != passes:
            report('%s: liveness passes printed %s, solved %d' % (tag, rnd.get('LIVENESS'), passes))
        # Reaching: never killed; bindings and entry blocks seed it.
        rin = {n: set() for n in nums}
        rout = {n: set(edef0.get(n, set())) for n in nums}

        def seed(a_in, a_out):
            for n in nums:
                for tn, on_in, on_out in blocks[n]['grb']:
                    g = tn_global.get(tn)
                    if g is None:
                        continue
                    if on_in:
                        a_in[n].add(g)
                    if on_out:
                        a_out[n].add(g)
                if n in entry:
                    a_in[n] |= dedicated
                    a_out[n] |= dedicated
        seed(rin, rout)
        passes = 0
        changed = True
        while changed:
            changed = False
            passes += 1
            for n in forward:
                pred = u.preds.get(n, [])
                if not pred:
                    continue
                new = set().union(*(rout[p] for p in pred))
                if new != rin[n]:
                    rin[n] = new
                    changed = True
                    rout[n] |= new
        if rnd.get('REACHING') != passes:
            report('%s: reaching passes printed %s, solved %d' % (tag, rnd.get('REACHING'), passes))
        lin = {n: pin[n] & rin[n] for n in nums}
        lout = {n: pout[n] & rout[n] for n in nums}
        edef = {n: edef0.get(n, set()) & lout[n] for n in nums}
        for name, mine in (('Live In', pin), ('Live Out', pout), ('Reach In', rin), ('Reach Out', rout),
                           ('Live Reach In', lin), ('Live Reach Out', lout), ('Exposed DEF', edef)):
            printed = sets.get(name, {})
            for n in nums:
                if printed.get(n, set()) != mine[n]:
                    report('%s: BB:%d %s printed %s, solved %s' % (tag, n, name, sorted(printed.get(n, set())),
                                                                   sorted(mine[n])))
        # Availability, from the first round's restricted EDEF.
        if r_index == getattr(u, 'avail_round', -1) and u.avail_in:
            ng = len(gl)
            full = set(range(ng))
            ain = {n: (set(full) if u.preds.get(n) else set()) for n in nums}
            aout = {n: set(full) for n in nums}
            for n in nums:
                if not u.preds.get(n):
                    aout[n] = set(edef[n])
            seed(ain, aout)
            changed = True
            while changed:
                changed = False
                for n in forward:
                    pred = u.preds.get(n, [])
                    if not pred:
                        continue
                    new = set(full)
                    for p in pred:
                        new &= aout[p]
                    if new != ain[n]:
                        ain[n] = new
                        changed = True
                        aout[n] = edef[n] | new
            for name, mine, printed in (('Avail In', ain, u.avail_in), ('Avail Out', aout, u.avail_out)):
                for n in nums:
                    if printed.get(n, set()) != mine[n]:
                        report('%s: BB:%d %s printed %s, solved %s' % (tag, n, name, sorted(printed.get(n, set())),
                                                                       sorted(mine[n])))


def all_fixtures(build, src):
    """Every IR fixture of tests/regalloc/fixtures, the pressure suite and the two run tables."""
    import glob
    import os
    import tempfile
    found = sorted(glob.glob(os.path.join(src, 'tests/regalloc/fixtures/*.ir')))
    for table in ('tests/regalloc/run/fixtures', 'tests/codegen/run/fixtures', 'tests/optimizer/run/fixtures'):
        for folder in sorted(glob.glob(os.path.join(src, table, '*'))):
            found += sorted(glob.glob(os.path.join(folder, '*.ir')))
    mkir = os.path.join(build, 'tests/support/irwrite/mkir')
    vxcgen = os.path.join(build, 'bin/vxcgen')
    bad = 0
    checked = 0
    with tempfile.TemporaryDirectory() as work:
        for k, ir in enumerate(found):
            out = os.path.join(work, 'f%d.B' % k)
            made = subprocess.run([mkir, ir, '-o', out], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  universal_newlines=True)
            if made.returncode != 0:
                print('%s: mkir failed: %s' % (ir, made.stderr.strip()))
                bad += 1
                continue
            # A run table's fixture keeps the controls of its default variant (software floating
            # point, for one).
            base = []
            cfg = os.path.join(os.path.dirname(ir), 'run.cfg')
            if os.path.exists(cfg):
                for line in open(cfg):
                    words = line.split()
                    if words[:2] == ['variant', 'default']:
                        base = [w for w in words[2:] if w.startswith('-X')]
            for controls in (['-Xreg=1'], ['-Xmopt=2'], ['-Xflow=1'], ['-Xreg=1', '-Xmopt=3']):
                sys.argv = ['dataflow_check.py', vxcgen, out] + base + controls
                status = main()
                checked += 1
                if status:
                    print('  (fixture %s)' % ir)
                    bad += 1
    print('dataflow_check: %d fixture runs, %d with differences' % (checked, bad))
    return 1 if bad else 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == '--fixtures':
        return all_fixtures(sys.argv[2], sys.argv[3])
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    vxcgen, ir = sys.argv[1], sys.argv[2]
    controls = sys.argv[3:]
    run = subprocess.run([vxcgen, '-b', ir, '-s', '/dev/null', '-tt13,0x80', '-tr13', '-tt14,0x2000'] + controls,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                         errors='replace')
    if run.returncode != 0:
        print('dataflow_check: %s %s: vxcgen status %d\n%s' % (ir, ' '.join(controls), run.returncode,
                                                                run.stderr[-2000:]))
        return 1
    # The detection output of a unit comes before its -tr13 dump; the unit's block dump and TN
    # list follow that mark.
    segments = run.stdout.split('\n-tr13 dump')
    diffs = []
    where = '%s %s' % (ir, ' '.join(controls))
    units = rounds = 0
    for k in range(len(segments) - 1):
        unit = parse_detection(segments[k])
        if not unit.rounds:
            continue  # a unit the simple allocator took
        blocks = parse_blocks('-tr13 dump' + segments[k + 1])
        tns = parse_tns(segments[k + 1])
        if not blocks or not tns:
            diffs.append('%s unit %d: no block dump or TN list' % (where, k + 1))
            continue
        units += 1
        rounds += len(unit.rounds)
        check_unit(unit, blocks[0], tns[0], diffs.append, '%s unit %d' % (where, k + 1))
    for d in diffs:
        print(d)
    if diffs:
        return 1
    print('dataflow_check: %d units, %d rounds, no difference' % (units, rounds))
    return 0


if __name__ == '__main__':
    sys.exit(main())
