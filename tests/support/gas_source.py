"""Translates vxcasm data sources into GNU as sources, for the subset both dialects share.

Handled: labels, comments, .SECT/.PUSH_SECT/.POP_SECT/.PREV (as .section with flags,
.pushsection, .popsection, .previous), .GLOBL, .EQU, .ALIGN (.balign; in code sections zeros to
a word boundary and then .balignl with the fill word 0x48000004), the aligned data directives
preceded by the alignment that automatic data alignment implies (.ALON/.ALOFF followed), the .UA
forms as plain ones (.UAWORD and .UAHALF as .4byte and .2byte), .SECTION NAME (as .sect, a name
GNU as does not know as data without flags) and .PREVIOUS, .BYTE strings as .ascii, .STRING as .asciz, .SPACE, .ORG, and the
operators HA, HI, LO and the small-data operators as their @ forms. Stabs entries (.stabs,
.stabn) pass unchanged, and names may hold '$' after their first character. Calls of the built-in address
macros (LD_WORD, ST_BYTE, LD_IMM32, ...) get GNU as definitions of those macros at the top. .EXTERN is dropped (gas
takes undefined names as external); .CPUTYPE, .ENDIAN, the supervisor marks .SUPERVISORON and
.SUPERVISOROFF and the merge bounds .MERGE_START and .MERGE_END become comments; .FILE and .LFLAGS
pass unchanged. Anything else raises ValueError: the source is outside the
subset.
"""
import re

CODE_SECTIONS = {'.text', '.init', '.fini'}
GAS_KNOWN = {'.text', '.data', '.bss', '.rodata', '.sdata', '.sdata2', '.sbss', '.sbss2',
             '.data1', '.rodata1', '.init', '.fini'}
OPERATORS = {'ha': '@ha', 'hi': '@h', 'lo': '@l', 'sdaaddr': '@sdai16', 'sda2addr': '@sda2i16',
             'sdabase': '@sdarel', 'sda2base': '@sda2rel', 'sdaoff': '@relsda', 'sda': '@sda21'}
ALIGNED = {'.short': 2, '.long': 4, '.float': 4, '.double': 8}
PLAIN = {'.uaword': '.4byte', '.uahalf': '.2byte', '.uashort': '.short', '.ualong': '.long', '.uafloat': '.float', '.uadouble': '.double',
         '.short': '.short', '.long': '.long', '.float': '.float', '.double': '.double'}
# '$' inside a name (the stabs writer's "L$L" labels); alone it is the location counter.
NAME = r'[A-Za-z_.][A-Za-z0-9_.$]*'
LOCATION = r'(?<![A-Za-z0-9_.$])\$(?![A-Za-z0-9_.$])'

# The assembler's built-in address macros as GNU as macros: an addis of the high adjusted half
# (hi for LD_IMM32) into a register, then the access or ori with the low half. Only the macros
# a source calls are defined, at its top.
BUILTIN_MACROS = {
    'LD_ADDR': ('rt, var', ['addis \\rt,0,(\\var)@ha', 'addic \\rt,\\rt,(\\var)@l']),
    'LD_IMM32': ('rt, var', ['addis \\rt,0,(\\var)@h', 'ori \\rt,\\rt,(\\var)@l']),
    'LD_BYTE': ('rt, var', ['addis \\rt,0,(\\var)@ha', 'lbz \\rt,(\\var)@l(\\rt)']),
    'LD_HWORD': ('rt, var', ['addis \\rt,0,(\\var)@ha', 'lhz \\rt,(\\var)@l(\\rt)']),
    'LD_WORD': ('rt, var', ['addis \\rt,0,(\\var)@ha', 'lwz \\rt,(\\var)@l(\\rt)']),
    'LD_SINGLE': ('ft, rb, var', ['addis \\rb,0,(\\var)@ha', 'lfs \\ft,(\\var)@l(\\rb)']),
    'LD_DOUBLE': ('ft, rb, var', ['addis \\rb,0,(\\var)@ha', 'lfd \\ft,(\\var)@l(\\rb)']),
    'ST_BYTE': ('rs, rb, var', ['addis \\rb,0,(\\var)@ha', 'stb \\rs,(\\var)@l(\\rb)']),
    'ST_HWORD': ('rs, rb, var', ['addis \\rb,0,(\\var)@ha', 'sth \\rs,(\\var)@l(\\rb)']),
    'ST_WORD': ('rs, rb, var', ['addis \\rb,0,(\\var)@ha', 'stw \\rs,(\\var)@l(\\rb)']),
    'ST_SINGLE': ('rs, rb, var', ['addis \\rb,0,(\\var)@ha', 'stfs \\rs,(\\var)@l(\\rb)']),
    'ST_DOUBLE': ('rs, rb, var', ['addis \\rb,0,(\\var)@ha', 'stfd \\rs,(\\var)@l(\\rb)']),
}


