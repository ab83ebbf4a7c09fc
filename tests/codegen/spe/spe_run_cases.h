/* The case loops of the SPE run; see spe_cases.h. */
static int zero_f(u32 x) { return (x & 0x7fffffffu) == 0; }
/* Masks off the sign bit, so -0.0 (0x8000000000000000) counts as zero just like +0.0. */
static int zero_d(u64 x) { return (x & 0x7fffffffffffffffull) == 0; }

/* The including file must define the CALC_ macros first. The test compares outputs line by line,
   so order matters, and the skips below depend on the inputs alone, never on a result. */
static void run_cases(void)
{
    /* Takes every ordered pair, equal operands included, since subtraction, division and the
       orderings depend on which operand comes first. */
    for (int i = 0; i < N(F); i++)
        for (int j = 0; j < N(F); j++) {
            u32 a = F[i], b = F[j];
            /* The number after each value follows its size: 8 for 32 bits, 16 for 64 bits, 1 for a
               compare result, 0 for an absent second operand. */
            line("fadd", a, 8, b, 8, CALC_F2(fadd, +, a, b), 8);
            line("fsub", a, 8, b, 8, CALC_F2(fsub, -, a, b), 8);
            line("fmul", a, 8, b, 8, CALC_F2(fmul, *, a, b), 8);
            if (!zero_f(b)) line("fdiv", a, 8, b, 8, CALC_F2(fdiv, /, a, b), 8);
            line("sfeq", a, 8, b, 8, CALC_FC(sfeq, ==, a, b), 1);
            line("sfne", a, 8, b, 8, CALC_FC(sfne, !=, a, b), 1);
            line("sfgt", a, 8, b, 8, CALC_FC(sfgt, >, a, b), 1);
            line("sflt", a, 8, b, 8, CALC_FC(sflt, <, a, b), 1);
            line("sfge", a, 8, b, 8, CALC_FC(sfge, >=, a, b), 1);
            line("sfle", a, 8, b, 8, CALC_FC(sfle, <=, a, b), 1);
            /* The third operand comes from three places after a, wrapping at the table's end. It
               is the divisor, so a zero there skips fchain for every b of this a. */
            if (!zero_f(F[(i + 3) % N(F)]))
                line("fchain", a, 8, b, 8, CALC_FCHAIN(a, b, F[(i + 3) % N(F)]), 8);
        }
    for (int i = 0; i < N(F); i++) {
        line("fneg", F[i], 8, 0, 0, CALC_F1(fneg, -, F[i]), 8);
        line("dftod", F[i], 8, 0, 0, CALC_FTOD(F[i]), 16);
    }
    for (int i = 0; i < N(D); i++)
        for (int j = 0; j < N(D); j++) {
            u64 a = D[i], b = D[j];
            line("dadd", a, 16, b, 16, CALC_D2(dadd, +, a, b), 16);
            line("dsub", a, 16, b, 16, CALC_D2(dsub, -, a, b), 16);
            /* 1e100 * 1e100 and 1e-100 * 1e-100 stay normal; the quotients too. */
            line("dmul", a, 16, b, 16, CALC_D2(dmul, *, a, b), 16);
            if (!zero_d(b)) line("ddiv", a, 16, b, 16, CALC_D2(ddiv, /, a, b), 16);
            line("dfeq", a, 16, b, 16, CALC_DC(dfeq, ==, a, b), 1);
            line("dfne", a, 16, b, 16, CALC_DC(dfne, !=, a, b), 1);
            line("dfgt", a, 16, b, 16, CALC_DC(dfgt, >, a, b), 1);
            line("dflt", a, 16, b, 16, CALC_DC(dflt, <, a, b), 1);
            line("dfge", a, 16, b, 16, CALC_DC(dfge, >=, a, b), 1);
            line("dfle", a, 16, b, 16, CALC_DC(dfle, <=, a, b), 1);
            /* The third operand varies with both indices and needs no zero check, as dchain only
               adds and multiplies. */
            line("dchain", a, 16, b, 16, CALC_DCHAIN(a, b, D[(i + j) % N(D)]), 16);
            line("dload", a, 16, b, 16, CALC_DLOAD(a, b), 16);
            line("dstore", a, 16, b, 16, CALC_DSTORE(a, b), 16);
        }
    for (int i = 0; i < N(D); i++) line("dneg", D[i], 16, 0, 0, CALC_D1(dneg, -, D[i]), 16);
    for (int i = 0; i < N(DF); i++) line("ddtof", DF[i], 16, 0, 0, CALC_DTOF(DF[i]), 8);
    for (int i = 0; i < N(I); i++) {
        /* The cast affects only the printed operand: -1 shows as ffffffff, while CALC_ITOF still
           receives the table's own value. */
        line("fitof", (u32)I[i], 8, 0, 0, CALC_ITOF(I[i]), 8);
        line("ditod", (u32)I[i], 8, 0, 0, CALC_ITOD(I[i]), 16);
    }
    for (int i = 0; i < N(U); i++) {
        line("futof", U[i], 8, 0, 0, CALC_UTOF(U[i]), 8);
        line("dutod", U[i], 8, 0, 0, CALC_UTOD(U[i]), 16);
    }
    /* Conversion to an integer truncates toward zero and is defined only if the truncated value
       fits the target. -1.5 becomes -1 here but has no defined unsigned result, so signed and
       unsigned conversions read separate tables. */
    for (int i = 0; i < N(FI); i++) line("fftoi", FI[i], 8, 0, 0, (u32)CALC_FTOI(FI[i]), 8);
    for (int i = 0; i < N(DI); i++) line("ddtoi", DI[i], 16, 0, 0, (u32)CALC_DTOI(DI[i]), 8);
    for (int i = 0; i < N(FU); i++) line("fftou", FU[i], 8, 0, 0, CALC_FTOU(FU[i]), 8);
    for (int i = 0; i < N(DU); i++) line("ddtou", DU[i], 16, 0, 0, CALC_DTOU(DU[i]), 8);
}
