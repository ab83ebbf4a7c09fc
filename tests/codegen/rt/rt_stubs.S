/* The test library's run-time routines under their own names (GNU as through gcc's
   preprocessor). "RT_STUB name, kind" makes the global routine `name`, which calls the C
   routine vx_rt_<name> with its argument registers unchanged and then overwrites every
   volatile register that the result does not use (r0, r3-r12, f0-f13, cr0, cr1, cr5-cr7, ctr,
   xer), so a caller that keeps a value in a volatile register across a run-time call reads
   garbage. kind: void, i32 (r3), i64 (r3:r4), f (f1). Built with VX_RT_SOFT, floating results
   come back in general registers. Also the divide-check hook variable and its counting hook. */

        .pushsection .rodata
        .balign 8
vx_rt_fpoison:                          /* quiet NaN with a recognisable payload */
        .long 0xfff8bad5, 0x0000f00d
        .popsection

        .macro RT_STUB name, kind
        .text
        .globl \name
        .type \name, @function
        .balign 4
\name:
        stwu %r1, -16(%r1)
        mflr %r0
        stw %r0, 20(%r1)
        bl vx_rt_\name
        .ifc \kind, void
        lis %r3, 0xbad5
        ori %r3, %r3, 3
        .endif
        .ifnc \kind, i64
        .ifnc \kind, i32
        .ifnc \kind, void
        lis %r3, 0xbad5                 /* f: r3 too */
        ori %r3, %r3, 3
        .endif
        .endif
        lis %r4, 0xbad5
        ori %r4, %r4, 4
        .endif
        .irp vx_r, 5, 6, 7, 8, 9, 10, 11
        lis %r\vx_r, 0xbad5
        ori %r\vx_r, %r\vx_r, \vx_r
        .endr
        lis %r12, vx_rt_fpoison@ha
        la %r12, vx_rt_fpoison@l(%r12)
        .ifnc \kind, f
        lfd %f1, 0(%r12)
        .endif
        .irp vx_f, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13
        lfd %f\vx_f, 0(%r12)
        .endr
        lis %r12, 0xbad5
        ori %r12, %r12, 12
        mtctr %r12
        mtxer %r12                      /* sets SO and CA and a byte count */
        mtcrf 0xc7, %r12                /* cr0, cr1, cr5, cr6, cr7 */
        lwz %r0, 20(%r1)
        mtlr %r0
        addi %r1, %r1, 16
        lis %r0, 0xbad5
        blr
        .size \name, . - \name
        .endm

#ifdef VX_RT_SOFT
#define FLOAT_RESULT i32
#define DOUBLE_RESULT i64
#else
#define FLOAT_RESULT f
#define DOUBLE_RESULT f
#endif

        RT_STUB _lldiv, i64
        RT_STUB _ulldiv, i64
        RT_STUB _llmod, i64
        RT_STUB _ullmod, i64
        RT_STUB _d_dtoi, i32
        RT_STUB _d_dtou, i32
        RT_STUB __isignumd, i32
        RT_STUB __usignumd, i32
        RT_STUB _d_dtoll, i64
        RT_STUB _d_dtoull, i64
        RT_STUB _d_lltod, DOUBLE_RESULT
        RT_STUB _d_ulltod, DOUBLE_RESULT
        RT_STUB _f_lltof, FLOAT_RESULT
        RT_STUB _f_ulltof, FLOAT_RESULT
        RT_STUB __llsl, i64
        RT_STUB __llsr, i64
        RT_STUB __lasr, i64
        RT_STUB __fremf, FLOAT_RESULT
        RT_STUB __fremd, DOUBLE_RESULT
        RT_STUB _f_add, i32
        RT_STUB _f_sub, i32
        RT_STUB _f_mul, i32
        RT_STUB _f_div, i32
        RT_STUB _f_neg, i32
        RT_STUB _d_add, i64
        RT_STUB _d_sub, i64
        RT_STUB _d_mul, i64
        RT_STUB _d_div, i64
        RT_STUB _d_neg, i64
        RT_STUB _f_ftod, i64
        RT_STUB _d_dtof, i32
        RT_STUB _f_itof, i32
        RT_STUB _d_itod, i64
        RT_STUB _f_ftoi, i32
        RT_STUB _f_utof, i32
        RT_STUB _d_utod, i64
        RT_STUB _f_ftou, i32
        RT_STUB _f_feq, i32
        RT_STUB _f_fne, i32
        RT_STUB _f_fgt, i32
        RT_STUB _f_flt, i32
        RT_STUB _f_fge, i32
        RT_STUB _f_fle, i32
        RT_STUB _d_feq, i32
        RT_STUB _d_fne, i32
        RT_STUB _d_fgt, i32
        RT_STUB _d_flt, i32
        RT_STUB _d_fge, i32
        RT_STUB _d_fle, i32
        RT_STUB _f_ftoll, i64
        RT_STUB _f_ftoull, i64
        RT_STUB __rangecheck_trap, void
        RT_STUB __nullcheck_trap, void
        RT_STUB __zerocheck_trap, void

/* The divide-check hook variable the generated guards call through, holding a routine that
   counts its calls in vx_divcheck_calls. Like any routine, the hook may change every volatile
   register, and this one does (r0, r3-r12, f0-f13, cr0, cr1, cr5-cr7, ctr, xer): a guard whose
   code loses a value the division or the routine around it still needs shows in the results. */
        .data
        .balign 4
        .globl __qxv_user_divcheck_hook
__qxv_user_divcheck_hook:
        .long vx_rt_divcheck_hook
        .globl vx_divcheck_calls
vx_divcheck_calls:
        .long 0

        .text
        .balign 4
        .type vx_rt_divcheck_hook, @function
vx_rt_divcheck_hook:
        lis %r3, vx_divcheck_calls@ha
        lwz %r4, vx_divcheck_calls@l(%r3)
        addi %r4, %r4, 1
        stw %r4, vx_divcheck_calls@l(%r3)
        .irp vx_r, 3, 4, 5, 6, 7, 8, 9, 10, 11
        lis %r\vx_r, 0xbad5
        ori %r\vx_r, %r\vx_r, \vx_r
        .endr
        lis %r12, vx_rt_fpoison@ha
        la %r12, vx_rt_fpoison@l(%r12)
        .irp vx_f, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13
        lfd %f\vx_f, 0(%r12)
        .endr
        lis %r12, 0xbad5
        ori %r12, %r12, 12
        mtctr %r12
        mtxer %r12                      /* sets SO and CA and a byte count */
        mtcrf 0xc7, %r12                /* cr0, cr1, cr5, cr6, cr7 */
        lis %r0, 0xbad5
        blr
        .size vx_rt_divcheck_hook, . - vx_rt_divcheck_hook

        .section .note.GNU-stack, "", @progbits
