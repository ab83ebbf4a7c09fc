#!/usr/bin/env python3
"""The self-test of each description file against GNU as.

Usage: selftest_oracle.py BUILD_DIR DATA_DIR KNOWN_DIFFERENCES

For every description in DATA_DIR that has forms or registers of its own: vxcasm writes the
self-test in modes 1 and 2 (instructions by number and by name) and 3 and 4 (registers); every
mode assembles with vxcasm without an error, and modes 1 and 2 give the same .text bytes as
powerpc-linux-gnu-as -many (-mregnames for names). Lines listed in KNOWN_DIFFERENCES are left
out of both, and every untested form must be listed there too.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

AS, OBJCOPY = "powerpc-linux-gnu-as", "powerpc-linux-gnu-objcopy"
failures = []
ASSEMBLED_WITH = {"float": "default/f"}


def known(path):
    rows = []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            variant, mode, pattern, _reason = line.split("\t")
            rows.append((variant, mode, re.compile(pattern)))
    return rows


def listed(rows, variant, mode, line):
    return any(v in ("*", variant) and m in ("*", str(mode)) and p.search(line) for v, m, p in rows)


def text_bytes(obj, work):
    raw = os.path.join(work, "t.bin")
    subprocess.run([OBJCOPY, "-O", "binary", "-j", ".text", obj, raw], check=True)
    with open(raw, "rb") as f:
        return f.read()


def check(work, variant, mode, rows):
    vxcasm = os.path.join(work, "bin", "vxcasm")
    empty = os.path.join(work, "e.s")
    r = subprocess.run([vxcasm, "-p", variant, "-f", "T=%d" % mode, empty], capture_output=True, text=True)
    if r.returncode != 0:
        failures.append("%s T=%d: the self-test run failed: %s" % (variant, mode, r.stderr))
        return
    kept, untested = [], False
    for line in r.stdout.splitlines():
        if line.startswith("##### Untested"):
            untested = True
        elif untested and line.startswith("#") and mode in (1, 2):
            if not listed(rows, variant, mode, line):
                failures.append("%s T=%d: untested and not listed: %s" % (variant, mode, line))
        elif not listed(rows, variant, mode, line):
            kept.append(line)
    src = os.path.join(work, "%s%d.s" % (variant, mode))
    with open(src, "w") as f:
        f.write("\n".join(kept) + "\n")
    ours = os.path.join(work, "ours.o")
    # The register tests use integer instructions; a variant installed beside another is
    # assembled the way it is used.
    target = ASSEMBLED_WITH.get(variant, variant) if mode in (3, 4) else variant
    r = subprocess.run([vxcasm, "-p", target, "-o", ours, src], capture_output=True, text=True)
    errors = [l for l in (r.stdout + r.stderr).splitlines() if "(E)" in l or "(F)" in l]
    if r.returncode != 0 or errors:
        failures.append("%s T=%d: vxcasm refused its own self-test:\n  %s"
                        % (variant, mode, "\n  ".join(errors[:20])))
        return
    if mode not in (1, 2):
        return
    theirs = os.path.join(work, "theirs.o")
    r = subprocess.run([AS, "-many"] + (["-mregnames"] if mode == 2 else []) + ["-o", theirs, src],
                       capture_output=True, text=True)
    if r.returncode != 0:
        failures.append("%s T=%d: GNU as refused the self-test:\n%s" % (variant, mode, r.stderr[:3000]))
        return
    a, b = text_bytes(ours, work), text_bytes(theirs, work)
    if a != b:
        code = [l for l in kept if l and not l.startswith("#") and not l.endswith(":")
                and not l.startswith(".extern")]
        for i in range(min(len(a), len(b)) // 4):
            if a[4 * i:4 * i + 4] != b[4 * i:4 * i + 4]:
                failures.append("%s T=%d: %s gives %s here, %s in GNU as" % (
                    variant, mode, code[i] if i < len(code) else "?", a[4 * i:4 * i + 4].hex(),
                    b[4 * i:4 * i + 4].hex()))
                if len(failures) > 30:
                    return
        if len(a) != len(b):
            failures.append("%s T=%d: %d bytes here, %d in GNU as" % (variant, mode, len(a), len(b)))


def main():
    build, data, known_path = sys.argv[1:4]
    for tool in (AS, OBJCOPY):
        if shutil.which(tool) is None:
            print("FAIL: %s is missing" % tool)
            return 1
    rows = known(known_path)
    variants = sorted(n[:-4] for n in os.listdir(data) if n.endswith(".dvs"))
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "bin"))
        os.symlink(os.path.join(os.path.abspath(build), "bin", "vxcasm"), os.path.join(work, "bin", "vxcasm"))
        shutil.copytree(data, os.path.join(work, "dvs"))
        open(os.path.join(work, "e.s"), "w").close()
        for variant in variants:
            with open(os.path.join(data, variant + ".dvs")) as f:
                text = f.read()
            if "<instruction " not in text and "<register " not in text:
                continue  # a file that only requires others has no self-test of its own
            for mode in (1, 2, 3, 4):
                check(work, variant, mode, rows)
    for f in failures:
        print("FAIL:", f)
    print("%d variants checked" % len(variants))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
