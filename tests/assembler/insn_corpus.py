#!/usr/bin/env python3
"""Writes an instruction corpus that uses every form of a description with boundary operands,
and checks vxcasm's object of it against GNU as.

    insn_corpus.py --build BUILD --dvs FILE.dvs [--little]

The corpus has, per form, one statement with low operands (register 0 where the form allows it,
the smallest immediate) and one with high operands (register 31, the largest immediate), plus
register 13; branches go backward, forward and to an external. The check is
gas_object_check.py (bytes where no relocation applies, the normalised relocation lists), the
vxcasm run must print nothing, powerpc-linux-gnu-objdump -d of the vxcasm object must show the
written mnemonic (or GNU's simplified spelling of it) on every line, and both objects linked at
the same addresses must give the same .text.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, '..', 'support')

# Forms GNU as refuses in little-endian mode.
BIG_ONLY = {'lmw', 'stmw', 'lswi', 'lswx', 'stswi', 'stswx', 'lsx', 'stsi', 'stsx'}


def registers(insn, variant):
    """General-register numbers for a form's GREG operands, fit for its action."""
    action = int(insn.get('action', '0'))
    if action in (1, 2):           # load with update: rA not 0, not rD
        return [[31, 13, 0], [0, 31, 13], [13, 1, 31]][variant]
    if action in (4, 5):           # store with update: rA not 0
        return [[0, 13, 31], [31, 1, 0], [13, 31, 13]][variant]
    if action == 3:                # lmw: rA below rD
        return [[31, 0, 0], [13, 0, 0], [1, 0, 0]][variant]
    if action == 8:                # lswx: rD not rA, not rB
        return [[31, 0, 13], [0, 31, 13], [13, 0, 31]][variant]
    if action == 9:                # lswi: rA outside the loaded registers
        return [[31, 0, 0], [0, 31, 0], [13, 0, 0]][variant]
    return [[0, 13, 31], [31, 0, 13], [13, 31, 0]][variant]


def operand_texts(insn, variant):
    gregs = registers(insn, variant)
    texts, g = [], 0
    low = variant == 0
    for index, op in enumerate(insn.findall('operand')):
        t, name, size = op.get('type').upper(), op.get('name'), int(op.get('size'))
        if t == 'GREG':
            v = gregs[g]
            g += 1
            texts.append(('r%d' if variant == 2 else '%d') % v)
        elif t == 'CRREG':
            texts.append(['0', '7', 'cr5'][variant])
        elif (t == 'SPR_R' or t == 'SPR_W') and insn.get('action') == '27':
            texts.append(['268', '269', '268'][variant])  # mftb reads the time base only
        elif t == 'SPR_R' or t == 'SPR_W':
            texts.append(['1', '9', 'lr'][variant])
        elif t == 'SIMM':
            texts.append(['-32768', '32767', '-1'][variant])
        elif t == 'SIMM_M2':
            texts.append(['-32768', '65535', '0x7FFF'][variant])
        elif t == 'NSIMM':
            texts.append(['-32767', '32768', '1'][variant])
        elif t == 'NSIMM_M2':
            texts.append(['-32767', '32768', '0x7FFF'][variant])
        elif t == 'DISP':
            texts.append(['-32768', '32767', '0'][variant])
        elif t == 'UIMM32':
            texts.append(['0x80000001', '0x0000FFFF', '0xFF0000FF'][variant])
        elif t == 'BO':
            texts.append(['4', '12', '20'][variant] if name == 'BO' else '0')
        elif t == 'BO_4':
            texts.append(['4', '12', '20'][variant])
        elif t == 'UIMM' and name == 'L':
            texts.append('0')
        elif t == 'UIMM_P1':
            # extrwi with n = 32 needs SH 32, which GNU as refuses; it encodes SH 0 here.
            texts.append(['1', '31' if insn.get('action') == '19' else '32', '13'][variant])
        elif t == 'UIMM' and index == 3 and insn.get('action') in ('13', '19', '20'):
            texts.append(['0', '0', '13'][variant])  # b with n + b at most 32
        elif t == 'UIMM' and name == 'NB':
            texts.append(['1', '8', '4'][variant])
        elif t == 'UIMM':
            texts.append(str([0, (1 << size) - 1, 13 if size >= 4 else 1][variant]))
        elif t in ('REL26_PC', 'REL16_PC'):
            texts.append(['back', 'fwd', 'ext'][variant])
        elif t in ('REL26', 'REL16'):
            texts.append(['0', '0x1FFC', '0x7FFC'][variant])
        else:
            raise SystemExit('no operand for type ' + t)
    if 'pexp-required' in insn.attrib:
        texts[1:3] = ['%s(%s)' % (texts[1], texts[2])]
    return texts


def corpus(dvs, little):
    lines = ['\t.extern ext', 'back:']
    forms = []
    for insn in ET.parse(dvs).getroot().iter('instruction'):
        name = insn.get('name')
        if little and name in BIG_ONLY:
            continue
        for variant in range(3):
            texts = operand_texts(insn, variant)
            lines.append('\t%s %s' % (name, ','.join(texts)) if texts else '\t' + name)
            forms.append(name)
    lines.append('fwd:\tor 0,0,0')
    forms.append('or')
    return '\n'.join(lines) + '\n', forms


ROTATES = {'rlwinm', 'rlwimi', 'rlwnm', 'rotlwi', 'rotrwi', 'rotlw', 'slwi', 'srwi', 'clrlwi', 'clrrwi',
           'clrlslwi', 'extlwi', 'extrwi', 'inslwi', 'insrwi'}


