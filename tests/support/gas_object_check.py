#!/usr/bin/env python3
"""Assembles a vxcasm source with vxcasm and, translated by gas-compat, with GNU as, and
compares the two objects: the bytes of every section where no relocation applies, and the
normalised relocation lists (section, offset, type, symbol, addend; a section symbol counts as
its section's name). GNU as leaves 0 in the relocated field of a RELA object while vxcasm stores
the value, so relocated bytes are not compared. Prints "ok", or the differences and exits 1.

    gas_object_check.py --build BUILD SOURCE [-- VXCASM OPTIONS]
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gas_source  # noqa: E402

WIDTH16 = {3, 4, 5, 6, 32, 102, 103, 104, 105, 106, 107, 108, 111, 112, 113, 114, 116, 33, 34, 35, 36}


def read_elf(path):
    data = open(path, 'rb').read()
    if data[:4] != b'\x7fELF':
        raise ValueError(path + ': not ELF')
    e = '>' if data[5] == 2 else '<'
    shoff, = struct.unpack_from(e + 'I', data, 32)
    shnum, shstrndx = struct.unpack_from(e + 'HH', data, 48)
    heads = [struct.unpack_from(e + '10I', data, shoff + 40 * i) for i in range(shnum)]

    def cstr(at):
        end = data.index(b'\0', at)
        return data[at:end].decode('latin-1')

    names = [cstr(heads[shstrndx][4] + h[0]) for h in heads]
    sections = {}
    for i, h in enumerate(heads):
        body = b'' if h[1] == 8 else data[h[4]:h[4] + h[5]]
        sections[names[i]] = {'index': i, 'type': h[1], 'size': h[5], 'data': body, 'head': h}
    symbols = []
    for h in heads:
        if h[1] == 2:
            strings = heads[h[6]][4]
            for at in range(h[4], h[4] + h[5], 16):
                name, value, size, info, other, shndx = struct.unpack_from(e + 'IIIBBH', data, at)
                sym = cstr(strings + name)
                if info & 15 == 3:
                    sym = names[shndx]
                symbols.append(sym)
    relocs = []
    for i, h in enumerate(heads):
        if h[1] == 4:
            target = names[h[7]]
            for at in range(h[4], h[4] + h[5], 12):
                offset, info, addend = struct.unpack_from(e + 'III', data, at)
                relocs.append((target, offset, info & 0xFF, symbols[info >> 8], addend))
    return sections, sorted(relocs)


def masked(section, relocs, data):
    b = bytearray(data)
    for target, offset, rtype, _, _ in relocs:
        if target != section:
            continue
        width = 2 if rtype in WIDTH16 else 4
        start = offset - 1 if rtype == 109 else offset
        for k in range(max(start, 0), min(offset + width, len(b))):
            b[k] = 0
    return bytes(b)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', required=True)
    ap.add_argument('--max-data-align', type=int, default=4)
    ap.add_argument('source')
    ap.add_argument('options', nargs='*')
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix='gascheck')
    text = open(args.source, encoding='latin-1').read()
    translated = gas_source.translate_source(text, args.max_data_align)
    gas_file = os.path.join(work, 'g.s')
    open(gas_file, 'w').write(translated)
    vx_obj = os.path.join(work, 'v.obj')
    gas_obj = os.path.join(work, 'g.o')
    r = subprocess.run([os.path.join(args.build, 'bin', 'vxcasm')] + args.options +
                       ['-o', vx_obj, args.source], capture_output=True, text=True)
    if r.returncode or r.stdout or r.stderr:
        print('vxcasm failed:', r.returncode, r.stdout, r.stderr)
        return 1
    elf = 'el' if '-E' in args.options else 'eb'
    r = subprocess.run(['powerpc-linux-gnu-as', '-many', '-mregnames', '-m' + ('little' if elf == 'el' else 'big'),
                        '-o', gas_obj, gas_file], capture_output=True, text=True)
    if r.returncode:
        print('gas failed:', r.stderr, translated)
        return 1
    vs, vr = read_elf(vx_obj)
    gs, gr = read_elf(gas_obj)
    problems = []
    for name, s in vs.items():
        if s['type'] not in (1, 8) or name.startswith('.rela'):
            continue
        g = gs.get(name)
        if g is None:
            problems.append('section %s missing from the gas object' % name)
            continue
        if s['size'] != g['size']:
            problems.append('section %s: size %d, gas %d' % (name, s['size'], g['size']))
            continue
        if masked(name, vr + gr, s['data']) != masked(name, vr + gr, g['data']):
            problems.append('section %s: bytes %s, gas %s' % (name, s['data'].hex(), g['data'].hex()))
    if vr != gr:
        problems.append('relocations differ:\n  vxcasm %s\n  gas    %s' % (vr, gr))
    if problems:
        print('\n'.join(problems))
        print('translated source:\n' + translated)
        return 1
    print('ok')
    return 0


if __name__ == '__main__':
    sys.exit(main())
