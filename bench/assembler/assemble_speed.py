#!/usr/bin/env python3
"""Assembly speed and memory of vxcasm against GNU as, on generated sources of several shapes.

Each shape is a generated source in the subset both assemblers share, translated for GNU as by
tests/support/gas-compat (the macro shape is written in each assembler's own macro syntax):
  plain     integer instructions with register and immediate operands, no labels
  branchy   labels, forward and backward branches, calls, ha()/lo() relocations and some data
  data      .long, .short, .byte, .string, .space and .align with labels
  macro     calls of a three-instruction macro and repeat blocks that expand to instructions
  debug     the branchy shape under -g
  warnings  the plain shape where every line draws a warning
  compiler  the instruction mix of vxcgen's output (registers and numbers), repeated to size
Each assembler runs several times, the two taking turns; the script prints one row per shape and
size with the best wall and CPU (user + system) time of each, their ratios, vxcasm's time per
line and each one's peak resident memory (KiB) with its size per 1,000 lines.

With --check the two objects of each shape's smallest source are compared as well (the bytes of
.text and .data outside relocated fields, and their relocations; under -g the debug sections,
which the two write differently, are not compared), the warnings shape must report one warning
per line, and the script exits 1 when something differs or an assembler fails. Nothing here is a
pass/fail on time.

Usage: assemble_speed.py [--build build-opt] [--lines 200000,1000000] [--shapes plain,data]
                         [--runs 3] [--check]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, '..', '..', 'tests', 'support')
GAS_FLAGS = ['-many', '-mregnames', '-mbig']

# Plain instructions; {r}, {s} and {t} are registers that change from block to block, {i} a
# small constant, {u} an unsigned one.
PLAIN = [
    'addi    {r},{s},{i}', 'addis   {r},{s},{u}', 'add     {r},{s},{t}', 'add.    {r},{s},{t}',
    'subf    {r},{s},{t}', 'subfc   {r},{s},{t}', 'subfe   {r},{s},{t}', 'neg     {r},{s}',
    'mullw   {r},{s},{t}', 'mulli   {r},{s},{i}', 'mulhwu  {r},{s},{t}', 'divw    {r},{s},{t}',
    'divwu   {r},{s},{t}', 'addic   {r},{s},{i}', 'addic.  {r},{s},{i}', 'addze   {r},{s}',
    'and     {r},{s},{t}', 'andc    {r},{s},{t}', 'andi.   {r},{s},{u}', 'andis.  {r},{s},{u}',
    'or      {r},{s},{t}', 'ori     {r},{s},{u}', 'oris    {r},{s},{u}', 'xor     {r},{s},{t}',
    'xori    {r},{s},{u}', 'nand    {r},{s},{t}', 'nor     {r},{s},{t}', 'eqv     {r},{s},{t}',
    'extsb   {r},{s}', 'extsh   {r},{s}', 'cntlzw  {r},{s}', 'slw     {r},{s},{t}',
    'srw     {r},{s},{t}', 'sraw    {r},{s},{t}', 'srawi   {r},{s},{sh}', 'cmpw    {r},{s}',
    'cmpwi   {s},{i}', 'cmplw   {r},{s}', 'cmplwi  {s},{u}', 'cmpw    3,{r},{t}',
    'rlwinm  {r},{s},{sh},0,28', 'rlwinm. {r},{s},{sh},16,31', 'rlwimi  {r},{s},{sh},8,15',
    'rlwnm   {r},{s},{t},0,31', 'lwz     {r},{d}({s})', 'lwzu    {r},{d}({s})', 'lhz     {r},{d}({s})',
    'lha     {r},{d}({s})', 'lbz     {r},{d}({s})', 'stw     {r},{d}({s})', 'stwu    {r},{d}({s})',
    'sth     {r},{d}({s})', 'stb     {r},{d}({s})', 'lwzx    {r},{s},{t}', 'stwx    {r},{s},{t}',
    'lmw     28,{d}({s})', 'stmw    28,{d}({s})', 'mtspr   9,{r}', 'mfspr   {r},8', 'mtcrf   255,{r}',
]
# Lines that each draw a warning: a 64-bit compare form and special registers this processor
# does not know.
NOISY = ['cmp     0,1,{r},{s}', 'cmpi    0,1,{r},{i}', 'mtspr   {spr},{r}', 'mfspr   {r},{spr}']

# The instruction mix of vxcgen's own output for the bench kernels (bench/codegen) and the run
# fixtures (tests/codegen/run/fixtures): the instructions that name no symbol or label, each
# mnemonic about as often as there and with its commonest operands, spread evenly over one cycle.
# Like vxcgen's output the source names the processor first, so that the floating-point
# instructions are known.
COMPILER = [
    'addc    3,3,4', 'xori    3,3,0xdef', 'xoris   3,3,0x9abc', 'stw     3,0x10(1)', 'lwz     3,0x8(1)',
    'addc    4,4,3', 'xori    4,4,0x1', 'xoris   5,6,0x8000', 'stw     3,0x8(1)', 'lwz     3,0x10(1)',
    'addc    4,4,5', 'xori    6,6,0x1', 'xoris   11,11,0xffff', 'addi    3,0,0x0', 'addc    3,3,5',
    'addic   3,3,0x1', 'xori    3,3,0x1', 'stw     3,0x18(1)', 'xoris   7,4,0x7fff', 'lwz     4,0xc(1)',
    'addc    3,3,4', 'xori    3,3,0xdef', 'xoris   3,3,0x9abc', 'stw     4,0xc(1)', 'lwz     4,0x14(1)',
    'addc    4,4,3', 'ori     3,31,0x0', 'xori    4,4,0x1', 'xoris   5,6,0x8000', 'addc    4,4,5',
    'xori    6,6,0x1', 'stw     3,0x10(1)', 'lwz     3,0x8(1)', 'xoris   11,11,0xffff', 'bclr    0x14,0x0',
    'cmpi    0,0x0,3,0x0', 'rlwinm  4,4,0x2,0x1f,0x1f', 'stwu    1,-24(1)', 'addc    3,3,5',
    'xori    3,3,0x1', 'xoris   7,4,0x7fff', 'stw     3,0x8(1)', 'addc    3,3,4', 'lwz     3,0x10(1)',
    'xori    3,3,0xdef', 'xoris   3,3,0x9abc', 'addc    4,4,3', 'addi    1,1,0x18', 'cmp     0,0x0,3,4',
    'cmpl    0,0x0,4,6', 'mfcr    4', 'stw     3,0x18(1)', 'xori    4,4,0x1', 'lwz     4,0xc(1)',
    'xoris   5,6,0x8000', 'addc    4,4,5', 'addic   3,3,0x0', 'xori    6,6,0x1', 'stw     4,0xc(1)',
    'xoris   11,11,0xffff', 'addc    3,3,5', 'lwz     4,0x14(1)', 'xori    3,3,0x1', 'addc    3,3,4',
    'xoris   7,4,0x7fff', 'stw     3,0x10(1)', 'xori    3,3,0xdef', 'lwz     3,0x8(1)', 'addc    4,4,3',
    'xoris   3,3,0x9abc', 'xori    4,4,0x1', 'addc    4,4,5', 'cmpli   0,0x0,4,0x5', 'crxor   6,6,6',
    'mflr    0', 'mtlr    0', 'slwi    4,4,0x2', 'stw     3,0x8(1)', 'subfc   3,4,3', 'xoris   5,6,0x8000',
    'lwz     3,0x10(1)', 'xori    6,6,0x1', 'addc    3,3,5', 'xoris   11,11,0xffff', 'stw     3,0x18(1)',
    'addi    1,1,0x10', 'xori    3,3,0x1', 'lwz     4,0xc(1)', 'addc    3,3,4', 'xoris   7,4,0x7fff',
    'ori     4,28,0x0', 'xori    3,3,0xdef', 'addc    4,4,3', 'stw     4,0xc(1)', 'lwz     4,0x14(1)',
    'xoris   3,3,0x9abc', 'addic   6,4,0x64', 'xori    4,4,0x1', 'addc    4,4,5', 'stw     3,0x10(1)',
    'xoris   5,6,0x8000', 'addc    3,3,5', 'xori    6,6,0x1', 'lwz     3,0x8(1)', 'xoris   11,11,0xffff',
    'addc    3,3,4', 'xori    3,3,0x1', 'stw     3,0x8(1)', 'lwz     3,0x10(1)', 'xoris   7,4,0x7fff',
    'addc    4,4,3', 'xori    3,3,0xdef', 'bclr    0x14,0x0', 'cmpi    0,0x0,7,0x0',
    'rlwinm  4,4,0x1,0x1f,0x1f', 'stwu    1,-16(1)', 'stw     3,0x18(1)', 'xoris   3,3,0x9abc',
    'addc    4,4,5', 'addi    3,0,0x1', 'xori    4,4,0x1', 'lwz     4,0xc(1)', 'addc    3,3,5',
    'xoris   5,6,0x8000', 'stw     4,0xc(1)', 'xori    6,6,0x1', 'lwz     4,0x14(1)', 'addc    3,3,4',
    'xoris   11,11,0xffff', 'xori    3,3,0x1', 'stw     3,0x10(1)', 'addic   31,3,0x1', 'addc    4,4,3',
    'xoris   7,4,0x7fff', 'xori    3,3,0xdef', 'lwz     3,0x8(1)', 'addc    4,4,5', 'stw     3,0x8(1)',
    'xoris   3,3,0x9abc', 'xori    4,4,0x1', 'lwz     3,0x10(1)', 'addc    3,3,5', 'xoris   5,6,0x8000',
    'xori    6,6,0x1', 'stw     3,0x18(1)', 'addc    3,3,4', 'adde    3,3,5', 'addi    3,0,0x0',
    'addis   4,0,0x1', 'addme   5,9', 'addze   5,9', 'and     6,4,7', 'andc    4,4,6', 'andi.   6,7,0x7',
    'bcctr   0x14,0x0', 'bcctrl  0x14,0x1e', 'cmp     0,0x0,4,6', 'cmpl    0,0x0,3,4', 'cntlzw  6,4',
    'divw    4,4,6', 'divwu   6,4,7', 'extsb   3,3', 'extsh   3,3', 'fabs    1,1', 'fadd    1,1,2',
    'fadds   1,2,3', 'fcmpo   0,2,3', 'fcmpu   0,1,2', 'fctiw   2,1', 'fctiwz  2,1', 'fdiv    1,1,2',
    'fdivs   1,1,2', 'fmr     1,31', 'fmul    1,2,3', 'fmuls   4,2,3', 'fneg    4,2', 'frsp    3,3',
    'fsub    1,1,2', 'fsubs   1,2,3', 'lbz     3,0x0(3)', 'lbzx    5,5,3', 'lfd     1,0x8(1)',
    'lfdx    1,1,0', 'lfs     1,0x8(1)', 'lha     6,0x0(6)', 'lhax    4,4,6', 'lhz     5,0x0(5)',
    'lwz     4,0xc(1)', 'lwzx    3,3,4', 'mfcr    6', 'mtctr   3', 'mulhwu  11,10,6', 'mulli   7,4,0x64',
    'mullw   6,6,7', 'nand    8,7,9', 'neg     6,4', 'nor     6,4,4', 'or      3,3,4', 'ori     4,30,0x0',
    'oris    7,4,0x1', 'slw     8,4,6', 'sraw    6,4,6', 'srawi   6,4,0x3', 'srw     9,9,6',
    'srwi    6,10,0x1f', 'stb     3,0x0(5)', 'stfd    1,0x8(1)', 'stfdx   1,1,0', 'stfs    2,0x14(1)',
    'sth     3,0x0(5)', 'sthx    3,5,6', 'stwux   1,1,12', 'stwx    4,1,0', 'subfe   3,5,3',
    'subfic  6,6,0x41e', 'subic   3,3,0x1', 'xor     3,3,4', 'xori    3,3,0x1', 'xoris   11,11,0xffff',
    'addc    4,4,3', 'stw     4,0xc(1)', 'xori    3,3,0xdef', 'xoris   7,4,0x7fff', 'addc    4,4,5',
    'lwz     4,0x14(1)', 'xori    4,4,0x1', 'xoris   3,3,0x9abc', 'stw     3,0x10(1)', 'addc    3,3,5',
    'lwz     3,0x8(1)', 'xori    6,6,0x1', 'xoris   5,6,0x8000', 'addc    3,3,4', 'addic   3,3,0x1',
    'stw     3,0x8(1)', 'xori    3,3,0x1', 'xoris   11,11,0xffff', 'addc    4,4,3', 'lwz     3,0x10(1)',
    'xori    3,3,0xdef', 'stw     3,0x18(1)', 'xoris   7,4,0x7fff', 'addc    4,4,5', 'lwz     4,0xc(1)',
    'xori    4,4,0x1', 'addi    1,1,0x18', 'addc    3,3,5', 'xoris   3,3,0x9abc', 'stw     4,0xc(1)',
    'bclr    0x14,0x0', 'cmpi    0,0x0,3,0x5', 'rlwinm  6,6,0x2,0x1f,0x1f', 'stwu    1,-32(1)',
    'xori    6,6,0x1', 'addc    3,3,4', 'xoris   5,6,0x8000', 'lwz     4,0x14(1)', 'stw     3,0x10(1)',
    'xori    3,3,0x1', 'addc    4,4,3', 'xoris   11,11,0xffff', 'lwz     3,0x8(1)', 'xori    3,3,0xdef',
    'addc    4,4,5', 'xoris   7,4,0x7fff', 'stw     3,0x8(1)', 'addc    3,3,5', 'xori    4,4,0x1',
    'addic   3,3,0x0', 'xoris   3,3,0x9abc', 'lwz     3,0x10(1)', 'stw     3,0x18(1)', 'addc    3,3,4',
    'ori     3,27,0x0', 'xori    6,6,0x1', 'xoris   5,6,0x8000', 'addc    4,4,3', 'lwz     4,0xc(1)',
    'xori    3,3,0x1', 'addi    1,1,0x10', 'stw     4,0xc(1)', 'xoris   11,11,0xffff', 'addc    4,4,5',
    'xori    3,3,0xdef', 'lwz     4,0x14(1)', 'xoris   7,4,0x7fff', 'addc    3,3,5', 'cmpli   0,0x0,8,0x5',
    'crxor   6,6,6', 'mflr    0', 'mtlr    0', 'slwi    4,3,0x2', 'stw     3,0x10(1)', 'subfc   6,6,4',
    'xori    4,4,0x1', 'xoris   3,3,0x9abc', 'addc    3,3,4', 'lwz     3,0x8(1)', 'xori    6,6,0x1',
    'stw     3,0x8(1)', 'xoris   5,6,0x8000', 'addc    4,4,3', 'xori    3,3,0x1', 'lwz     3,0x10(1)',
    'addc    4,4,5', 'xoris   11,11,0xffff', 'stw     3,0x18(1)', 'xori    3,3,0xdef', 'addic   6,4,0x64',
    'addc    3,3,5', 'xoris   7,4,0x7fff', 'lwz     4,0xc(1)', 'xori    4,4,0x1', 'stw     4,0xc(1)',
    'addi    3,0,0x1', 'cmp     0,0x0,3,5', 'cmpl    0,0x0,3,5', 'mfcr    3', 'addc    3,3,4',
    'xoris   3,3,0x9abc', 'xori    6,6,0x1', 'lwz     4,0x14(1)', 'addc    4,4,3', 'stw     3,0x10(1)',
    'xoris   5,6,0x8000', 'xori    3,3,0x1', 'addc    4,4,5', 'bclr    0x14,0x0', 'cmpi    0,0x0,4,0x0',
    'rlwinm  6,6,0x1,0x1f,0x1f', 'stwu    1,-40(1)', 'xoris   11,11,0xffff', 'lwz     3,0x8(1)',
    'stw     3,0x8(1)', 'xori    3,3,0xdef', 'addc    3,3,5', 'xoris   7,4,0x7fff', 'ori     3,31,0x0',
    'xori    4,4,0x1', 'addc    3,3,4', 'lwz     3,0x10(1)', 'stw     3,0x18(1)', 'xoris   3,3,0x9abc',
    'xori    6,6,0x1', 'addc    4,4,3', 'lwz     4,0xc(1)', 'xoris   5,6,0x8000', 'stw     4,0xc(1)',
    'xori    3,3,0x1', 'addic   31,3,0x1', 'addc    4,4,5', 'addi    3,0,0x0', 'xoris   11,11,0xffff',
    'xori    3,3,0xdef', 'addc    3,3,5', 'lwz     4,0x14(1)', 'stw     3,0x10(1)', 'xoris   7,4,0x7fff',
    'xori    4,4,0x1', 'addc    3,3,4', 'lwz     3,0x8(1)', 'stw     3,0x8(1)', 'xoris   3,3,0x9abc',
    'xori    6,6,0x1', 'addc    4,4,3',
]

# One block of the branchy shape. {k} is the block number, {n} the next block, {c} a block further
# on (a forward call) and {p} an earlier one (a backward call); {i} a small constant.
BLOCK = [
    'fn{k}:',
    '        addis   9,0,ha(d{k})',
    '        lwz     3,lo(d{k})(9)',
    '        addi    4,3,{i}',
    '        add     5,3,4',
    '        subf.   6,5,3',
    '        and     7,5,6',
    '        or      8,7,3',
    '        rlwinm  10,8,3,0,28',
    '        slw     11,10,4',
    '        cmpwi   5,{i}',
    '        bc      4,2,tl{k}',
    '        stw     5,lo(d{k})(9)',
    '        lbzx    12,9,3',
    '        stbu    12,1(9)',
    '        mullw   3,3,4',
    '        divwu   4,3,5',
    '        mtspr   9,4',
    '        mfspr   0,8',
    '        lhz     6,lo(h{k})(9)',
    '        sth     6,lo(h{k}+2)(9)',
    'tl{k}:',
    '        bc      12,2,fn{k}',
    '        bl      fn{c}',
    '        bl      fn{p}',
    '        crxor   6,6,6',
    '        b       fn{n}',
]
BLOCK_DATA = ['d{k}:   .long   {k}, {i}', 'h{k}:   .short  {i}, 0']
BLOCK_EXTRA = ['        .byte   1, 2, {b}', '        .string "block {k}"']

# One block of the data shape: 16 lines.
DATA = [
    'dv{k}:  .long   {k}, {i}, {u}',
    '        .short  {i}, {b}',
    '        .byte   {b}, 1, 2, 3',
    'ds{k}:  .string "item {k} of the table"',
    '        .align  4',
    '        .long   dv{k}',
    '        .space  {sp}',
    'dw{k}:  .short  {u}',
    '        .byte   "ab", {b}',
    '        .align  2',
    '        .long   {u}, {k}',
    '        .string "x"',
    '        .space  3',
    '        .align  8',
    '        .long   ds{k}, 7',
    '        .byte   {b}',
]

# The macro shape: a three-instruction macro in each assembler's syntax, called with changing
# arguments, and a repeat block every 8 calls.
MACRO_BODY = ['addi    {rd},{ra},{v}', 'add     {rd},{rd},{ra}', 'rlwinm  {rd},{rd},3,0,28']
REPEAT_BODY = ['addi    3,3,1', 'stw     3,8(1)']


def values(k):
    return {'k': k, 'r': 3 + k % 9, 's': 12 + k % 7, 't': 20 + k % 11, 'i': (k * 37) % 2000 - 1000,
            'u': (k * 53) % 65536, 'sh': k % 32, 'd': (k * 4) % 4096 - 2048, 'b': k % 256,
            'spr': 1000 + k % 20, 'sp': 1 + k % 13}


def line_values(templates):
    """The values of line I of block K of a shape whose blocks are TEMPLATES once: they change
    from line to line."""
    return lambda blocks, k, i: values(k * (len(templates) + 7) + i)


def branchy_values(blocks, k, i):
    return {'k': k, 'n': (k + 1) % blocks, 'c': (k + 5) % blocks, 'p': (k + blocks - 3) % blocks,
            'i': (k * 37) % 1000, 'b': k % 256}


def indented(templates):
    return ['        ' + t for t in templates]


TEXT, DATA_SECTION = '        .sect   .text', '        .sect   .data'

# The generated shapes. Each source is made of blocks, and each block adds lines to one or more
# sections: per shape the lines before the sections, the sections (first line, then the rows
# of templates a block adds, each with "every": only blocks whose number it divides add them),
# the number of blocks for LINES, the values of line I of block K (as a function of the block
# count, K and I), whether they are the same for a whole block, and whether the source stops
# at LINES lines after the sections' first lines.
GENERATED = {
    'plain': ([], [(TEXT, [(indented(PLAIN), 1)])], lambda n: -(-n // len(PLAIN)), line_values(PLAIN),
              False, True),
    'warnings': ([], [(TEXT, [(indented(NOISY), 1)])], lambda n: -(-n // len(NOISY)), line_values(NOISY),
                 False, True),
    'compiler': (['        .cputype "603/F"'], [(TEXT, [(indented(COMPILER), 1)])],
                 lambda n: -(-n // len(COMPILER)), line_values(COMPILER), False, True),
    'branchy': ([], [(TEXT, [(BLOCK, 1)]), (DATA_SECTION, [(BLOCK_DATA, 1), (BLOCK_EXTRA, 4)])],
                lambda n: max(1, n // (len(BLOCK) - 2)), branchy_values, True, False),
    'data': ([], [(DATA_SECTION, [(DATA, 1)])], lambda n: max(1, n // len(DATA)),
             lambda blocks, k, i: values(k), True, False),
}


def generated_source(shape, lines):
    """The lines of SHAPE's source for LINES, as GENERATED describes it."""
    lead, sections, block_count, value_of, per_block, exact = GENERATED[shape]
    blocks = block_count(lines)
    texts = [[first] for first, _ in sections]
    made = 0
    for k in range(blocks):
        block_values = value_of(blocks, k, 0) if per_block else None
        for (_, rows), text in zip(sections, texts):
            for templates, every in rows:
                if k % every:
                    continue
                for i, t in enumerate(templates):
                    if exact and made == lines:
                        break
                    text.append(t.format(**(block_values or value_of(blocks, k, i))))
                    made += 1
    return lead + [line for text in texts for line in text]


