# macros.s: a whole program built from macros: a write macro, a macro whose labels are unique
# to each expansion, a repeat block, and the built-in macro LD_ADDR loading an address.

        .macro  write, text, length
        LD_ADDR 4,text
        li      5,length
        li      3,1             # standard output
        li      0,4             # write
        sc
        .mend

        .macro  say, words
        .sect   .data
msg!:   .string words
        .sect   .text
        addis   4,0,ha(msg!)        # a macro argument keeps its '!', so no LD_ADDR here
        addi    4,4,lo(msg!)
        li      5,msg_end!-msg!-1
        bl      put
        .sect   .data
msg_end!:
        .sect   .text
        .mend

        .globl  _start
        .sect   .text
_start:
        say     "macros, "
        say     "repeat blocks: "
        .rept   3
        write   star, 1
        .endrept
        write   newline, 1
        li      3,0
        li      0,1             # exit
        sc

put:    li      3,1
        li      0,4
        sc
        blr

        .sect   .data
star:   .byte   42
newline: .byte  10
