#!/usr/bin/env python3
"""Writes the processor-variant descriptions (.dvs) from the compact tables beside this script.

Usage: gen_dvs.py OUTPUT_DIRECTORY

Every "<name>.tab" here becomes "<name>.dvs" in the output directory. Table lines:

  file NAME                         the variant's file name (lower case, without ".dvs")
  identification NAME VALUE [has-float]
                                    identification name and value (and the has-float mark)
  spe-fpu N                         SPE floating-point unit level
  special-type TYPE MASK            the file's special type and its processor-flags mask
  requires FILE                     a description this one builds on (several allowed)
  command-file NAME                 linker command file
  data-bus BITS                     data-bus width
  insn MNEMONIC PATTERN VARIANTS OPERANDS [FLAG...] [action=N]
  regs PREFIX FIRST LAST TYPE       registers PREFIX<n> with value n, FIRST <= n <= LAST
  reg NAME VALUE TYPE [RFLAG...]    one register; RFLAGs: not-readable, not-writeable,
                                    supervisor, timebase

PATTERN is the instruction word with every operand field 0, in hexadecimal. VARIANTS is "-"
(none), "." (also the record form: name ".", bit 31 set) or "o." (also the overflow forms:
name "o", bit 21 set, and both combined). OPERANDS is "-" or the written operands separated by
",", each a field name of OPERAND_FIELDS below; "d(rA)" lists the displacement and the base
register as two operands and makes the form "pexp-required". FLAGs: "sda" (allow-sdaop),
"predict" (prediction), "supervisor", "power" (a POWER name: the form is not "generic", so using
it marks the object's processor flags). Every other form and every register is "generic".

The output is deterministic: the same tables give the same bytes.
"""

import os
import sys

# Field name -> (operand name, type, start bit, size, maybe-reloc).
OPERAND_FIELDS = {
    "rD": ("rD", "GREG", 6, 5, False),
    "rS": ("rS", "GREG", 6, 5, False),
    "rA": ("rA", "GREG", 11, 5, False),
    "rB": ("rB", "GREG", 16, 5, False),
    "SIMM": ("SIMM", "SIMM", 16, 16, True),
    "SIMM_M2": ("SIMM", "SIMM_M2", 16, 16, True),
    "NSIMM": ("SIMM", "NSIMM", 16, 16, True),
    "NSIMM_M2": ("SIMM", "NSIMM_M2", 16, 16, True),
    "UIMM": ("UIMM", "UIMM", 16, 16, True),
    "d": ("d", "DISP", 16, 16, True),
    "d8": ("d", "DISPDIV8", 16, 5, False),
    "crfD": ("crfD", "CRREG", 6, 3, False),
    "crfS": ("crfS", "CRREG", 11, 3, False),
    "L": ("L", "UIMM", 10, 1, False),
    "crbD": ("crbD", "UIMM", 6, 5, False),
    "crbA": ("crbA", "UIMM", 11, 5, False),
    "crbB": ("crbB", "UIMM", 16, 5, False),
    "BO": ("BO", "BO", 6, 5, False),
    "BO4": ("BO", "BO_4", 6, 5, False),
    "BI": ("BI", "UIMM", 11, 5, False),
    "BD": ("BD", "REL16_PC", 16, 14, True),
    "BDA": ("BD", "REL16", 16, 14, True),
    "LI": ("LI", "REL26_PC", 6, 24, True),
    "LIA": ("LI", "REL26", 6, 24, True),
    "SH": ("SH", "UIMM", 16, 5, False),
    "MB": ("MB", "UIMM", 21, 5, False),
    "ME": ("ME", "UIMM", 26, 5, False),
    "MASK": ("MASK", "UIMM32", 0, 32, False),
    "NB": ("NB", "UIMM", 16, 5, False),
    # Operands of the rotate and shift simplified mnemonics, placed in a field their action
    # rewrites (or, where it keeps the field, where the value belongs).
    "nSH": ("n", "UIMM", 16, 5, False),
    "nMB": ("n", "UIMM", 21, 5, False),
    "bSH": ("b", "UIMM", 16, 5, False),
    "bMB": ("b", "UIMM", 21, 5, False),
    "nMB1": ("n", "UIMM_P1", 21, 5, False),
    "nME1": ("n", "UIMM_P1", 26, 5, False),
    "TO": ("TO", "UIMM", 6, 5, False),
    "CRM": ("CRM", "UIMM", 12, 8, False),
    "SPRR": ("SPR", "SPR_R", 11, 10, False),
    "SPRW": ("SPR", "SPR_W", 11, 10, False),
    "SR": ("SR", "SREG", 12, 4, False),
    "BAT": ("N", "UIMM", 12, 3, False),
    "SPRG": ("N", "UIMM", 14, 2, False),
    "frD": ("frD", "FREG", 6, 5, False),
    "frS": ("frS", "FREG", 6, 5, False),
    "frA": ("frA", "FREG", 11, 5, False),
    "frB": ("frB", "FREG", 16, 5, False),
    "frC": ("frC", "FREG", 21, 5, False),
    "FM": ("FM", "UIMM", 7, 8, False),
    "IMM": ("IMM", "UIMM", 16, 4, False),
}

