#!/usr/bin/env python3
"""Reference evaluator of vxcasm expressions, written from the operator table alone.

Values are unsigned 32-bit; "/" divides signed (truncating, the one overflowing quotient wraps),
"%" is unsigned, ">>" is an arithmetic shift of 32 bits, shift counts outside 0..31 give 0,
comparisons are signed and give 1 or 0, "&&", "||" and "!!" give 1 or 0. Numbers are decimal
(leading zeros stay decimal), 0x, 0b or 0o; a character constant is an apostrophe and one
character or escape. HA, HI and LO take the halves of a value.

The module also parses into a tree that gas_compat renders in GNU as syntax, and evaluates a
tree with GNU as's 64-bit arithmetic to tell which expressions the two dialects share.
"""
import random

MASK = 0xffffffff

# operator: (precedence, kind) for binary operators
BINARY = {
    '+': 15, '-': 15, '&': 16, '|': 16, '^': 16, '*': 17, '/': 17, '>>': 17, '<<': 17, '%': 17,
    '==': 9, '!=': 9, '>=': 9, '>': 9, '<=': 9, '<': 9, '&&': 2, '||': 2,
}
PREFIX = {'+': 19, '-': 19, '~': 19, '!!': 4, 'HA': 19, 'HI': 19, 'LO': 19}
ESCAPES = {'t': 9, 'n': 10, 'f': 12, 'r': 13}


def s32(v):
    v &= MASK
    return v - (1 << 32) if v & 0x80000000 else v


def tokenize(text):
    toks, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c in ' \t':
            i += 1
            continue
        if c == "'":
            i += 1
            if text[i] != '\\':
                toks.append(('num', ord(text[i]) & 0xff, "'" + text[i]))
                i += 1
                continue
            start = i
            i += 1
            e = text[i]
            if e in ESCAPES:
                v, i = ESCAPES[e], i + 1
            elif e in '01234567':
                j = i
                while j < n and j - i < 3 and text[j] in '01234567':
                    j += 1
                v, i = int(text[i:j], 8) & 0xff, j
            elif e == 'x':
                j = i + 1
                limit = 3 if text[j] == '0' else 2
                while j < n and j - (i + 1) < limit and text[j] in '0123456789abcdefABCDEF':
                    j += 1
                v, i = int(text[i + 1:j], 16) & 0xff, j
            else:
                v, i = ord(e), i + 1
            if v & 0x80:
                v |= 0xffffff00
            toks.append(('num', v, "'" + text[start:i]))
            continue
        if c.isdigit():
            j = i
            while j < n and (text[j].isalnum()):
                j += 1
            word = text[i:j].lower()
            if word.startswith('0x'):
                v = int(word[2:] or '0', 16)
            elif word.startswith('0b'):
                v = int(word[2:] or '0', 2)
            elif word.startswith('0o'):
                v = int(word[2:] or '0', 8)
            else:
                v = int(word)
            toks.append(('num', v & MASK, text[i:j]))
            i = j
            continue
        if c.isalpha():
            j = i
            while j < n and text[j].isalpha():
                j += 1
            toks.append(('word', text[i:j].upper(), text[i:j]))
            i = j
            continue
        two = text[i:i + 2]
        if two in ('>>', '<<', '==', '!=', '>=', '<=', '&&', '||', '!!'):
            toks.append(('op', two, two))
            i += 2
            continue
        toks.append(('op', c, c))
        i += 1
    return toks


def parse(text):
    """Parses into a tree: ('num', v, spelling) | ('pre', op, x) | ('bin', op, a, b)."""
    toks = tokenize(text)
    pos = [0]

    def peek():
        return toks[pos[0]] if pos[0] < len(toks) else ('end', None, '')

    def operand():
        t = peek()
        pos[0] += 1
        if t[0] == 'num':
            return ('num', t[1], t[2])
        if t[0] == 'op' and t[1] == '(':
            e = expression(0)
            assert peek()[1] == ')', text
            pos[0] += 1
            return e
        if t[0] == 'word' and t[1] in ('HA', 'HI', 'LO'):
            return ('pre', t[1], operand())
        if t[0] == 'op' and t[1] in PREFIX:
            # A prefix operator binds everything of higher or equal precedence after it.
            return ('pre', t[1], expression(PREFIX[t[1]] + 1))
        raise ValueError('bad expression: ' + text)

    def expression(min_prec):
        left = operand()
        while True:
            t = peek()
            if t[0] != 'op' or t[1] not in BINARY or BINARY[t[1]] < min_prec:
                return left
            op = t[1]
            pos[0] += 1
            right = expression(BINARY[op] + 1)
            left = ('bin', op, left, right)

    tree = expression(0)
    assert pos[0] == len(toks), text
    return tree


def shift(a, count, left):
    c = s32(count)
    if c < 0 or c > 31:
        return 0
    if left:
        return (a << c) & MASK
    return (s32(a) >> c) & MASK


