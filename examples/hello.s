# hello.s: a whole program for PowerPC Linux, in base mnemonics only. It adds the numbers
# 1 to 8 in a counted loop and exits with their sum plus 6, so the exit status is 42.

        .globl  _start
        .sect   .text
_start:
        addi    3,0,6           # r3: the running sum
        addi    4,0,8           # r4: the loop count and the number to add
        mtspr   9,4             # CTR = 8
loop:
        add     3,3,4
        addi    4,4,-1
        bc      16,0,loop       # decrement CTR, branch while it is not zero
        addi    0,0,1           # system call 1: exit, status in r3
        sc
