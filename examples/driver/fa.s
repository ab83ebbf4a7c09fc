# f() returns 40.
        .globl f
f:      addi 3,0,40
        bclr 20,0
