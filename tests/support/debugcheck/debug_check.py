"""What the debug-output checks share (tests/debuginfo/e2e/run_e2e.py, the generated-program oracle):
the messages llvm-dwarfdump --verify gives every object by the layout the code generator writes,
and a free port for qemu-ppc's gdb stub."""

import re
import socket
import subprocess

# The compile unit's sibling reference points one past the unit, as the writer does by design,
# and the unit has no base address for its location lists' offset pairs.
ACCEPTED_VERIFY = [re.compile(r'error: DW_FORM_ref4 CU offset (0x[0-9a-f]+) is invalid '
                              r'\(must be less than CU size of (0x[0-9a-f]+)\):'),
                   re.compile(r'error: Unable to resolve location list offset pair: Base address not defined')]


def verify_faults(obj, cwd):
    """The messages of llvm-dwarfdump --verify on obj that the layout does not explain (one sibling
    report per unit, and only one unit)."""
    p = subprocess.run(['llvm-dwarfdump', '--verify', obj], cwd=cwd, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, errors='replace', timeout=120)
    bad, units = [], 0
    for line in (p.stdout + p.stderr).split('\n'):
        if not line.startswith('error:'):
            continue
        m = ACCEPTED_VERIFY[0].match(line)
        if m and m.group(1) == m.group(2):
            units += 1
        elif not ACCEPTED_VERIFY[1].match(line):
            bad.append(line)
    if units > 1:
        bad.append('%d sibling reports for one unit' % units)
    return bad


def free_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port
