#!/usr/bin/env python3
"""Every mnemonic the code generator can print assembles with the shipped descriptions.

Usage: codegen_coverage.py BUILD_DIR COVERAGE_TABLE

For each "mnemonic count" row of the table a form of that name with that many operands must
exist in default, float or 603 (the descriptions a "603/F" processor installs); one statement
per row, with operands of the kinds the form takes, is assembled after .cputype "603/F" and
vxcasm must print nothing.
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# Register numbers by position among a form's GREG operands: fit for the update, multiple and
# string forms (rA not 0 and not rD; rA below rD for lmw; rA outside the registers loaded).
GREG_VALUES = ["29", "3", "4"]
FREG_VALUES = ["1", "2", "3", "4"]
CRB_VALUES = ["17", "9", "30"]


def operand_text(op, counters, form):
    t, name = op.get("type").upper(), op.get("name")
    if t in ("GREG", "FREG"):
        values = GREG_VALUES if t == "GREG" else FREG_VALUES
        v = values[counters[t]]
        counters[t] += 1
        return v
    if t == "CRREG":
        return "6"
    if t == "UIMM" and name.startswith("crb"):
        v = CRB_VALUES[counters["crb"]]
        counters["crb"] += 1
        return v
    if t == "UIMM":
        return {"L": "0", "NB": "8", "CRM": "0xff", "BI": "2"}.get(name, "3")
    if t == "UIMM32":
        return "0x00FFFF00"
    if t in ("SIMM", "SIMM_M2", "NSIMM", "NSIMM_M2"):
        return "-2"
    if t == "DISP":
        return "8"
    if t == "BO":
        return "12"
    if t == "BO_4":
        return "20"
    if t.startswith("REL"):
        return "here"
    raise SystemExit("FAIL: no operand text for type %s of %s" % (t, form))


def statement(insn):
    counters = {"GREG": 0, "FREG": 0, "crb": 0}
    texts = [operand_text(op, counters, insn.get("name")) for op in insn.findall("operand")]
    if "pexp-required" in insn.attrib:
        texts[1:3] = ["%s(%s)" % (texts[1], texts[2])]
    return ("%s %s" % (insn.get("name"), ",".join(texts))).rstrip()


def main():
    build, table = sys.argv[1:3]
    forms = {}
    for variant in ("603", "default", "float"):
        path = os.path.join(build, "dvs", variant + ".dvs")
        for insn in ET.parse(path).getroot().iter("instruction"):
            key = (insn.get("name"), len(insn.findall("operand")))
            forms.setdefault(key, insn)
    lines, missing = [], []
    with open(table) as f:
        for row in f:
            row = row.rstrip("\r\n")
            if not row or row.startswith("#"):
                continue
            name, count = row.split("\t")
            insn = forms.get((name, int(count)))
            if insn is None:
                missing.append(row.replace("\t", " "))
            else:
                lines.append("\t" + statement(insn))
    for m in missing:
        print("FAIL: no form for", m)
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, "cover.s")
        with open(src, "w") as f:
            f.write('\t.cputype "603/F"\nhere:\n' + "\n".join(lines) + "\n")
        r = subprocess.run([os.path.join(build, "bin", "vxcasm"), "-o", os.path.join(work, "cover.o"), src],
                           capture_output=True, text=True)
    if r.returncode or r.stdout or r.stderr:
        print("FAIL: vxcasm printed messages (status %d):\n%s%s" % (r.returncode, r.stdout, r.stderr))
        return 1
    print("%d rows assembled" % len(lines))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