def fold(op, a, b):
    if op == '+': return (a + b) & MASK
    if op == '-': return (a - b) & MASK
    if op == '&': return a & b
    if op == '|': return a | b
    if op == '^': return a ^ b
    if op == '*': return (a * b) & MASK
    if op == '/':
        if b == 0:
            raise ZeroDivisionError
        x, y = s32(a), s32(b)
        q = abs(x) // abs(y)
        return (q if (x < 0) == (y < 0) else -q) & MASK
    if op == '%':
        if b == 0:
            raise ZeroDivisionError
        return a % b
    if op == '>>': return shift(a, b, False)
    if op == '<<': return shift(a, b, True)
    if op == '==': return int(a == b)
    if op == '!=': return int(a != b)
    if op == '>=': return int(s32(a) >= s32(b))
    if op == '>': return int(s32(a) > s32(b))
    if op == '<=': return int(s32(a) <= s32(b))
    if op == '<': return int(s32(a) < s32(b))
    if op == '&&': return int(a != 0 and b != 0)
    if op == '||': return int(a != 0 or b != 0)
    raise ValueError(op)


def evaluate_tree(t):
    if t[0] == 'num':
        return t[1] & MASK
    if t[0] == 'pre':
        v = evaluate_tree(t[2])
        op = t[1]
        if op == '+': return v
        if op == '-': return (-v) & MASK
        if op == '~': return (~v) & MASK
        if op == '!!': return int(v == 0)
        if op == 'HA': return ((v >> 16) + ((v >> 15) & 1)) & 0xffff
        if op == 'HI': return v >> 16
        if op == 'LO': return v & 0xffff
    return fold(t[1], evaluate_tree(t[2]), evaluate_tree(t[3]))


def evaluate(text):
    return evaluate_tree(parse(text))


def render(t, rng):
    """vxcasm text of a tree; parentheses where precedence needs them, sometimes more."""
    if t[0] == 'num':
        return t[2]
    if t[0] == 'pre':
        inner = render(t[2], rng)
        if t[1] in ('HA', 'HI', 'LO'):
            return t[1] + '(' + inner + ')'
        # Wrapped whole: "!!" binds looser than the binary operators around it.
        return '(' + t[1] + '(' + inner + '))'
    a, b = render(t[2], rng), render(t[3], rng)
    return '(' + a + ' ' + t[1] + ' ' + b + ')' if rng.random() < 0.9 else '(' + a + t[1] + b + ')'


def random_number(rng):
    v = rng.choice([rng.randrange(0, 16), rng.randrange(0, 1 << 16), rng.randrange(0, 1 << 32),
                    0x7fffffff, 0x80000000, 0xffffffff])
    form = rng.randrange(6)
    if form == 0:
        return ('num', v, hex(v))
    if form == 1:
        return ('num', v, '0b' + bin(v)[2:])
    if form == 2:
        return ('num', v, '0o' + oct(v)[2:])
    if form == 3:
        c = rng.choice('ABCXYZabcxyz019')
        return ('num', ord(c), "'" + c)
    return ('num', v, str(v))


def random_tree(rng, budget):
    """A tree of at most `budget` operands; divisors that evaluate to 0 become 1."""
    if budget <= 1 or rng.random() < 0.25:
        t = random_number(rng)
        if rng.random() < 0.2:
            t = ('pre', rng.choice(['-', '~', '!!', 'HA', 'HI', 'LO', '+']), t)
        return t
    left = rng.randrange(1, budget)
    a = random_tree(rng, left)
    b = random_tree(rng, budget - left)
    op = rng.choice(list(BINARY))
    if op in ('/', '%') and evaluate_tree(b) == 0:
        b = ('num', 1, '1')
    return ('bin', op, a, b)


def items(t):
    if t[0] == 'num':
        return 1
    if t[0] == 'pre':
        return 1 + items(t[2]) if t[1] != '+' else items(t[2])
    return 1 + items(t[2]) + items(t[3])


def generate(seed, count):
    rng = random.Random(seed)
    out = []
    while len(out) < count:
        t = random_tree(rng, rng.randrange(1, 12))
        if items(t) > 40:
            continue
        out.append(render(t, rng))
    return out


def gas_value(t):
    """GNU as's value of a tree (64-bit, comparisons -1) or None outside the shared subset."""
    LOW, HIGH = -(1 << 31), 1 << 32

    def ok(v):
        return v is not None and LOW <= v < HIGH

    if t[0] == 'num':
        return t[1] if t[1] < 0x80000000 else None
    if t[0] == 'pre':
        v = gas_value(t[2])
        if not ok(v) or t[1] in ('HA', 'HI', 'LO', '+'):
            return None
        if t[1] == '-': r = -v
        elif t[1] == '~': r = ~v
        else: r = int(v == 0)
        return r if ok(r) else None
    a, b = gas_value(t[2]), gas_value(t[3])
    if not ok(a) or not ok(b):
        return None
    op = t[1]
    if op in ('<<', '>>', '/', '%', '*') and (a < 0 or b < 0 or a >= 0x80000000 or b >= 0x80000000):
        return None
    if op in ('<<', '>>') and b > 31:
        return None
    if op in ('==', '!=', '<', '>', '<=', '>=') and (a >= 0x80000000 or b >= 0x80000000):
        return None
    if op in ('/', '%') and b == 0:
        return None
    if op == '+': r = a + b
    elif op == '-': r = a - b
    elif op == '*': r = a * b
    elif op == '/': r = a // b
    elif op == '%': r = a % b
    elif op == '<<': r = a << b
    elif op == '>>': r = a >> b
    elif op == '&': r = a & b
    elif op == '|': r = a | b
    elif op == '^': r = a ^ b
    elif op in ('&&', '||'): r = int(bool(a) and bool(b)) if op == '&&' else int(bool(a) or bool(b))
    else:
        r = int({'==': a == b, '!=': a != b, '<': a < b, '>': a > b, '<=': a <= b, '>=': a >= b}[op])
    return r if ok(r) else None
