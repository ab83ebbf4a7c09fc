#!/usr/bin/env python3
"""Writes straight.ir with N unused TNs more, so that the unit's next TN number is 89 + N.

Usage: many_tns.py N OUT.ir
"""
import os
import sys

n, out = int(sys.argv[1]), sys.argv[2]
src = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'straight.ir')).read()
extra = ''.join('  tn t%d\n' % i for i in range(n))
open(out, 'w').write(src.replace('  tn r\n', '  tn r\n' + extra, 1))
