# A whole program for PowerPC Linux, written for vxcasm alone. It calls a subroutine three
# times; each call puts the pass number into the message and writes it to standard output.
# The exit status is the sum of the pass numbers times seven: (1 + 2 + 3) * 7 = 42.
        .globl  _start
        .sect   .text
_start:
        li      31,1            # r31: the pass number
        li      30,0            # r30: the sum of the pass numbers
loop:
        mr      3,31
        bl      say
        add     30,30,31
        addi    31,31,1
        cmpwi   31,3
        ble     loop            # backward branch: three passes
        mulli   3,30,7
        li      0,1             # system call 1: exit, status in r3
        sc

# say: writes "pass N of 3" with N the digit r3; a leaf, so it returns through the link register.
say:
        addis   4,0,ha(msg)
        addi    4,4,lo(msg)
        addi    5,3,'0
        stb     5,5(4)          # the digit stands at offset 5 of the message
        li      3,1             # standard output
        li      5,msgend-msg-1  # the length without the terminating zero
        li      0,4             # system call 4: write
        sc
        blr

        .sect   .data
msg:    .string "pass 0 of 3\n"
msgend:
