# squares.s: a whole program for PowerPC Linux that prints the squares of 1 to 10 in decimal.
# A subroutine called through bl turns each number into digits with divwu; the line is built
# in .bss, addressed with ha()/lo(), and written with one system call after the title.

        .globl  _start
        .sect   .text
_start:
        addis   4,0,ha(title)
        addi    4,4,lo(title)
        li      5,titleend-title-1  # the title without its terminating zero
        bl      write
        addis   30,0,ha(line)
        addi    30,30,lo(line)      # r30: where the next character goes
        li      31,1                # r31: the number to square
next:
        mullw   3,31,31
        bl      decimal
        li      4,32                # a blank between the squares,
        cmpwi   31,10
        blt     put
        li      4,10                # and a line end after the last
put:
        stb     4,0(30)
        addi    30,30,1
        addi    31,31,1
        cmpwi   31,10
        ble     next
        addis   4,0,ha(line)
        addi    4,4,lo(line)
        subf    5,4,30              # the length of the line built
        bl      write
        li      3,0
        li      0,1                 # system call 1: exit
        sc

# write: writes r5 bytes at r4 to standard output.
write:
        li      3,1
        li      0,4                 # system call 4: write
        sc
        blr

# decimal: writes r3 in decimal at r30 and moves r30 past it. The digits come out lowest first,
# so they gather in a small buffer and are copied back in order.
decimal:
        addis   9,0,ha(digits)
        addi    9,9,lo(digits)
        li      10,0                # the digit count
        li      11,10
more:
        divwu   12,3,11
        mullw   8,12,11
        subf    8,8,3               # r3 modulo 10
        addi    8,8,'0
        stbx    8,9,10
        addi    10,10,1
        mr.     3,12
        bne     more
        mtctr   10
copy:
        addi    10,10,-1
        lbzx    8,9,10
        stb     8,0(30)
        addi    30,30,1
        bdnz    copy
        blr

        .sect   .data
title:  .string "The squares of 1 to 10:\n"
titleend:

        .sect   .bss
line:   .space  64
digits: .space  12