# GNU's disassembler prints simplified mnemonics; each written form is accepted with these.
def shown_ok(written, shown):
    w, s = written.rstrip('.'), shown.rstrip('.')
    if w == s or s.startswith(w):
        return True
    families = {
        'add': ('mr',), 'addi': ('li', 'la', 'subi'), 'addis': ('lis', 'subis'), 'addic': ('subic',),
        'or': ('mr', 'nop'), 'ori': ('nop',), 'nor': ('not',), 'cmp': ('cmpw',), 'cmpi': ('cmpwi',),
        'cmpl': ('cmplw',), 'cmpli': ('cmplwi',), 'rlwinm': ('rotlwi', 'clrlwi', 'clrrwi', 'slwi', 'srwi',
        'extlwi', 'extrwi', 'rlwinm'), 'rlwnm': ('rotlw',), 'rlwimi': ('inslwi', 'insrwi'),
        'subf': ('sub',), 'subfc': ('subc',), 'lsx': ('lswx',), 'stsi': ('stswi',), 'stsx': ('stswx',), 'stbrx': ('stwbrx',), 'subo': ('subfo',), 'subc': ('subfc',), 'subco': ('subfco',), 'mfspr': ('mfxer', 'mflr', 'mfctr'),
        'mtspr': ('mtxer', 'mtlr', 'mtctr'), 'mtcrf': ('mtcr',), 'twi': ('tw', 'twi', 'trap'),
        'tw': ('tw', 'trap'), 'la': ('addi', 'li'), 'crxor': ('crclr',), 'cror': ('crmove',), 'crnor': ('crnot',),
        'creqv': ('crset',), 'mcrf': ('mcrf',), 'sync': ('sync', 'hwsync', 'lwsync'),
    }
    if any(s.startswith(alias) for alias in families.get(w, ())):
        return True
    if w.startswith('b'):
        return s.startswith('b')
    if w in ROTATES:
        return s in ROTATES
    if w.startswith('tw'):
        return s.startswith('tw') or s == 'trap'
    if w in ('subi', 'subis', 'subic'):
        return s in ('addi', 'addis', 'addic', 'li', 'lis', 'la')
    return False


def linked_equal(work, text, vx_obj, little):
    """Both objects linked at the same addresses, external given by --defsym: equal .text."""
    sys.path.insert(0, SUPPORT)
    import gas_source  # noqa: E402
    gas_src, gas_obj = os.path.join(work, 'g.s'), os.path.join(work, 'g.o')
    open(gas_src, 'w').write(gas_source.translate_source(text, 4))
    endian = '-mlittle' if little else '-mbig'
    r = subprocess.run(['powerpc-linux-gnu-as', '-many', '-mregnames', endian, '-o', gas_obj, gas_src],
                       capture_output=True, text=True)
    if r.returncode:
        print('gas:', r.stderr[:2000])
        return False
    texts = []
    for obj in (vx_obj, gas_obj):
        exe, raw = obj + '.x', obj + '.bin'
        r = subprocess.run(['powerpc-linux-gnu-ld', '-EL' if little else '-EB', '-Ttext=0x10000',
                            '--defsym', 'ext=0x11000', '-e', '0x10000', '-o', exe, obj],
                           capture_output=True, text=True)
        if r.returncode:
            print('ld:', r.stderr[:2000])
            return False
        subprocess.run(['powerpc-linux-gnu-objcopy', '-O', 'binary', '-j', '.text', exe, raw], check=True)
        texts.append(open(raw, 'rb').read())
    if texts[0] != texts[1]:
        words = [(i, texts[0][i:i + 4].hex(), texts[1][i:i + 4].hex())
                 for i in range(0, min(map(len, texts)), 4) if texts[0][i:i + 4] != texts[1][i:i + 4]]
        print('linked .text differs (offset, vxcasm, gas):', words[:10], len(texts[0]), len(texts[1]))
        return False
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', required=True)
    ap.add_argument('--dvs', required=True)
    ap.add_argument('--little', action='store_true')
    args = ap.parse_args()
    text, forms = corpus(args.dvs, args.little)
    work = tempfile.mkdtemp(prefix='insncorpus')
    src = os.path.join(work, 'insn.s')
    open(src, 'w').write(text)
    options = ['--', '-E'] if args.little else []
    r = subprocess.run([sys.executable, os.path.join(SUPPORT, 'gas_object_check.py'), '--build',
                        args.build, src] + options, capture_output=True, text=True)
    failed = r.stdout.strip() != 'ok'
    if failed:
        print('gas_object_check:', r.stdout[:4000], r.stderr[:2000])
    obj = os.path.join(work, 'insn.obj')
    r = subprocess.run([os.path.join(args.build, 'bin', 'vxcasm')] + (['-E'] if args.little else []) +
                       ['-o', obj, src], capture_output=True, text=True)
    if r.returncode or r.stdout or r.stderr:
        print('vxcasm:', r.returncode, r.stdout, r.stderr)
        failed = True
    dump = subprocess.run(['powerpc-linux-gnu-objdump', '-d', obj], capture_output=True, text=True).stdout
    shown = [m.group(1) for m in re.finditer(r'^\s+[0-9a-f]+:\s+(?:[0-9a-f]{2} ){4}\s*(\S+)', dump, re.M)]
    if len(shown) != len(forms):
        print('objdump shows %d instructions, the corpus has %d' % (len(shown), len(forms)))
        failed = True
    for w, s in zip(forms, shown):
        if not shown_ok(w, s):
            print('objdump shows %s for %s' % (s, w))
            failed = True
    failed |= not linked_equal(work, text, obj, args.little)
    print('failed' if failed else 'ok: %d statements' % len(forms))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
