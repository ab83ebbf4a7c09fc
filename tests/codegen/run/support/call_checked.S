# call_checked for the run harness (GNU as): calls the routine named in the block vx_cc with the
# registers the block gives (canaries in r14-r31, f14-f31 and cr2-cr4, poison in every volatile
# register that carries no argument, including ctr and xer), then writes back what the routine
# left in r1-r4, r13-r31, f14-f31 and cr, the back-chain word at 0(sp) and the guard words at
# 8(sp) to 71(sp), which a routine must not write (the caller's frame). run_harness.c fills
# the block and compares. The routine is entered through blrl so that ctr keeps its poison.
# After the call the stack pointer is taken from the block, so a routine that returns with sp
# moved or the back chain overwritten is reported rather than crashing the harness.

        .set CC_FN, 0
        .set CC_CR_IN, 4
        .set CC_CTR_IN, 8
        .set CC_XER_IN, 12
        .set CC_GPR_IN, 16
        .set CC_FPR_IN, 144
        .set CC_GPR_OUT, 400
        .set CC_FPR_OUT, 528
        .set CC_CR_OUT, 784
        .set CC_SP_IN, 788
        .set CC_CHAIN_IN, 792
        .set CC_CHAIN_OUT, 796
        .set CC_GUARD_IN, 800
        .set CC_GUARD_OUT, 864
        .set GUARD_WORDS, 16

        # Own frame: back chain, link word, guard words at 8, cr at 72, r14-r31 at 76, f14-f31 at 152.
        .set FRAME, 304
        .set CR_SAVE, 72
        .set GPR_SAVE, 76
        .set FPR_SAVE, 152

        .text
        .globl vx_call_checked
        .type vx_call_checked, @function
        .balign 4
vx_call_checked:
        stwu %r1, -FRAME(%r1)
        mflr %r0
        stw %r0, FRAME + 4(%r1)
        mfcr %r0
        stw %r0, CR_SAVE(%r1)
        stmw %r14, GPR_SAVE(%r1)
        .irp f, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31
        stfd %f\f, FPR_SAVE + 8 * (\f - 14)(%r1)
        .endr

        lis %r12, vx_cc@ha
        la %r12, vx_cc@l(%r12)
        stw %r1, CC_SP_IN(%r12)
        lwz %r0, 0(%r1)
        stw %r0, CC_CHAIN_IN(%r12)
        .set cc_i, 0
        .rept GUARD_WORDS
        lwz %r0, CC_GUARD_IN + 4 * cc_i(%r12)
        stw %r0, 8 + 4 * cc_i(%r1)
        .set cc_i, cc_i + 1
        .endr
        # r2 (thread pointer) and r13 (small-data base) are kept: their "before" values go to the block.
        stw %r2, CC_GPR_IN + 4 * 2(%r12)
        stw %r13, CC_GPR_IN + 4 * 13(%r12)
        .irp f, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31
        lfd %f\f, CC_FPR_IN + 8 * \f(%r12)
        .endr
        lwz %r0, CC_FN(%r12)
        mtlr %r0
        lwz %r0, CC_CTR_IN(%r12)
        mtctr %r0
        lwz %r0, CC_XER_IN(%r12)
        mtxer %r0
        lwz %r0, CC_CR_IN(%r12)
        mtcrf 0xff, %r0
        lwz %r0, CC_GPR_IN(%r12)
        .irp r, 3, 4, 5, 6, 7, 8, 9, 10, 11
        lwz %r\r, CC_GPR_IN + 4 * \r(%r12)
        .endr
        lmw %r14, CC_GPR_IN + 4 * 14(%r12)
        lwz %r12, CC_GPR_IN + 4 * 12(%r12)
        blrl

        # r11 is volatile, so it may serve as the base now.
        lis %r11, vx_cc@ha
        la %r11, vx_cc@l(%r11)
        stw %r1, CC_GPR_OUT + 4 * 1(%r11)
        stw %r2, CC_GPR_OUT + 4 * 2(%r11)
        stw %r3, CC_GPR_OUT + 4 * 3(%r11)
        stw %r4, CC_GPR_OUT + 4 * 4(%r11)
        stw %r13, CC_GPR_OUT + 4 * 13(%r11)
        stmw %r14, CC_GPR_OUT + 4 * 14(%r11)
        mfcr %r0
        stw %r0, CC_CR_OUT(%r11)
        .irp f, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31
        stfd %f\f, CC_FPR_OUT + 8 * \f(%r11)
        .endr
        lwz %r2, CC_GPR_IN + 4 * 2(%r11)
        lwz %r13, CC_GPR_IN + 4 * 13(%r11)
        lwz %r1, CC_SP_IN(%r11)
        lwz %r0, 0(%r1)
        stw %r0, CC_CHAIN_OUT(%r11)
        .set cc_i, 0
        .rept GUARD_WORDS
        lwz %r0, 8 + 4 * cc_i(%r1)
        stw %r0, CC_GUARD_OUT + 4 * cc_i(%r11)
        .set cc_i, cc_i + 1
        .endr
        lwz %r0, CC_CHAIN_IN(%r11)
        stw %r0, 0(%r1)

        lwz %r0, CR_SAVE(%r1)
        mtcrf 0xff, %r0
        lmw %r14, GPR_SAVE(%r1)
        .irp f, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31
        lfd %f\f, FPR_SAVE + 8 * (\f - 14)(%r1)
        .endr
        lwz %r0, FRAME + 4(%r1)
        mtlr %r0
        addi %r1, %r1, FRAME
        blr
        .size vx_call_checked, . - vx_call_checked

        .section .note.GNU-stack, "", @progbits
