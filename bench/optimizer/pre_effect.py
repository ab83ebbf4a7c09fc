#!/usr/bin/env python3
"""What the partial-redundancy decisions promise in loops, and the instructions executed now.

For each kernel of bench/codegen in the front end's form (KERNEL_fe.ir) and for each fixture of
the optimizer's run table (tests/optimizer/run/fixtures/*: every loop_* fixture and, without
--loops-only, the others), at -Xmopt=3 -Xdomain=1 and -Xmopt=4 -Xdomain=1:
tests/support/mgostats (vxcgen with the observer at the decisions) compiles the unit and prints
per block of each domain its Qinsert, Qdelete and Oinsert counts, its region and whether that is
a loop; -tt21,4 gives every block of the assembly its "L..N" label with a comment naming the
routine and the block number. The program (the kernels' harness, or the fixture's harness, twin
at gcc -O2 and stubs) runs once under qemu-ppc -singlestep -d exec,nochain through the reader of
tests/support/dyncount, which counts each address's executions; a block's execution count is the
count at its label's address: the label's offset in the routine from the vxcasm listing, added to
the routine's address in the linked program (powerpc-linux-gnu-nm -n). The block is found by its
number before the optimizer's region analysis, the number the code generator labels it with as
long as nothing after the optimizer renumbers the blocks. One line per routine and setting:

    ITEM ROUTINE SETTING del=N ins=N upd=N weighted_del=W mapped=M/K refused=R instructions=I
    ITEM ROUTINE gcc-O2 instructions=I

del, ins, upd: the expressions decided deleted (Qdelete), inserted (Qinsert) and updated after a
step (Oinsert) in loop blocks, summed over the domains; weighted_del: the deletions of each loop
block times the block's executions in the run, the instructions per run that applying the
decisions should save (at least one per deleted computation); mapped: the loop blocks with
deletions whose label was found, of all of them (an unmapped block adds nothing to W); refused:
the domains the refusal test turned down (their decisions count all the same, marked here);
instructions: the instructions executed inside the routine (as tests/support/dyncount counts
them) at this stage, where the decisions are not applied yet; gcc-O2 the C twin's or the
kernel's C at powerpc-linux-gnu-gcc -O2. A routine whose domains the optimizer never reached
shows "-" in the decision fields.

Nothing passes or fails on a figure; a failed build or a wrong result (the harness's own check)
is an error.

Usage: pre_effect.py [--build build-opt] [--check] [--loops-only]   (--check: small inputs, one
kernel and one fixture at the first setting, so the script keeps working)
"""
import argparse
import collections
import importlib.machinery
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, '..', '..')
sys.path.insert(0, os.path.join(ROOT, 'bench', 'codegen'))
import ffa_effect  # noqa: E402
import kernels  # noqa: E402
import pass_effect  # noqa: E402


def load_dyncount():
    """tests/support/dyncount as a module (a script without the .py suffix)."""
    loader = importlib.machinery.SourceFileLoader('dyncount', kernels.DYNCOUNT)
    described = importlib.util.spec_from_loader('dyncount', loader)
    module = importlib.util.module_from_spec(described)
    loader.exec_module(module)
    return module


dyncount = load_dyncount()

FIXTURES = os.path.join(ROOT, 'tests', 'optimizer', 'run', 'fixtures')
SETTINGS = [('mopt3_domain1', ['-Xmopt=3', '-Xdomain=1']), ('mopt4_domain1', ['-Xmopt=4', '-Xdomain=1'])]
LABEL_COMMENTS = ['-tt21,4']
STATS = re.compile(r'^mgostats (\S+) domain=(\d+) (.*)$')
BLOCK_LABEL = re.compile(r'^L\.\.(\d+):\s*#\s*(\S+):BB(\d+)\b')
# A vxcasm listing's lines: LINE ADDRESS OPCODE SOURCE for code, LINE LABEL: for a label.
LISTED_CODE = re.compile(r'^\s*\d+\s+([0-9A-F]{8})\s+[0-9A-F]{2} ')
LISTED_LABEL = re.compile(r'^\s*\d+\s+([A-Za-z_.$][\w.$]*):')


class Decisions:
    """What mgostats said about one routine."""

    def __init__(self):
        self.domains = set()
        self.refused = set()
        self.blocks = []  # dicts of the block lines' fields, loop blocks only

    def add(self, domain, text):
        self.domains.add(domain)
        if text == 'none':
            return
        fields = dict(word.split('=', 1) for word in text.split())
        if fields.get('refused') == '1':
            self.refused.add(domain)
        if fields.get('loop') == '1':
            self.blocks.append(fields)


