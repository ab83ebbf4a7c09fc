#!/usr/bin/env python3
"""Prints the part of a post-phase dump ("-trN" or "-tsN") that belongs to one program unit, so
that a test can compare one unit's blocks with text written for it.

    dump_unit.py DUMPFILE UNIT

A part starts at its "-trN dump" heading and holds the line "Cur_Pu = UNIT."; blank lines
around it and blanks at the ends of lines are left out. Exits with 1 when no part names UNIT.
"""
import re
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    parts, part = [], None
    for line in open(sys.argv[1], encoding='latin-1').read().split('\n'):
        if re.match(r'^-t[rs]\d+ dump', line):
            part = []
            parts.append(part)
        if part is not None:
            part.append(line.rstrip())
    found = [part for part in parts
             if any(line.startswith('Cur_Pu = ' + sys.argv[2] + '.') for line in part)]
    for part in found:
        print('\n'.join(part).strip('\n'))
    if not found:
        sys.exit('no dump of unit ' + sys.argv[2])


if __name__ == '__main__':
    main()
