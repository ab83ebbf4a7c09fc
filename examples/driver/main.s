# Calls f and g from the library libab.lib and exits with their sum (40 + 2 = 42).
        .globl _start
        .extern f
        .extern g
_start: bl f
        or 31,3,3
        bl g
        add 3,3,31
        addi 0,0,1
        sc