def listing_offsets(listing):
    """{label: offset in its section} from a vxcasm listing: a label line carries no address, the
    next line that does gives it."""
    offsets, waiting = {}, []
    with open(listing, errors='replace') as f:
        for line in f:
            m = LISTED_CODE.match(line)
            if m:
                for label in waiting:
                    offsets[label] = int(m.group(1), 16)
                waiting = []
                continue
            m = LISTED_LABEL.match(line)
            if m:
                waiting.append(m.group(1))
    return offsets


def compile_unit(tools, ir, stem, options, work):
    """STEM.o from the IR fixture through mgostats and vxcasm; ({routine: Decisions},
    {(routine, block number): the block's offset from the routine's start})."""
    kernels.run([tools['mkir'], ir, '-o', stem + '.B'], work)
    p = subprocess.run([tools['mgostats']] + options + LABEL_COMMENTS + ['-s', stem + '.s', stem + '.B'], cwd=work,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if p.returncode != 0:
        raise kernels.Failure('mgostats %s: status %d\n%s%s' % (ir, p.returncode, p.stdout, p.stderr[-4000:]))
    decisions = collections.defaultdict(Decisions)
    for line in p.stderr.splitlines():
        m = STATS.match(line)
        if m:
            decisions[m.group(1)].add(int(m.group(2)), m.group(3))
    kernels.run([tools['vxcasm'], '-l' + stem + '.lst', '-o', stem + '.o', stem + '.s'], work)
    offsets = listing_offsets(os.path.join(work, stem + '.lst'))
    blocks = {}
    with open(os.path.join(work, stem + '.s')) as f:
        for line in f:
            m = BLOCK_LABEL.match(line)
            if m and 'L..' + m.group(1) in offsets and m.group(2) in offsets:
                blocks[(m.group(2), int(m.group(3)))] = offsets['L..' + m.group(1)] - offsets[m.group(2)]
    return decisions, blocks


def routine_addresses(program):
    """{routine: address} of the program's code symbols."""
    return {name: address for address, name in dyncount.code_symbols(program)}


def run_counted(program, names, arguments, work):
    """Runs the program once under qemu-ppc, one instruction per translation block, logging the
    named routines' ranges: ({routine: instructions executed inside it}, {address: executions})."""
    path = os.path.join(work, program)
    ranges = dyncount.ranges_of(path, names, dyncount.code_symbols(path))
    spans = [ranges[name] for name in names]
    totals = [0] * len(spans)
    per_pc = {}
    read_end, write_end = os.pipe()
    command = dyncount.qemu_command(shutil.which(dyncount.QEMU), write_end, ranges) + ['./' + program] + arguments
    with tempfile.TemporaryFile(mode='w+') as out:
        child = subprocess.Popen(command, cwd=work, pass_fds=(write_end,), stdout=out, stderr=subprocess.STDOUT,
                                 env=dict(os.environ, **dyncount.ONE_INSN_PER_TB))
        os.close(write_end)
        with os.fdopen(read_end, 'rb', buffering=1 << 20) as log:
            dyncount.count(log, spans, totals, per_pc)
        status = child.wait()
        out.seek(0)
        text = out.read()
    if status != 0 or 'MISMATCH' in text or 'CALL_CHECKED' in text:
        raise kernels.Failure('%s: status %d\n%s' % (program, status, text[-4000:]))
    return dict(zip(names, totals)), {int(pc, 16): n for pc, n in per_pc.items()}


def row(item, routine, setting, decisions, blocks, starts, executed, count):
    d = decisions.get(routine)
    if d is None or not d.domains:
        print('%s %s %s del=- ins=- upd=- weighted_del=- mapped=- refused=- instructions=%d' %
              (item, routine, setting, count))
        return
    dele = ins = upd = weighted = mapped = wanted = 0
    for b in d.blocks:
        n_del = int(b['qdelete'])
        dele += n_del
        ins += int(b['qinsert'])
        upd += int(b['oinsert'])
        if not n_del:
            continue
        wanted += 1
        offset = blocks.get((routine, int(b['old']))) if int(b['old']) >= 0 else None
        address = starts[routine] + offset if offset is not None and routine in starts else None
        if address is not None:
            mapped += 1
            weighted += n_del * executed.get(address, 0)
    print('%s %s %s del=%d ins=%d upd=%d weighted_del=%d mapped=%d/%d refused=%d instructions=%d' %
          (item, routine, setting, dele, ins, upd, weighted, mapped, wanted, len(d.refused), count))


def kernel_rows(tools, chosen, check, work):
    """The front end's form of every chosen kernel at each setting, and gcc -O2 of the C."""
    arguments, names = ffa_effect.kernel_harness(tools, check, work)
    rows = {}
    for setting, options in SETTINGS:
        decisions, blocks, objects = {}, {}, []
        for k in kernels.KERNELS:
            stem = '%s_fe-%s' % (k, setting)
            d, l = compile_unit(tools, os.path.join(kernels.HERE, k + '_fe.ir'), stem, options, work)
            decisions.update(d)
            blocks.update(l)
            objects.append(stem + '.o')
        program = 'kern_fe-%s' % setting
        kernels.run([tools['gcc'], '-static', '-Wl,-z,noexecstack', '-o', program, 'harness.o'] + objects, work)
        counted, executed = run_counted(program, names, arguments, work)
        rows[setting] = (decisions, blocks, routine_addresses(os.path.join(work, program)), executed, counted)
    gcc = [kernels.kernel_object(k, 'gcc-O2', tools, work, {}) for k in kernels.KERNELS]
    kernels.run([tools['gcc'], '-static', '-Wl,-z,noexecstack', '-o', 'kern-gcc', 'harness.o'] + gcc, work)
    n, _ = run_counted('kern-gcc', names, arguments, work)
    for k in chosen:
        for setting, _ in SETTINGS:
            decisions, blocks, starts, executed, counted = rows[setting]
            row('bench/codegen/%s_fe' % k, 'k_' + k, setting, decisions, blocks, starts, executed, counted['k_' + k])
        print('bench/codegen/%s k_%s gcc-O2 instructions=%d' % (k, k, n['k_' + k]))


def fixture_rows(tools, folder, work):
    name = os.path.basename(folder)
    ir = os.path.join(folder, name + '.ir')
    routines = ffa_effect.routines_of(ir)
    common = pass_effect.fixture_objects(folder, work, ['-O2'] + kernels.C_FLAGS, kernels.run, tools['gcc'])
    rows = {}
    for setting, options in SETTINGS:
        stem = '%s-%s' % (name, setting)
        decisions, blocks = compile_unit(tools, ir, stem, options, work)
        kernels.run([tools['gcc'], '-static', '-Wl,-z,noexecstack', '-o', stem] + common + [stem + '.o', '-lm'], work)
        counted, executed = run_counted(stem, routines + ['c_' + r for r in routines], [], work)
        rows[setting] = (decisions, blocks, routine_addresses(os.path.join(work, stem)), executed, counted)
    for r in routines:
        for setting, _ in SETTINGS:
            decisions, blocks, starts, executed, counted = rows[setting]
            row(name, r, setting, decisions, blocks, starts, executed, counted[r])
        print('%s %s gcc-O2 instructions=%d' % (name, r, rows[SETTINGS[-1][0]][4]['c_' + r]))


def fixture_folders(loops_only):
    """The run table's fixture folders (pending ones left out), the loop fixtures first."""
    folders = ffa_effect.runnable_fixtures('*')
    loops = [f for f in folders if os.path.basename(f).startswith('loop_')]
    others = [] if loops_only else [f for f in folders if f not in loops]
    return loops + others


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default=os.path.join(ROOT, 'build-opt'))
    ap.add_argument('--check', action='store_true', help='small inputs, one kernel and one fixture')
    ap.add_argument('--loops-only', action='store_true', help='of the run table, the loop fixtures alone')
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    tools = {'mgostats': os.path.join(build, 'tests', 'support', 'mgostats', 'mgostats'),
             'vxcasm': os.path.join(build, 'bin', 'vxcasm'),
             'mkir': os.path.join(build, 'tests', 'support', 'irwrite', 'mkir'), 'gcc': shutil.which(kernels.GCC)}
    missing = [name for name, path in tools.items() if not path or not os.access(path, os.X_OK)]
    if missing or not shutil.which(dyncount.QEMU) or not shutil.which(dyncount.NM):
        print('needs %s, %s and %s' % (', '.join(tools[name] or name for name in tools), dyncount.QEMU, dyncount.NM))
        return 1
    folders = fixture_folders(args.loops_only)
    if args.check:
        folders = [f for f in folders if os.path.basename(f) == 'loop_diamond'] or folders[:1]
        del SETTINGS[1:]
    print('per routine and setting: the decisions in loop blocks (mgostats), deletions weighted by '
          'the block executions and the instructions executed inside the routine (qemu-ppc), %s inputs' %
          ('small' if args.check else 'full'))
    # A failure is reported where it happens and the other items still run; the status tells.
    failed = 0
    try:
        with tempfile.TemporaryDirectory(prefix='pre_effect') as work:
            kernel_rows(tools, ['sum'] if args.check else list(kernels.KERNELS), args.check, work)
    except kernels.Failure as e:
        print('bench/codegen FAILED %s' % e)
        failed = 1
    for folder in folders:
        try:
            with tempfile.TemporaryDirectory(prefix='pre_effect') as work:
                fixture_rows(tools, folder, work)
        except kernels.Failure as e:
            print('%s FAILED %s' % (os.path.basename(folder), e))
            failed = 1
    return failed


if __name__ == '__main__':
    sys.exit(main())