def macro_sources(lines):
    """The vxcasm and the GNU as source of the macro shape: LINES calls and repeat blocks."""
    names = {'rd': 'rd', 'ra': 'ra', 'v': 'v'}
    escaped = {key: '\\' + name for key, name in names.items()}
    vx = ['        .sect   .text', '        .macro  tri, rd, ra, v']
    vx += ['        ' + t.format(**names) for t in MACRO_BODY] + ['        .mend']
    gas = ['\t.section .text', '\t.macro tri rd, ra, v']
    gas += ['\t' + t.format(**escaped) for t in MACRO_BODY] + ['\t.endm']
    for j in range(lines):
        if j % 8 == 7:
            count = 2 + j % 5
            vx += ['        .rept   %d' % count] + ['        ' + t for t in REPEAT_BODY] + ['        .endrept']
            gas += ['\t.rept %d' % count] + ['\t' + t for t in REPEAT_BODY] + ['\t.endr']
        else:
            v = values(j)
            call = 'tri     %d,%d,%d' % (v['r'], v['s'], v['i'])
            vx.append('        ' + call)
            gas.append('\t' + call)
    return '\n'.join(vx) + '\n', '\n'.join(gas) + '\n'


# name: (vxcasm source lines for LINES, vxcasm and GNU as options, warnings expected per line)
SHAPES = {
    'plain': (lambda n: generated_source('plain', n), [], 0),
    'branchy': (lambda n: generated_source('branchy', n), [], 0),
    'data': (lambda n: generated_source('data', n), [], 0),
    'macro': (None, [], 0),
    'debug': (lambda n: generated_source('branchy', n), ['-g'], 0),
    'warnings': (lambda n: generated_source('warnings', n), [], 1),
    'compiler': (lambda n: generated_source('compiler', n), [], 0),
}