def macro_definitions(names):
    out = []
    for name in sorted(names):
        params, body = BUILTIN_MACROS[name]
        out.append('\t.macro %s %s' % (name, params))
        out += ['\t' + line for line in body]
        out.append('\t.endm')
    return out


def split_operands(text):
    parts, depth, quote, escaped, cur = [], 0, None, False, ''
    for c in text:
        if quote:
            cur += c
            # A backslash inside a string escapes the next character, a quote among them.
            if escaped:
                escaped = False
            elif c == '\\':
                escaped = True
            elif c == quote:
                quote = None
        elif c in '"':
            quote = c
            cur += c
        elif c == '(':
            depth += 1
            cur += c
        elif c == ')':
            depth -= 1
            cur += c
        elif c == ',' and depth == 0:
            parts.append(cur.strip())
            cur = ''
        else:
            cur += c
    if cur.strip():
        parts.append(cur.strip())
    return parts


def strip_comment(line):
    quote, escaped = None, False
    for i, c in enumerate(line):
        if quote:
            if escaped:
                escaped = False
            elif c == '\\':
                escaped = True
            elif c == quote:
                quote = None
        elif c == '"':
            quote = c
        elif c == '#':
            return line[:i]
    return line


def byte_value(text):
    """A 32-bit number whose low byte is a negative byte (0xffffff80 to 0xffffffff) is that
    byte for both assemblers; gas warns about the truncation, so it gets the signed value."""
    try:
        v = int(text, 0)
    except ValueError:
        return text
    return str(v - (1 << 32)) if 0xffffff80 <= v <= 0xffffffff else text


def expression(text):
    """Operator calls become @ forms: ha(x+8) -> (x+8)@ha."""
    out = text
    for _ in range(10):
        m = re.search(r'\b(' + '|'.join(OPERATORS) + r')\s*\(', out, re.IGNORECASE)
        if not m:
            break
        start, i, depth = m.start(), m.end(), 1
        while i < len(out) and depth:
            depth += {'(': 1, ')': -1}.get(out[i], 0)
            i += 1
        inner = out[m.end():i - 1]
        if re.search(r'(^|[^A-Za-z0-9_.])-\s*' + NAME, inner) or inner.strip().startswith('-'):
            raise ValueError('negated operand: ' + text)
        out = out[:start] + '(' + inner + ')' + OPERATORS[m.group(1).lower()] + out[i:]
    if '[' in out:
        raise ValueError('repeat count: ' + text)
    return out