FLAGS = {"supervisor": "supervisor", "sda": "allow-sdaop", "predict": "prediction"}

# Register flag attributes in the order the reader names them.
REGISTER_FLAGS = ["not-readable", "not-writeable", "supervisor", "timebase"]

RECORD_BIT = 0x00000001
OVERFLOW_BIT = 0x00000400


class TableError(Exception):
    pass


def variants_of(name, pattern, variants):
    """The (mnemonic, pattern) pairs one table line stands for, base form first."""
    if variants == "-":
        return [(name, pattern)]
    if variants == ".":
        return [(name, pattern), (name + ".", pattern | RECORD_BIT)]
    if variants == "o.":
        return [(name, pattern), (name + ".", pattern | RECORD_BIT),
                (name + "o", pattern | OVERFLOW_BIT),
                (name + "o.", pattern | OVERFLOW_BIT | RECORD_BIT)]
    raise TableError("unknown variants " + variants)


def operands_of(text):
    """The operand fields of a written operand list and whether it holds d(rA)."""
    if text == "-":
        return [], False
    fields, paren = [], False
    for item in text.split(","):
        if "(" in item:
            if not item.endswith(")"):
                raise TableError("unbalanced operand " + item)
            disp, base = item[:-1].split("(")
            fields += [disp, base]
            paren = True
        else:
            fields.append(item)
    for f in fields:
        if f not in OPERAND_FIELDS:
            raise TableError("unknown operand field " + f)
    return [OPERAND_FIELDS[f] for f in fields], paren


def read_table(path):
    """Parses one table into a description record."""
    d = {"file": None, "identification": None, "command-file": None, "data-bus": None,
         "has-float": False, "spe-fpu": None, "special-type": None, "requires": [],
         "instructions": [], "registers": []}
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            try:
                key = words[0]
                if key == "file":
                    d["file"] = words[1]
                elif key == "identification":
                    d["identification"] = (words[1], int(words[2], 0))
                    for w in words[3:]:
                        if w != "has-float":
                            raise TableError("unknown identification mark " + w)
                        d["has-float"] = True
                elif key == "spe-fpu":
                    d["spe-fpu"] = int(words[1], 0)
                elif key == "special-type":
                    d["special-type"] = (words[1], int(words[2], 0))
                elif key == "requires":
                    d["requires"].append(words[1])
                elif key == "command-file":
                    d["command-file"] = words[1]
                elif key == "data-bus":
                    d["data-bus"] = int(words[1], 0)
                elif key == "insn":
                    name, pattern, variants, operands = words[1:5]
                    fields, paren = operands_of(operands)
                    flags, action = [], 0
                    for w in words[5:]:
                        if w.startswith("action="):
                            action = int(w[len("action="):], 0)
                        elif w == "power":
                            flags.append("power")
                        elif w in FLAGS:
                            flags.append(FLAGS[w])
                        else:
                            raise TableError("unknown flag " + w)
                    if paren:
                        flags.append("pexp-required")
                    for mnemonic, word in variants_of(name, int(pattern, 16), variants):
                        d["instructions"].append((mnemonic, word, action, flags, fields))
                elif key == "regs":
                    prefix, first, last, rtype = words[1], int(words[2]), int(words[3]), words[4]
                    for n in range(first, last + 1):
                        d["registers"].append(("%s%d" % (prefix, n), n, rtype, []))
                elif key == "reg":
                    for w in words[4:]:
                        if w not in REGISTER_FLAGS:
                            raise TableError("unknown register flag " + w)
                    d["registers"].append((words[1], int(words[2], 0), words[3], words[4:]))
                else:
                    raise TableError("unknown line kind " + key)
            except (IndexError, ValueError, TableError) as e:
                raise SystemExit("%s:%d: bad table line: %s" % (path, number, e))
    for key in ("file", "identification", "command-file", "data-bus"):
        if d[key] is None:
            raise SystemExit("%s: no %s line" % (path, key))
    return d


