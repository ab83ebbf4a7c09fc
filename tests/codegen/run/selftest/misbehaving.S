# Routines that break the calling convention in one way each, for call_checked's self-test, and
# two that keep it: one uses every preserved register class and restores it, one calls out
# through a clobbering stub.

        .include "clobber_stub.inc"

        .macro ROUTINE name
        .text
        .globl \name
        .type \name, @function
        .balign 4
\name:
        .endm

        ROUTINE bad_r20                 # changes r20
        addi %r20, %r20, 1
        li %r3, 0
        blr

        ROUTINE bad_cr3                 # changes cr3 only
        crnot 13, 13
        li %r3, 0
        blr

        ROUTINE bad_f15                 # changes f15
        fneg %f15, %f15
        li %r3, 0
        blr

        ROUTINE bad_sp                  # returns with sp 16 bytes lower
        stwu %r1, -16(%r1)
        li %r3, 0
        blr

        ROUTINE bad_chain               # overwrites the caller's back-chain word
        li %r0, 0x77
        stw %r0, 0(%r1)
        li %r3, 0
        blr

        ROUTINE bad_frame               # writes the caller's frame above the link-register word
        stw %r3, 12(%r1)
        li %r3, 0
        blr

        ROUTINE bad_r11                 # returns r11 as it found it
        mr %r3, %r11
        blr

        ROUTINE bad_ctr                 # returns ctr as it found it
        mfctr %r3
        blr

        ROUTINE bad_r5                  # returns the argument register that carries no argument
        mr %r3, %r5
        blr

        # Saves r14, r31, f14, cr2-cr4 and the link register, uses them, restores them, and returns
        # a + b computed across a call of the stub `add_stub` (which clobbers every volatile register).
        ROUTINE good_keeper
        stwu %r1, -48(%r1)
        mflr %r0
        stw %r0, 52(%r1)
        mfcr %r12
        stw %r12, 8(%r1)
        stw %r14, 12(%r1)
        stw %r31, 16(%r1)
        stfd %f14, 24(%r1)
        mr %r14, %r3
        mr %r31, %r4
        fsub %f14, %f14, %f14
        crclr 9
        crset 17
        bl add_stub
        add %r3, %r14, %r31
        lfd %f14, 24(%r1)
        lwz %r14, 12(%r1)
        lwz %r31, 16(%r1)
        lwz %r12, 8(%r1)
        mtcrf 0x38, %r12
        lwz %r0, 52(%r1)
        mtlr %r0
        addi %r1, %r1, 48
        blr

        # Keeps a + b in the volatile r10 across a call of add_stub: the stub's clobbering shows.
        ROUTINE leaky_r10
        stwu %r1, -16(%r1)
        mflr %r0
        stw %r0, 20(%r1)
        add %r10, %r3, %r4
        bl add_stub
        add %r3, %r3, %r10
        lwz %r0, 20(%r1)
        mtlr %r0
        addi %r1, %r1, 16
        blr

        # Returns a long long in r3:r4 from its two words swapped.
        ROUTINE good_swap64
        mr %r0, %r3
        mr %r3, %r4
        mr %r4, %r0
        blr

        CLOBBER_STUB add_stub, c_add, i32, 0
        CLOBBER_STUB sum10_stub, c_sum10, i32, 2

        # Calls sum10_stub with ten arguments 1..10 (two on the stack) and returns the sum.
        ROUTINE good_sum10
        stwu %r1, -32(%r1)
        mflr %r0
        stw %r0, 36(%r1)
        li %r0, 9
        stw %r0, 8(%r1)
        li %r0, 10
        stw %r0, 12(%r1)
        .irp r, 3, 4, 5, 6, 7, 8, 9, 10
        li %r\r, \r - 2
        .endr
        bl sum10_stub
        lwz %r0, 36(%r1)
        mtlr %r0
        addi %r1, %r1, 32
        blr

        .section .note.GNU-stack, "", @progbits