class Translator:
    def __init__(self, max_data_align=8):
        self.section = '.text'
        self.stack = []
        self.previous = '.text'
        self.code = {'.text': True, '.init': True, '.fini': True}
        self.aldata = True
        self.max_align = max_data_align
        self.lines = []
        self.macros_used = set()

    def switch(self, name):
        if name != self.section:
            self.previous, self.section = self.section, name

    def section_directive(self, operands):
        m = re.match(r'(' + NAME + r')\s*(\[([A-Za-z]*)\])?\s*(,.*)?$', operands.strip())
        if not m:
            raise ValueError('section: ' + operands)
        name, letters = m.group(1), (m.group(3) or '').lower()
        if name in GAS_KNOWN or name.startswith('.debug_'):
            text = '\t.section %s' % name
        else:
            flags = ''.join(c for c in 'awx' if c in (letters or 'ax'))
            kind = '@nobits' if 'b' in letters else '@progbits'
            text = '\t.section %s,"%s",%s' % (name, flags, kind)
        if name not in self.code:
            self.code[name] = name in CODE_SECTIONS or ('x' in letters)
        return name, text

    def align(self, n):
        if self.code.get(self.section) and n >= 4:
            return ['\t.balign 4,0', '\t.balignl %d,0x48000004' % n]
        return ['\t.balign %d,0' % n]

    def statement(self, label, op, operands):
        out = []
        if label:
            out.append(label + ':')
        if not op:
            return out
        o = op.lower()
        if o == '.sect':
            name, text = self.section_directive(operands)
            self.switch(name)
            out.append(text)
        elif o == '.push_sect':
            name, text = self.section_directive(operands)
            self.stack.append(self.section)
            self.section = name
            out.append(text.replace('.section', '.pushsection', 1))
        elif o == '.pop_sect':
            self.section = self.stack.pop()
            out.append('\t.popsection')
        elif o == '.section':
            # The DWARF 1 writer's spelling: a bare name, data without flags where GNU as does not
            # know the name.
            name, text = self.section_directive(operands)
            if name not in GAS_KNOWN and not name.startswith('.debug_'):
                text = '\t.section %s,"",@progbits' % name
                self.code[name] = False
            self.switch(name)
            out.append(text)
        elif o in ('.prev', '.previous'):
            self.section, self.previous = self.previous, self.section
            out.append('\t.previous')
        elif o == '.extern':
            pass
        elif o in ('.supervisoron', '.supervisoroff'):
            # The supervisor-mode marks of interrupt wrappers have no GNU as counterpart.
            out.append('\t# ' + op)
        elif o in ('.merge_start', '.merge_end'):
            # A mergeable routine's bounds only name a symbol; the code in between is the same.
            out.append('\t# ' + op + ' ' + operands)
        elif o in ('.cputype', '.endian'):
            # The processor and byte order are GNU as options (-m603, -mbig), not directives.
            out.append('\t# ' + op + ' ' + operands)
        elif o in ('.file', '.lflags', '.stabs', '.stabn'):
            out.append('\t%s %s' % (op, operands))
        elif o in ('.globl', '.equ', '.space', '.org'):
            keyword = '.set' if o == '.equ' else o
            texts = [expression(x) for x in split_operands(operands)]
            if o == '.equ':
                # "$" is the location counter here and "." for gas.
                texts = [re.sub(LOCATION, '.', x) for x in texts]
            out.append('\t%s %s' % (keyword, ', '.join(texts)))
        elif o in ('.alon', '.aloff'):
            self.aldata = o == '.alon'
        elif o == '.align':
            n = int(operands.strip(), 0) or 1
            out += self.align(n)
        elif o in PLAIN:
            if o in ALIGNED and self.aldata:
                out.append('\t.balign %d,0' % min(ALIGNED[o], self.max_align))
            out.append('\t%s %s' % (PLAIN[o], ', '.join(expression(x) for x in split_operands(operands))))
        elif o == '.byte':
            for x in split_operands(operands):
                if x.startswith('"'):
                    out.append('\t.ascii ' + x)
                else:
                    out.append('\t.byte ' + byte_value(expression(x)))
        elif o == '.string':
            out.append('\t.asciz ' + ', '.join(split_operands(operands)))
        elif not o.startswith('.'):
            out.append(self.instruction(op, operands))
        else:
            raise ValueError('directive outside the shared subset: ' + op)
        # Labels of aligned data name the aligned location, as vxcasm gives them.
        if label and len(out) > 2 and out[1].startswith('\t.balign'):
            out = out[1:2] + [out[0]] + out[2:]
        return out

    def instruction(self, op, operands):
        """An instruction: the prediction suffix stays on the mnemonic, d(rA) keeps its form,
        register names stay (GNU as reads them under -mregnames), expressions are translated."""
        if op.upper() in BUILTIN_MACROS:
            self.macros_used.add(op.upper())
            op = op.upper()
        suffix = ''
        m = re.match(r'([+-])(\s|$)', operands)
        if m:
            suffix, operands = m.group(1), operands[1:]
        texts = []
        for x in split_operands(operands):
            x = x.strip()
            # "$" is the location; numbers with leading zeros are decimal here, octal for gas.
            x = re.sub(LOCATION, '.', x)
            x = re.sub(r'(?<![A-Za-z0-9_.])0+([0-9]+)\b', r'\1', x)
            d = re.match(r'(.*)\((\s*' + NAME + r'\s*|\s*[0-9]+\s*)\)$', x)
            operator_call = d and d.group(1).strip().lower() in OPERATORS
            if d and d.group(1).strip() and not operator_call:
                texts.append('%s(%s)' % (expression(d.group(1).strip()), d.group(2).strip()))
            elif re.match(r'[A-Za-z]+[0-9]*$', x) and not re.match(r'[0-9]', x):
                texts.append(x)
            else:
                texts.append(expression(x))
        return '\t%s%s %s' % (op, suffix, ', '.join(texts))

    def translate(self, text):
        result = []
        for raw in text.split('\n'):
            line = strip_comment(raw).rstrip()
            if not line.strip():
                continue
            m = re.match(r'\s*(?:(' + NAME + r')\s*:)?\s*(' + NAME + r')?\s*(.*)$', line)
            label, op, operands = m.group(1), m.group(2), m.group(3)
            result += self.statement(label, op, operands)
        return '\n'.join(macro_definitions(self.macros_used) + result) + '\n'


def translate_source(text, max_data_align=8):
    return Translator(max_data_align).translate(text)
