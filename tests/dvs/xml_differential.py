#!/usr/bin/env python3
"""The description parser against Python's XML reader.

Generates documents in the subset both accept (elements, attributes in single or double
quotes, comments, an optional leading <?xml ...?>, LF or CRLF line ends, no text, no entities,
no '_' in names), parses each with "dvsdump -x" and with xml.etree.ElementTree, and compares
the two trees printed in dvsdump's form: one line per element and per attribute, indented by
depth, attributes in document order. Usage: xml_differential.py DVSDUMP [COUNT] [SEED]
"""
import os
import random
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

NAME_START = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'
NAME_REST = NAME_START + '0123456789-.'
# Characters that XML keeps as written inside an attribute value (no whitespace other than
# the blank, which XML would normalise, and no '<' or '&').
VALUE_CHARS = NAME_REST + ' !#$%()*+,/:;=?@[]^_`{|}~>'


def name(rng):
    return rng.choice(NAME_START) + ''.join(rng.choice(NAME_REST) for _ in range(rng.randint(0, 8)))


def value(rng, quote):
    other = "'" if quote == '"' else '"'
    chars = VALUE_CHARS + other
    return ''.join(rng.choice(chars) for _ in range(rng.randint(0, 20)))


def blank(rng):
    return rng.choice(['', ' ', '  ', '\t', '\n', '\n  ', ' \n\t'])


def comment(rng):
    body = ''.join(rng.choice(NAME_REST + ' <>!?') for _ in range(rng.randint(0, 15)))
    body = body.replace('--', '-').rstrip('-')  # XML forbids "--" inside a comment
    return '<!--' + body + '-->'


def element(rng, depth):
    tag = name(rng)
    attrs, seen = [], set()
    for _ in range(rng.randint(0, 4)):
        n = name(rng)
        if n in seen:
            continue
        seen.add(n)
        q = rng.choice('"\'')
        attrs.append(' ' * rng.randint(1, 2) + n + blank(rng) + '=' + blank(rng) + q + value(rng, q) + q)
    head = '<' + tag + ''.join(attrs) + blank(rng)
    children = rng.randint(0, 4) if depth < 4 else 0
    if children == 0 and rng.random() < 0.5:
        return head + '/>'
    inner = ''
    for _ in range(children):
        inner += blank(rng)
        if rng.random() < 0.2:
            inner += comment(rng) + blank(rng)
        inner += element(rng, depth + 1)
    return head + '>' + inner + blank(rng) + '</' + tag + blank(rng) + '>'


def document(rng):
    text = ''
    if rng.random() < 0.5:
        text += '<?xml version="1.0"?>' + blank(rng)
    if rng.random() < 0.3:
        text += comment(rng) + blank(rng)
    # The root must have an end tag: a lone empty element is refused by our parser.
    root = element(rng, 0)
    if root.endswith('/>'):
        tag = root[1:].split(' ')[0].split('/')[0].split('\t')[0].split('\n')[0]
        root = root[:-2] + '></' + tag + '>'
    text += root + blank(rng)
    if rng.random() < 0.3:
        text += comment(rng)
    text += '\n'
    if rng.random() < 0.4:
        text = text.replace('\n', '\r\n')
    return text


def dump(e, depth, out):
    out.append('  ' * depth + '<' + e.tag + '>')
    for k, v in e.attrib.items():
        out.append('  ' * (depth + 1) + '@' + k + '=' + v)
    for c in e:
        dump(c, depth + 1, out)


def main():
    dvsdump = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = random.Random(seed)
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        paths, expected = [], []
        for i in range(count):
            text = document(rng)
            path = os.path.join(tmp, 'doc%04d.dvs' % i)
            with open(path, 'w', newline='') as f:
                f.write(text)
            out = ['== ' + path]
            dump(ET.fromstring(text.encode()), 0, out)
            paths.append(path)
            expected.append('\n'.join(out))
        r = subprocess.run([dvsdump, '-x'] + paths, capture_output=True, text=True)
        if r.returncode != 0:
            print('dvsdump failed (%d): %s%s' % (r.returncode, r.stdout[-2000:], r.stderr))
            return 1
        actual = r.stdout.rstrip('\n').split('\n== ')
        actual = [actual[0]] + ['== ' + a for a in actual[1:]]
        for i, (want, got) in enumerate(zip(expected, actual)):
            if want != got.rstrip('\n'):
                failures += 1
                if failures <= 3:
                    print('document %d differs:\n%s\n--- ours ---\n%s\n--- ElementTree ---\n%s'
                          % (i, open(paths[i], newline='').read(), got, want))
        if len(actual) != len(expected):
            print('%d dumps for %d documents' % (len(actual), len(expected)))
            failures += 1
    print('%d documents, %d differ' % (count, failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
