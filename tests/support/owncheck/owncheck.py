#!/usr/bin/env python3
"""Structural checker of the own debug format ("._" records) in an assembly file.

Written from the record shapes of the format, not from its writer. It joins continuation lines
("\t._type\t," and "\t._pmisc\t,") to their record and checks:
  - no record line reaches 512 characters;
  - the item count and kinds of every "._type" shape;
  - every type number a record names is predefined (below 256) or defined by a "._type" record
    of the file before it; a pointer may name a type whose record comes later (self reference);
  - "._f_s_d"/"._f_x_d" (routines and blocks) against "._end", and "._file" against "._endf",
    are balanced and never closed more often than opened;
  - the deferred records ("._pmisc" 80 and 90: class, template and routine descriptions, call
    records, global-routine marks) stand after the language-marker routine's label and its
    "._pmisc" 50,7 line, inside that routine, and nowhere else.
Usage: owncheck.py FILE...   (status 0 when every file passes; else the faults on stdout)
"""
import re
import sys

LIMIT = 512
SCALARS = set('BHLWCIMYFDQ')
INT = re.compile(r'-?\d+$')


def split_items(text):
    items, cur, quoted = [], '', False
    for c in text:
        if c == '"':
            quoted = not quoted
            cur += c
        elif c == ',' and not quoted:
            items.append(cur)
            cur = ''
        else:
            cur += c
    items.append(cur)
    return items


def is_q(item):
    return len(item) >= 2 and item[0] == '"' and item[-1] == '"'


def is_int(item):
    return bool(INT.match(item))


