# Routines for the C harness (harness.c), written for the SVR4 PowerPC calling convention:
# integer arguments in r3-r10, floating arguments in f1-f8, results in r3 or f1, r14-r31 and
# f14-f31 kept, r1 16-byte aligned with the back chain at 0(r1) and the link register saved
# in the caller's frame at 4(r1).
        .cputype "603/F"
        .globl  vx_mix, vx_scan, vx_walk, vx_horner, vx_scale
        .extern c_step
        .sect   .text

# int vx_mix(int a, int b, int c): ((a + b) * c - (a >> 2)) ^ (b << 3), plus a / 7 and a % 7.
vx_mix:
        add     6,3,4
        mullw   6,6,5
        srawi   7,3,2
        subf    6,7,6
        slwi    7,4,3
        xor     6,6,7
        li      8,7
        divw    9,3,8           # quotient, truncated toward zero as in C
        mullw   10,9,8
        subf    10,10,3         # remainder a - (a / 7) * 7
        add     6,6,9
        add     3,6,10
        blr

# int vx_scan(const int *p, int n, int *max): the sum of p[0..n-1]; when n > 0 also *max.
vx_scan:
        li      6,0             # the sum
        cmpwi   4,0
        ble     scan_done
        lwz     7,0(3)          # the largest so far
        mtctr   4
        addi    3,3,-4
scan_next:
        lwzu    8,4(3)
        add     6,6,8
        cmpw    8,7
        ble     scan_keep
        mr      7,8
scan_keep:
        bdnz    scan_next
        stw     7,0(5)
scan_done:
        mr      3,6
        blr

# int vx_walk(int x, int n): x = c_step(x, i) for i = 0 .. n-1, then x + n. Keeps x, n and i
# in r29-r31 across the calls, so it needs a frame.
vx_walk:
        stwu    1,-32(1)
        mflr    0
        stw     0,36(1)
        stw     29,20(1)
        stw     30,24(1)
        stw     31,28(1)
        mr      31,3            # x
        mr      30,4            # n
        li      29,0            # i
        b       walk_test
walk_loop:
        mr      3,31
        mr      4,29
        bl      c_step
        mr      31,3
        addi    29,29,1
walk_test:
        cmpw    29,30
        blt     walk_loop
        add     3,31,30
        lwz     0,36(1)
        mtlr    0
        lwz     29,20(1)
        lwz     30,24(1)
        lwz     31,28(1)
        addi    1,1,32
        blr

# double vx_horner(double x, const double *c, int n): r = r * x + c[i] for i = 0 .. n-1,
# starting from r = 0.0, which is read from .rodata.
vx_horner:
        addis   9,0,ha(zero)
        lfd     0,lo(zero)(9)
        cmpwi   4,0
        ble     horner_done
        mtctr   4
        addi    3,3,-8
horner_next:
        lfdu    2,8(3)
        fmul    0,0,1
        fadd    0,0,2
        bdnz    horner_next
horner_done:
        fmr     1,0
        blr

# void vx_scale(float *p, int n, float k): p[i] = p[i] * k - 0.5f in single precision.
vx_scale:
        addis   9,0,ha(half)
        lfs     3,lo(half)(9)
        cmpwi   4,0
        blelr
        mtctr   4
scale_next:
        lfs     0,0(3)
        fmuls   0,0,1
        fsubs   0,0,3
        stfs    0,0(3)
        addi    3,3,4
        bdnz    scale_next
        blr

        .sect   .rodata
zero:   .double 0.0
half:   .float  0.5