def write_sources(shape, lines, work):
    """Writes v.s and g.s for SHAPE; returns the number of source lines."""
    make = SHAPES[shape][0]
    vx_src, gas_src = os.path.join(work, 'v.s'), os.path.join(work, 'g.s')
    if make is None:
        vx_text, gas_text = macro_sources(lines)
        with open(gas_src, 'w') as f:
            f.write(gas_text)
    else:
        vx_text = '\n'.join(make(lines)) + '\n'
    with open(vx_src, 'w') as f:
        f.write(vx_text)
    if make is not None:
        with open(gas_src, 'w') as f:
            subprocess.run([sys.executable, os.path.join(SUPPORT, 'gas-compat'), '--source', vx_src],
                           check=True, stdout=f)
    return vx_text.count('\n')


def measure(argv, cwd, quiet, peak_too):
    """Runs argv once: (wall seconds, CPU seconds, peak resident KiB or 0, the end of standard
    error). Fails when the program fails, or writes to standard error while QUIET.

    The program runs as this process's child, and its CPU time is what the system counts for
    it, in microseconds. Its peak is another matter: a child of this Python process counts
    Python's own pages in its peak (the peak survives exec), so with PEAK_TOO GNU time, itself
    small, starts the program and reports the peak; its CPU time is then left out, as GNU time
    counts in hundredths of a second, as coarse as a tenth of a run of 200,000 lines, and adds
    its own start to the program's time."""
    err = tempfile.TemporaryFile(mode='w+')
    usage_file = os.path.join(cwd, 'usage')
    timed = peak_too and os.access('/usr/bin/time', os.X_OK)
    runner = ['/usr/bin/time', '-f', '%M', '-o', usage_file] if timed else []
    start = time.perf_counter()
    p = subprocess.Popen(runner + argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=err)
    _, status, usage = os.wait4(p.pid, 0)
    elapsed = time.perf_counter() - start
    cpu, peak = usage.ru_utime + usage.ru_stime, usage.ru_maxrss if peak_too else 0
    if timed:
        with open(usage_file) as f:
            peak = int(f.read().split()[-1])
    size = err.seek(0, os.SEEK_END)
    err.seek(max(0, size - 500))
    text = err.read()
    status = os.waitstatus_to_exitcode(status)
    if status != 0 or (quiet and text):
        raise RuntimeError('%s: status %d\n%s' % (' '.join(argv), status, text))
    return elapsed, cpu, peak, text


def best_of(commands, cwd, runs):
    """Per command (argv, quiet): the best wall time, the best CPU time of RUNS runs, the peak
    of one more run under GNU time, and the last standard error. The commands take turns, so
    that a change in the machine's load falls on all of them alike."""
    results = [[] for _ in commands]
    peaks = [measure(argv, cwd, quiet, True)[2] for argv, quiet in commands]
    for _ in range(runs):
        for (argv, quiet), kept in zip(commands, results):
            kept.append(measure(argv, cwd, quiet, False))
    return [(min(r[0] for r in kept), min(r[1] for r in kept), peak, kept[-1][3])
            for kept, peak in zip(results, peaks)]


def compare(vx_obj, gas_obj):
    """The differences in code, data and their relocations between the two objects, as
    gas_object_check.py sees them."""
    sys.path.insert(0, SUPPORT)
    import gas_object_check as chk
    vs, vr = chk.read_elf(vx_obj)
    gs, gr = chk.read_elf(gas_obj)
    names = ('.text', '.data')
    vr = [r for r in vr if r[0] in names]
    gr = [r for r in gr if r[0] in names]
    problems = []
    for name in names:
        # A section that one assembler leaves out and the other writes empty is the same.
        v, g = vs.get(name, {'size': 0, 'data': b''}), gs.get(name, {'size': 0, 'data': b''})
        if v['size'] != g['size']:
            problems.append('section %s: %d bytes, GNU as %d' % (name, v['size'], g['size']))
        elif chk.masked(name, vr + gr, v['data']) != chk.masked(name, vr + gr, g['data']):
            problems.append('section %s: bytes differ' % name)
    if vr != gr:
        extra = sorted(set(vr) ^ set(gr))[:5]
        problems.append('relocations differ, for example %s' % extra)
    return problems