class Checker:
    def __init__(self, name):
        self.name = name
        self.faults = []

    def fault(self, line_no, text):
        self.faults.append('%s:%d: %s' % (self.name, line_no, text))

    def records(self, lines):
        """(line number, directive, items) per record, continuations joined."""
        out = []
        for no, line in enumerate(lines, 1):
            if len(line) >= LIMIT:
                self.fault(no, 'line of %d characters' % len(line))
            m = re.match(r'\t(\._[a-z_]+)\t?(.*)$', line)
            if not m:
                out.append((no, None, line))
                continue
            directive, rest = m.group(1), m.group(2)
            if directive in ('._type', '._pmisc') and rest.startswith(','):
                if not out or out[-1][1] != directive:
                    self.fault(no, 'continuation of %s without its record' % directive)
                    continue
                out[-1][2].extend(split_items(rest[1:]))
                continue
            out.append((no, directive, split_items(rest) if rest else []))
        return out

    def check_type(self, no, items, defined, refs):
        if len(items) < 3 or not is_int(items[0]) or len(items[1]) != 1:
            self.fault(no, 'bad ._type head %r' % items[:3])
            return
        n, c, rest = int(items[0]), items[1], items[3:]
        name = items[2]
        if c not in 'SU' and not is_q(name):
            self.fault(no, 'type %d: name item %r not quoted' % (n, name))
        ok = True
        if c in SCALARS:
            ok = not rest
        elif c == 'N':
            if rest[:1] == ['""']:
                ok = len(rest) >= 2 and is_int(rest[1])
                rest = rest[2:]
            ok = ok and len(rest) % 2 == 0 and all(is_q(rest[i]) and is_int(rest[i + 1]) for i in range(0, len(rest), 2))
        elif c == 'A':
            ok = len(rest) == 3 and all(map(is_int, rest))
            refs.append((no, int(rest[0]) if ok else 0, False))
        elif c == 'Z':
            ok = len(rest) == 2 and all(map(is_int, rest))
            refs.append((no, int(rest[0]) if ok else 0, False))
        elif c in 'SU':
            ok = (name == '' or is_q(name)) and len(rest) >= 1 and is_int(rest[0]) and (len(rest) - 1) % 3 == 0
            if ok:
                for i in range(1, len(rest), 3):
                    q, t, o = rest[i:i + 3]
                    if not (is_q(q) and is_int(t) and is_int(o)):
                        ok = False
                    else:
                        # A structure member may name a structure whose description is under
                        # way (it reached this one through a pointer): forward to an S or U.
                        refs.append((no, int(t), 'SU'))
        elif c == 'P':
            ok = len(rest) == 1 and is_int(rest[0])
            if ok:
                refs.append((no, int(rest[0]), True))
        elif c == 'x':
            ok = len(rest) >= 6 and all(map(is_int, rest)) and rest[:3] == ['65', '0', '0']
            if ok:
                count = int(rest[4])
                params = rest[5:-1]
                ok = rest[-1] == '0' and (len(params) == count if count >= 0 else (count == -1 and not params))
                refs.append((no, int(rest[3]), False))
                for p in params:
                    refs.append((no, int(p), False))
        elif c == 'g':
            ok = len(rest) == 2 and rest[0] in ('0', '1') and is_int(rest[1]) and name == '""'
        elif c == 'T':
            ok = len(rest) == 1 and is_int(rest[0])
            if ok:
                refs.append((no, int(rest[0]), False))
        else:
            ok = False
        if not ok:
            self.fault(no, 'bad ._type %s shape: %r' % (c, items))
        if n < 256 and c != 'T':
            self.fault(no, 'type record for predefined number %d' % n)
        if n in defined and defined[n] != c and not (c in 'AZ' and defined[n] in 'AZ'):
            self.fault(no, 'type %d defined twice' % n)
        defined.setdefault(n, c)

    def check(self, text):
        lines = text.split('\n')
        if lines and lines[-1] == '':
            lines.pop()
        recs = self.records(lines)
        defined, refs = {}, []
        depth, files = 0, 0
        marker = None       # index of the marker routine's ._f_s_d
        marker_open = None  # depth at which it opened
        after_version = False
        inside_marker = False
        for idx, (no, d, items) in enumerate(recs):
            if d is None:
                if inside_marker and not after_version and items.endswith(':'):
                    pass
                continue
            if d == '._type':
                self.check_type(no, items, defined, refs)
                continue
            # type references of variable and routine records, checked when read
            where = {'._v_a_d': 2, '._v_r_d': 2, '._v_s_d': 2, '._v_x_r': 1, '._v_x_d': 0, '._f_s_d': 2,
                     '._f_x_d': 2, '._v_c_d': 2}
            if d in where:
                k = where[d]
                if len(items) <= k or not is_int(items[k]):
                    self.fault(no, 'bad %s record %r' % (d, items))
                elif int(items[k]) != 0 or d not in ('._f_s_d', '._f_x_d'):
                    refs.append((no, int(items[k]), False))
            if d in ('._f_s_d', '._f_x_d') and depth > 0 and items and items[0] not in ('', ) \
                    and not items[0].startswith('"__KVD'):
                pass  # a secondary entry point of the open routine: it opens nothing
            elif d in ('._f_s_d', '._f_x_d'):
                depth += 1
                if items and items[0].startswith('"__KVD'):
                    if marker is not None:
                        self.fault(no, 'second marker routine')
                    marker, marker_open, inside_marker = idx, depth, True
            elif d == '._end':
                if depth == 0:
                    self.fault(no, '._end without an open routine or block')
                else:
                    if inside_marker and depth == marker_open:
                        inside_marker = False
                    depth -= 1
            elif d == '._file':
                files += 1
            elif d == '._endf':
                if files == 0:
                    self.fault(no, '._endf without ._file')
                else:
                    files -= 1
            elif d == '._pmisc':
                head = items[:2]
                if head == ['50', '7']:
                    if not inside_marker:
                        self.fault(no, 'marker ._pmisc outside the marker routine')
                    else:
                        label = recs[idx - 1][2] if idx > 0 and recs[idx - 1][1] is None else ''
                        if not label.endswith(':'):
                            self.fault(no, 'marker ._pmisc not right after its label')
                        after_version = True
                elif head[:1] in (['80'], ['90']):
                    deferred = head[:1] == ['90'] or items[1] in ('84', '77', '105', '116') or \
                        (items[1] in ('82', '122') and not automatic_ref(items))
                    if deferred and not (inside_marker and after_version):
                        self.fault(no, 'deferred record %r outside the marker routine' % items[:3])
                elif head[:1] == ['57']:
                    if len(items) != 8 or items[1] != '$' or items[5:] != ['4', '0', '0']:
                        self.fault(no, 'bad jump-table record %r' % items)
        if depth != 0:
            self.fault(len(lines), '%d routine or block record(s) left open' % depth)
        if files != 0:
            self.fault(len(lines), '%d ._file record(s) left open' % files)
        seen, kinds = {}, {}
        for no, d, items in recs:
            if d == '._type' and len(items) > 1 and is_int(items[0]):
                seen.setdefault(int(items[0]), no)
                kinds.setdefault(int(items[0]), items[1])
        for no, n, forward in refs:
            if n < 256:
                continue
            first = seen.get(n)
            if first is None:
                self.fault(no, 'type %d named but never defined' % n)
            elif first > no and not (forward is True or (forward and kinds.get(n) in forward)):
                self.fault(no, 'type %d named before its record' % n)
        return not self.faults


def automatic_ref(items):
    """A reference record of an automatic symbol ([80, 82, 2, ...]) stands where the symbol does;
    a pointer-to-member record cannot tell, so it is accepted anywhere."""
    return (items[1] == '82' and len(items) > 2 and items[2] == '2') or items[1] == '122'


def main(argv):
    ok = True
    for path in argv[1:]:
        c = Checker(path)
        if not c.check(open(path, encoding='latin-1').read()):
            ok = False
            print('\n'.join(c.faults))
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
