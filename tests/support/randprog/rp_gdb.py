"""The debugger's view of a program compiled for debugging: gdb-multiarch stops at the start of
every routine, under qemu-ppc, in the program linked from vxcgen's object and in the program of
the same routines compiled by gcc -O0 -g (the self-check's), and prints the arguments there. Both
programs make the same calls in the same order, so the stops must come in the same routines with
the same argument values: a value that differs is a location of the debugging information that
does not hold where a debugger stops. Only without optimization: there an argument passed in a
register is described by that register for the whole routine (without register tracking), and
a scheduled block may reuse the register before the first line gdb stops at.
"""

import re
import subprocess
import time

from debug_check import free_port

GDB = "gdb-multiarch"
QEMU = "qemu-ppc"
STOPS = 40  # the stops compared per program: the first calls of every routine


def session(program, routines, folder):
    """The text gdb prints for STOPS stops at the given routines, or None when no session came up."""
    for _attempt in range(3):
        port = free_port()
        qemu = subprocess.Popen([QEMU, "-g", str(port), "./" + program], cwd=folder,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(0.3)
            argv = [GDB, "-batch", "-nx", "-ex", "set confirm off", "-ex", "set width 0", "-ex", "set height 0",
                    "-ex", "file " + program, "-ex", "target remote 127.0.0.1:%d" % port]
            for name in routines:
                argv += ["-ex", "break " + name]
            for _ in range(STOPS):
                argv += ["-ex", "continue", "-ex", "echo @@stop\\n", "-ex", "info args"]
            argv += ["-ex", "kill"]
            try:
                p = subprocess.run(argv, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   timeout=180)
            except subprocess.TimeoutExpired:
                return None
            text = p.stdout.decode("latin-1")
            if "Remote communication error" in text or "Connection refused" in text:
                continue
            return text
        finally:
            qemu.kill()
            qemu.wait()
    return None


def stops(text):
    """Per stop: the routine gdb stopped in and its argument lines, addresses left out (the two
    programs lay their data out differently; a symbol and offset gdb names stay)."""
    out = []
    chunks = text.split("@@stop")
    for before, chunk in zip(chunks, chunks[1:]):
        where = re.findall(r"Breakpoint \d+, (?:0x[0-9a-f]+ in )?(\w+) ", before)
        if not where:
            break
        args = []
        for line in chunk.strip().splitlines():
            if not re.match(r"^a\d+ = ", line):
                continue
            line = re.sub(r"0x[0-9a-f]+ (<[^>]*>)", r"\1", line)
            line = re.sub(r"\([^()]*\*\) 0x[0-9a-f]+", "(pointer)", line)
            # gdb shows a float that a floating register holds (as a double) without the sign of
            # a negative zero, and one that a stack slot holds with it.
            line = re.sub(r" = -0$", " = 0", line)
            # A float argument that stays in its floating register is a double there, and gdb
            # prints a NaN's payload from its own conversion to float, where the gcc program's
            # float stored to memory shows the payload the processor gave it: a NaN is a NaN.
            line = re.sub(r"nan\(0x[0-9a-f]+\)", "nan", line)
            args.append(line)
        out.append((where[-1], args))
    return out


def compare(vx_program, gcc_program, routines, folder, gcc_text=None):
    """The first difference between the stops of the two programs as text, or "" when they agree;
    the gcc program's session text is returned too, for the next setting of the same program."""
    theirs = gcc_text if gcc_text is not None else session(gcc_program, routines, folder)
    if theirs is None:
        return "no gdb session with the program of gcc", None
    ours = session(vx_program, routines, folder)
    if ours is None:
        return "no gdb session with vxcgen's program", theirs
    a, b = stops(ours), stops(theirs)
    if not b:
        return "gdb stopped nowhere in the program of gcc", theirs
    if len(a) != len(b):
        return "gdb stopped %d times, in the program of gcc %d times" % (len(a), len(b)), theirs
    for k, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return "gdb stop %d in %s: %s, in the program of gcc %s: %s" % (
                k + 1, x[0], ", ".join(x[1]), y[0], ", ".join(y[1])), theirs
    return "", theirs
