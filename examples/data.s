# data.s: data, sections, symbols and a conditional, for the listing and the object's tables.
        .sect   .data
        .globl  table
table:  .long   1, 2, 3, 0x7fffffff
ptr:    .long   table+8
msg:    .string "hi"
        .align  8
        .if     0
        frob    1,2             # skipped: never assembled
        .else
flag:   .byte   1
        .endif
        .equ    size, ptr-table
