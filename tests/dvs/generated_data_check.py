#!/usr/bin/env python3
"""Checks the committed description files against their generator and the data rules.

Usage: generated_data_check.py SOURCE_DIR DVSDUMP

1. The generator, run into a temporary directory, writes exactly the committed files.
2. Every committed file is well-formed XML.
3. No operand uses a type that inserts nothing (SPR, DCR, PMR, MSREG, code 18, unknown names),
   no value field is wider than 16 bits (except UIMM32, which inserts nothing), and every
   field lies inside the 32-bit word.
4. dvsdump installs each file as the assembler does, without bad data, with every form.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# The operand type names the encoder inserts something for.
INSERTING = {"GREG", "FREG", "SREG", "VREG", "CRREG", "SPR_R", "SPR_W", "DCR_R", "DCR_W",
             "PMR_R", "PMR_W", "UIMM", "UIMM_P1", "UIMM32", "SIMM", "SIMM_M2", "NSIMM",
             "NSIMM_M2", "DISP", "DISPDIV2", "DISPDIV4", "DISPDIV8", "BO", "BO_4", "REL26",
             "REL26_PC", "REL16", "REL16_PC"}
REGISTER_TYPES = {"GREG", "FREG", "SREG", "VREG", "CRREG", "SPR_R", "SPR_W", "DCR_R", "DCR_W",
                  "PMR_R", "PMR_W"}
BRANCH_TYPES = {"REL26", "REL26_PC", "REL16", "REL16_PC"}

failures = []


def fail(text):
    failures.append(text)


def check_generation(src, data_dir):
    gen = os.path.join(src, "dvs", "gen", "gen_dvs.py")
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, gen, tmp], check=True)
        made = sorted(os.listdir(tmp))
        committed = sorted(f for f in os.listdir(data_dir) if f.endswith(".dvs"))
        if made != committed:
            fail("generated files %s, committed %s" % (made, committed))
        for name in made:
            path = os.path.join(data_dir, name)
            if not os.path.exists(path):
                continue
            with open(os.path.join(tmp, name), "rb") as a, open(path, "rb") as b:
                if a.read() != b.read():
                    fail("%s differs from the generator's output" % name)
        return committed


def check_rules(path):
    root = ET.parse(path).getroot()  # raises on markup that is not well-formed
    count = 0
    for insn in root.iter("instruction"):
        count += 1
        name = insn.get("name")
        for op in insn.findall("operand"):
            otype = op.get("type", "").upper()
            start, size = int(op.get("startbit"), 0), int(op.get("size"), 0)
            where = "%s: %s operand %s" % (os.path.basename(path), name, op.get("name"))
            if otype not in INSERTING:
                fail(where + ": type %s inserts nothing" % otype)
            if size < 1 or start + size - 1 > 31:
                fail(where + ": field outside the word")
            if (otype not in REGISTER_TYPES and otype not in BRANCH_TYPES and
                    otype != "UIMM32" and size > 16):
                fail(where + ": value field of %d bits" % size)
        for key, value in insn.attrib.items():
            if key not in ("name", "pattern", "action") and value != "":
                fail("%s: flag %s written with a value" % (name, key))
    return count


def check_load(dvsdump, data_dir, name, forms):
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, "bin"))
        os.symlink(os.path.abspath(dvsdump), os.path.join(tmp, "bin", "dvsdump"))
        shutil.copytree(data_dir, os.path.join(tmp, "dvs"))
        r = subprocess.run([os.path.join(tmp, "bin", "dvsdump"), "-i", name[:-4]],
                           capture_output=True, text=True)
        if r.returncode != 0 or r.stderr:
            fail("%s does not install: status %d %s" % (name, r.returncode, r.stderr.strip()))
            return
        installed = sum(1 for line in r.stdout.splitlines() if line.startswith("form: "))
        if installed != forms:
            fail("%s: %d forms written, %d installed" % (name, forms, installed))
        if " type 0 " in r.stdout or "[0 " in r.stdout:
            fail("%s: a type name outside the table" % name)


def main():
    src, dvsdump = sys.argv[1], sys.argv[2]
    data_dir = os.path.join(src, "dvs", "data")
    for name in check_generation(src, data_dir):
        path = os.path.join(data_dir, name)
        try:
            forms = check_rules(path)
        except ET.ParseError as e:
            fail("%s is not well-formed: %s" % (name, e))
            continue
        # A file that requires others installs their forms too.
        for req in ET.parse(path).getroot().iter("requires"):
            forms += check_rules(os.path.join(data_dir, req.get("file") + ".dvs"))
        check_load(dvsdump, data_dir, name, forms)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
