# Writes a unit with a counted loop that reads s, i and nv values v (twice each) and nw values w
# that only pass through it: B1 sets them all, B2 is the DOHEAD block, B3 the loop (with two=1
# the loop is two blocks, B3 and B3b), B4 the DOTAIL block; B5 and B6 each read s and every w
# into u, which B7 returns.
# awk -v nv=26 -v nw=4 [-v two=1] -f split_prespill.awk
BEGIN {
    print "file \"prespill.c\""
    print "sym f class=func sclass=defined type=I4"
    print "unit f stack=8"
    print "  tn sp dedicated=Sp_TN"
    print "  tn ra dedicated=Rp_TN"
    print "  tn ctr dedicated=Ctr_TN"
    print "  formal p type=I4 parm=1"
    print "  lit k0 value=0"
    print "  lit k1 value=1"
    print "  lit k100 value=100"
    for (j = 0; j < nv + nw; j++) printf "  lit m%d value=%d\n", j, j + 2
    print "  tn s def=none"
    print "  tn i def=none"
    for (j = 0; j < nv; j++) printf "  tn v%d\n", j
    for (j = 0; j < nw; j++) printf "  tn w%d\n", j
    print "  tn u def=none"
    for (j = 2; j <= 7; j++) printf "  label B%d more=0x20000000\n", j
    if (two) print "  label B3b more=0x20000000"
    print "  block B1 entry=f lines=1..1 goto=B2"
    print "    ins s = OP_COPY k0 line=1"
    print "    ins i = OP_COPY k0 line=1"
    for (j = 0; j < nv; j++) printf "    ins v%d = OP_IADD p m%d line=1\n", j, j
    for (j = 0; j < nw; j++) printf "    ins w%d = OP_IADD p m%d line=1\n", j, nv + j
    print "  block B2 lines=2..2 dohead goto=B3 dotail=B4"
    if (two) {
        print "  block B3 lines=2..2 goto=B3b"
        for (j = 0; j < nv; j++) printf "    ins s = OP_IADD s v%d line=2\n", j
        print "  block B3b lines=2..2 logif=B3..B4 cond=4 a=i b=k100"
        for (j = 0; j < nv; j++) printf "    ins s = OP_ISUB s v%d line=2\n", j
    } else {
        print "  block B3 lines=2..2 logif=B3..B4 cond=4 a=i b=k100"
        for (j = 0; j < nv; j++) printf "    ins s = OP_IADD s v%d line=2\n    ins s = OP_ISUB s v%d line=2\n", j, j
    }
    print "    ins i = OP_IADD i k1 line=2"
    print "  block B4 lines=2..2 dotail ivar=i goto=B5"
    print "  block B5 lines=3..3 goto=B6"
    print "    ins u = OP_IADD s w0 line=3"
    for (j = 1; j < nw; j++) printf "    ins u = OP_IADD u w%d line=3\n", j
    print "  block B6 lines=4..4 goto=B7"
    for (j = 0; j < nw; j++) printf "    ins u = OP_IADD u w%d line=4\n", j
    print "  block B7 lines=5..5 return=u"
}
