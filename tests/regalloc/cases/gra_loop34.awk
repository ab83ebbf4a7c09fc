# Writes a unit with a counted loop and 34 integer values that live across blocks, laid out as a
# front end lays out a loop without its guard: B1 sets them all, the DOHEAD block B2, the loop B3
# tested at its bottom, the DOTAIL block B4. The loop reads s, i, the nv values v (twice each) and
# the ny values y (once each); w and c pass through it untouched and are read after it, in B5,
# with s, to make u, which B6 returns. c are addresses of stack slots (sp plus a constant), so
# they can be computed again.
# awk -v nv=25 -v ny=4 -v nw=4 -v nc=2 -f gra_loop34.awk
BEGIN {
    print "file \"loop34.c\""
    print "sym f class=func sclass=defined type=I4"
    printf "unit f stack=%d\n", 8 + 4 * nc
    print "  tn sp dedicated=Sp_TN"
    print "  tn ra dedicated=Rp_TN"
    print "  tn ctr dedicated=Ctr_TN"
    print "  formal p type=I4 parm=1"
    print "  lit k0 value=0"
    print "  lit k1 value=1"
    print "  lit k100 value=100"
    for (j = 0; j < nv + ny + nw; j++) printf "  lit m%d value=%d\n", j, j + 2
    for (j = 0; j < nc; j++) printf "  lit o%d value=%d\n", j, 8 + 4 * j
    print "  tn s def=none"
    print "  tn i def=none"
    for (j = 0; j < nv; j++) printf "  tn v%d\n", j
    for (j = 0; j < ny; j++) printf "  tn y%d\n", j
    for (j = 0; j < nw; j++) printf "  tn w%d\n", j
    for (j = 0; j < nc; j++) printf "  tn c%d\n", j
    print "  tn u def=none"
    for (j = 2; j <= 6; j++) printf "  label B%d more=0x20000000\n", j
    print "  block B1 entry=f lines=1..1 goto=B2"
    print "    ins s = OP_COPY k0 line=1"
    print "    ins i = OP_COPY k0 line=1"
    for (j = 0; j < nv; j++) printf "    ins v%d = OP_IADD p m%d line=1\n", j, j
    for (j = 0; j < ny; j++) printf "    ins y%d = OP_IADD p m%d line=1\n", j, nv + j
    for (j = 0; j < nw; j++) printf "    ins w%d = OP_IADD p m%d line=1\n", j, nv + ny + j
    for (j = 0; j < nc; j++) printf "    ins c%d = OP_IADD sp o%d line=1\n", j, j
    print "  block B2 lines=2..2 dohead goto=B3 dotail=B4"
    print "  block B3 lines=2..2 logif=B3..B4 cond=4 a=i b=k100"
    for (j = 0; j < nv; j++) printf "    ins s = OP_IADD s v%d line=2\n    ins s = OP_ISUB s v%d line=2\n", j, j
    for (j = 0; j < ny; j++) printf "    ins s = OP_IADD s y%d line=2\n", j
    print "    ins i = OP_IADD i k1 line=2"
    print "  block B4 lines=2..2 dotail ivar=i goto=B5"
    print "  block B5 lines=3..3 goto=B6"
    print "    ins u = OP_IADD s w0 line=3"
    for (j = 1; j < nw; j++) printf "    ins u = OP_IADD u w%d line=3\n", j
    for (j = 0; j < nc; j++) printf "    ins u = OP_IADD u c%d line=3\n", j
    print "  block B6 lines=4..4 return=u"
}