def check_warnings(stderr, expected):
    m = re.search(r'Errors: (\d+), Warnings: (\d+)', stderr)
    found = (int(m.group(1)), int(m.group(2))) if m else None
    return [] if found == (0, expected) else ['expected 0 errors and %d warnings, the summary says %s' %
                                              (expected, found)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default='build-opt')
    ap.add_argument('--lines', default='200000,1000000', help='source sizes, comma separated')
    ap.add_argument('--shapes', default=','.join(SHAPES), help='shapes, comma separated')
    ap.add_argument('--runs', type=int, default=3)
    ap.add_argument('--check', action='store_true', help="compare the objects of each shape's smallest source")
    args = ap.parse_args()
    sizes = sorted(int(x) for x in args.lines.split(','))
    shapes = args.shapes.split(',')
    unknown = [s for s in shapes if s not in SHAPES]
    if unknown:
        print('unknown shapes: %s (known: %s)' % (', '.join(unknown), ', '.join(SHAPES)))
        return 1
    vxcasm = os.path.join(os.path.abspath(args.build), 'bin', 'vxcasm')
    gas = shutil.which('powerpc-linux-gnu-as')
    if not os.access(vxcasm, os.X_OK) or not gas:
        print('needs %s and powerpc-linux-gnu-as' % vxcasm)
        return 1
    work = tempfile.mkdtemp(prefix='bench_assemble')
    rows, problems = [], []
    print('best of %d interleaved runs: wall and CPU (user + system) seconds; vxcasm microseconds per line; '
          'peak resident memory in KiB and KiB per 1,000 lines' % args.runs)
    print('%-9s %8s %8s %8s %6s %8s %8s %6s %7s %9s %9s %7s %7s' % (
        'shape', 'lines', 'vx wall', 'gas wall', 'ratio', 'vx cpu', 'gas cpu', 'ratio', 'vx us/l',
        'vx KiB', 'gas KiB', 'vx /1k', 'gas /1k'))
    try:
        for shape in shapes:
            _, options, warnings = SHAPES[shape]
            for size in sizes:
                count = write_sources(shape, size, work)
                vx, gs = best_of([([vxcasm] + options + ['-o', 'v.obj', 'v.s'], not warnings),
                                  ([gas] + GAS_FLAGS + options + ['-o', 'g.o', 'g.s'], True)], work, args.runs)
                if args.check and size == sizes[0]:
                    found = compare(os.path.join(work, 'v.obj'), os.path.join(work, 'g.o'))
                    if warnings:
                        found += check_warnings(vx[3], count - 1)
                    problems += ['%s: %s' % (shape, p) for p in found]
                rows.append((shape, count) + vx[:3] + gs[:3])
                print('%-9s %8d %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f %7.2f %9d %9d %7.1f %7.1f' % (
                    shape, count, vx[0], gs[0], vx[0] / gs[0] if gs[0] else 0.0, vx[1], gs[1],
                    vx[1] / gs[1] if gs[1] else 0.0, 1e6 * vx[0] / count, vx[2], gs[2],
                    1000.0 * vx[2] / count, 1000.0 * gs[2] / count), flush=True)
    except (RuntimeError, subprocess.CalledProcessError) as e:
        print(e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if problems:
        print('the objects differ:\n  ' + '\n  '.join(problems))
        return 1
    if args.check:
        print('objects equal')
    return 0


if __name__ == '__main__':
    sys.exit(main())
