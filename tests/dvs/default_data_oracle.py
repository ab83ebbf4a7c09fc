#!/usr/bin/env python3
"""Checks every instruction form of a description against GNU as.

Usage: default_data_oracle.py FILE.dvs

For each form one statement is written with operand values chosen per field type; the word the
form describes (pattern with each value merged into its field) must equal the word that
powerpc-linux-gnu-as -many assembles from the statement. This catches wrong patterns, field
positions, types and operand orders in the data, independently of our assembler.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

AS = "powerpc-linux-gnu-as"
OBJCOPY = "powerpc-linux-gnu-objcopy"

# Register values by position among a form's general-register operands: distinct, and fit for
# the update, multiple and string forms (rA not 0, not rD, below rD for lmw).
GREG_VALUES = [29, 3, 4]
CRB_VALUES = [17, 9, 30]

# Action -> (word mask kept, SH, MB, ME) from the third and fourth operands; a field the mask
# keeps gets 0 here, its operand already merged.
ROTATE_ACTIONS = {
    "13": lambda n, b: (0xFFFF07C1, 32 - b if b else 0, 0, b + n - 1),
    "14": lambda n, b: (0xFFFFF801, 0, 0, n - 1),
    "15": lambda n, b: (0xFFFF07FF, 32 - n if n else 0, 0, 31),
    "16": lambda n, b: (0xFFFF0001, 0, 0, 31 - n),
    "17": lambda b, n: (0xFFFFF801, 0, b - n, 31 - n),
    "18": lambda n, b: (0xFFFF07FF, 0, 0, 31),
    "19": lambda n, b: (0xFFFF003F, b + n, 32 - n, 31),
    "20": lambda n, b: (0xFFFF07C1, 32 - (b + n) if b + n <= 32 else 0, 0, b + n - 1),
    "21": lambda n, b: (0xFFFFF83F, 0, 0, 31),
    "22": lambda n, b: (0xFFFF003F, 32 - n if n else 0, 0, 31),
    "23": lambda n, b: (0xFFFFF801, 0, 0, 31 - n),
}


def statement(insn, index):
    """The written statement and the word it should assemble to at offset index * 4."""
    word = int(insn.get("pattern"), 16)
    written, greg, crb = [], 0, 0
    location = index * 4
    for op in insn.findall("operand"):
        otype, start, size = op.get("type").upper(), int(op.get("startbit")), int(op.get("size"))
        shift = 31 - (start + size - 1)
        mask = (1 << size) - 1
        if otype == "GREG":
            v = GREG_VALUES[greg]
            greg += 1
            text, field = str(v), v
        elif otype == "CRREG":
            v = 6 if start == 6 else 3
            text, field = str(v), v
        elif otype in ("SPR_R", "SPR_W"):
            v = 268 if insn.get("action") == "27" else 8  # mftb reads the time base only
            text, field = str(v), (v >> 5 & 31) + 32 * (v & 31)
        elif otype in ("SIMM", "SIMM_M2"):
            text, field = "-2", -2 & mask
        elif otype in ("NSIMM", "NSIMM_M2"):
            # The written value is negated into the field (subi is addi of -value).
            text, field = "2", -2 & mask
        elif otype == "DISP":
            text, field = "-8", -8 & mask
        elif otype == "UIMM" and op.get("name").startswith("crb"):
            v = CRB_VALUES[crb]
            crb += 1
            text, field = str(v), v
        elif otype == "UIMM" and op.get("name") == "L":
            text, field = "0", 0
        elif otype == "UIMM_P1":
            text, field = "7", 7
        elif otype == "UIMM":
            v = {16: 0x8001, 8: 0x81, 5: 0x12 if op.get("name") == "BI" else 7}.get(size, 1)
            if op.get("name") == "NB":
                v = 8
            text, field = str(v), v
        elif otype == "UIMM32":
            # A mask of bits 8 to 23 stands for MB 8, ME 23.
            written.append("0x00FFFF00")
            word = (word & 0xFFFFF801) | 8 << 6 | 23 << 1
            continue
        elif otype in ("BO", "BO_4"):
            text, field = ("12", 12) if otype == "BO" else ("20", 20)
        elif otype in ("REL26_PC", "REL16_PC"):
            text, field = ".+0x40", 0x40 >> 2
            shift = 2
        elif otype in ("REL26", "REL16"):
            text, field = "0x100", 0x100 >> 2
            shift = 2
        else:
            raise SystemExit("no value for type " + otype)
        written.append(text)
        word |= field << shift
    if insn.get("action") == "7":
        # Action 7 repeats the second operand in the rB field (mr, not).
        word |= (word >> 21 & 31) << 11
    elif insn.get("action") in ROTATE_ACTIONS:
        # Rotate and shift simplified mnemonics: n and b (7 each here) give SH, MB and ME.
        v2 = int(written[2], 0)
        v3 = int(written[3], 0) if len(written) > 3 else 0
        keep, sh, mb, me = ROTATE_ACTIONS[insn.get("action")](v2, v3)
        word = word & keep | (sh & 31) << 11 | (mb & 31) << 6 | (me & 31) << 1
    elif insn.get("action") == "10":
        # Action 10 repeats the first operand in the crbA and crbB fields (crset, crclr).
        word |= (word >> 21 & 31) << 16 | (word >> 21 & 31) << 11
    elif insn.get("action") == "11":
        # Action 11 repeats the second operand in the crbB field (crmove, crnot).
        word |= (word >> 16 & 31) << 11
    if "pexp-required" in insn.attrib:
        written[1:3] = ["%s(%s)" % (written[1], written[2])]
    return "%s %s" % (insn.get("name"), ",".join(written)), word


def main():
    for tool in (AS, OBJCOPY):
        if shutil.which(tool) is None:
            print("FAIL: %s is missing" % tool)
            return 1
    forms = list(ET.parse(sys.argv[1]).getroot().iter("instruction"))
    lines, words = [], []
    for i, insn in enumerate(forms):
        text, word = statement(insn, i)
        lines.append(text)
        words.append(word)
    with tempfile.TemporaryDirectory() as tmp:
        src, obj, raw = (os.path.join(tmp, n) for n in ("t.s", "t.o", "t.bin"))
        with open(src, "w") as f:
            f.write("".join("\t%s\n" % line for line in lines))
        r = subprocess.run([AS, "-many", "-o", obj, src], capture_output=True, text=True)
        if r.returncode != 0 or r.stderr:
            print("FAIL: GNU as refused the corpus:\n" + r.stderr)
            return 1
        subprocess.run([OBJCOPY, "-O", "binary", "-j", ".text", obj, raw], check=True)
        data = open(raw, "rb").read()
    bad = 0
    for i, (line, word) in enumerate(zip(lines, words)):
        got = int.from_bytes(data[i * 4:i * 4 + 4], "big")
        if got != word:
            print("FAIL: %-30s described %08X, GNU as %08X" % (line, word, got))
            bad += 1
    print("%d forms checked" % len(lines))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
