#!/usr/bin/env python3
"""What one more pass of a loop executes, and what the loop's exit compare reads.

loop_test.py --per-pass ROUTINE: runs ./prog ROUTINE 100 and ./prog ROUTINE 200 under
tests/support/dyncount and prints, after the program's own lines, "executed PER-PASS": the
routine's executed instructions at 200 less those at 100, divided by 100. A ROUTINE with "%d"
names two routines whose loops make 100 and 200 passes (the count of ROUTINE % N is taken at N).

loop_test.py --compare ROUTINE: from powerpc-linux-gnu-objdump -d of ./prog, the routine's loop
(from the lowest target of a branch back within the routine to that branch) and the compare
that decides the branch back (the last cmp before it). Prints where its two operands come from:
"compare: a register stepped by a literal in the loop (read by MNEMONIC...), against a register
set before the loop and not in it" when the compared register is stepped by an add of a literal in the loop
and the bound register is written only before the loop; MNEMONIC... are the loop's other
instructions that read the compared register (the derived value's uses; none for a variable
that is only counted). Anything else is said in words.
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PER_PASS = os.path.join(HERE, '..', 'motion_effect', 'per_pass.py')
DYNCOUNT = os.path.join(HERE, '..', '..', '..', 'support', 'dyncount')


def executed(routine, n):
    counted = routine % n if '%d' in routine else routine
    p = subprocess.run([sys.executable, DYNCOUNT, '-f', counted, './prog', routine, str(n)],
                       stdout=subprocess.PIPE, text=True)
    lines = p.stdout.splitlines()
    if p.returncode != 0 or not lines:
        sys.stdout.write(p.stdout)
        sys.exit(p.returncode or 1)
    return lines[:-1], int(lines[-1].split()[1])


def per_pass(routine):
    _, low = executed(routine, 100)
    said, high = executed(routine, 200)
    for line in said:
        print(line)
    print('executed %g' % ((high - low) / 100.0))


def routine_code(routine):
    syms = subprocess.run(['powerpc-linux-gnu-nm', '-n', 'prog'], stdout=subprocess.PIPE, text=True, check=True)
    addrs = []
    for line in syms.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in 'Tt' and not re.match(r'^(L\.\.|Lb\.\.|CL|\.L)', parts[2]):
            addrs.append((int(parts[0], 16), parts[2]))
    addrs.sort()
    start = [a for a, n in addrs if n == routine][0]
    end = min([a for a, _ in addrs if a > start] or [start + 4096])
    p = subprocess.run(['powerpc-linux-gnu-objdump', '-d', '--no-show-raw-insn', '--start-address=0x%x' % start,
                        '--stop-address=0x%x' % end, 'prog'], stdout=subprocess.PIPE, text=True, check=True)
    code = []
    for line in p.stdout.splitlines():
        m = re.match(r'^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$', line)
        if m:
            code.append((int(m.group(1), 16), m.group(2), m.group(3)))
    return start, code


def regs(text):
    return re.findall(r'\br(\d+)\b', text.split('<')[0])


def written(op, rest):
    # The register an instruction writes: the first operand of everything but compares, stores
    # and branches.
    if op.startswith(('cmp', 'st', 'b', 'mt')) or op in ('nop',):
        return None
    r = regs(rest)
    return r[0] if r else None


# An add of a literal to a register into itself: the loop's step of that register.
STEPS = ('addi', 'addic', 'subi', 'subic')


def compare(routine):
    start, code = routine_code(routine)
    back = None
    for i, (a, op, rest) in enumerate(code):
        t = re.search(r'\b([0-9a-f]+) <', rest)
        if op.startswith('b') and t and start <= int(t.group(1), 16) <= a:
            back = (int(t.group(1), 16), i)
    if back is None:
        print('compare: no loop')
        return
    head = [i for i, (a, _, _) in enumerate(code) if a == back[0]][0]
    loop = code[head:back[1] + 1]
    cmps = [c for c in loop if c[1].startswith('cmp')]
    if not cmps:
        print('compare: none in the loop')
        return
    _, op, rest = cmps[-1]
    r = regs(rest)
    ops = [o for o in rest.split(',')]
    value = r[1] if re.match(r'^cr\d', ops[0].strip()) else r[0]
    bound = None
    last = ops[-1].strip()
    if re.match(r'^r\d+$', last):
        bound = last[1:]
    def step(o, x):
        return o in STEPS and regs(x)[:2] == [value, value]
    stepped = any(step(o, x) for _, o, x in loop)
    readers = sorted({o for _, o, x in loop if value in regs(x)[1:] and not o.startswith('cmp') and not step(o, x)})
    what = 'a register stepped by a literal in the loop' if stepped else 'a register not stepped by a literal in the loop'
    what += ' (read by %s)' % ' '.join(readers) if readers else ' (read by nothing else)'
    if bound is None:
        against = 'against the literal %s' % last
    else:
        before = any(written(o, x) == bound for _, o, x in code[:head])
        inside = any(written(o, x) == bound for _, o, x in loop)
        against = 'against a register %s' % ('set before the loop and not in it' if before and not inside else
                                               'set in the loop' if inside else 'never set in the routine')
    print('compare: %s, %s' % (what, against))


def main(argv):
    if len(argv) == 2 and argv[0] == '--per-pass':
        per_pass(argv[1])
        return 0
    if len(argv) == 2 and argv[0] == '--compare':
        compare(argv[1])
        return 0
    sys.stderr.write('usage: loop_test.py --per-pass|--compare ROUTINE\n')
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