# Flag attributes in the order the reader names them.
FLAG_ORDER = ["supervisor", "pseudo", "prediction", "allow-sdaop", "pexp-required",
              "pexp-default", "generic"]


def render(d, table_name):
    out = ['<?xml version="1.0"?>',
           "<!-- Generated by dvs/gen/gen_dvs.py from dvs/gen/%s; do not edit. -->" % table_name,
           "<dvs>",
           '  <version version-number="1.0"/>',
           "  <defaults>",
           '    <identification name="%s" value="0x%08X"%s/>'
           % (d["identification"] + (' has-float=""' if d["has-float"] else "",)),
           '    <command-file name="%s"/>' % d["command-file"],
           '    <data-bus size="%d"/>' % d["data-bus"]]
    if d["spe-fpu"] is not None:
        out.append('    <spe-fpu value="%d"/>' % d["spe-fpu"])
    if d["special-type"] is not None:
        out.append('    <is-special type="%s" mask="0x%08X"/>' % d["special-type"])
    out.append("  </defaults>")
    if d["requires"]:
        out.append("  <hierarchy>")
        out += ['    <requires file="%s"/>' % f for f in d["requires"]]
        out.append("  </hierarchy>")
    out.append("  <instructions>")
    for mnemonic, pattern, action, flags, fields in d["instructions"]:
        attrs = ' name="%s" pattern="%08X"' % (mnemonic, pattern)
        if action:
            attrs += ' action="%d"' % action
        present = set(flags) if "power" in flags else set(flags) | {"generic"}
        for flag in FLAG_ORDER:
            if flag in present:
                attrs += ' %s=""' % flag
        if not fields:
            out.append("    <instruction%s/>" % attrs)
            continue
        out.append("    <instruction%s>" % attrs)
        for name, otype, start, size, reloc in fields:
            out.append('      <operand name="%s" type="%s" startbit="%d" size="%d"%s/>'
                       % (name, otype, start, size, ' maybe-reloc=""' if reloc else ""))
        out.append("    </instruction>")
    out += ["  </instructions>", "  <registers>"]
    for name, value, rtype, rflags in d["registers"]:
        marks = "".join(' %s=""' % f for f in REGISTER_FLAGS if f in rflags)
        out.append('    <register name="%s" value="%d" type="%s"%s generic=""/>'
                   % (name, value, rtype, marks))
    out += ["  </registers>", "</dvs>"]
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 2:
        raise SystemExit("usage: gen_dvs.py OUTPUT_DIRECTORY")
    here = os.path.dirname(os.path.abspath(__file__))
    tables = sorted(t for t in os.listdir(here) if t.endswith(".tab"))
    os.makedirs(argv[1], exist_ok=True)
    for table in tables:
        d = read_table(os.path.join(here, table))
        with open(os.path.join(argv[1], d["file"] + ".dvs"), "w", encoding="utf-8",
                  newline="\n") as f:
            f.write(render(d, table))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
