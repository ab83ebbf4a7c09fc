# g() returns 2.
        .globl g
g:      addi 3,0,2
        bclr 20,0
