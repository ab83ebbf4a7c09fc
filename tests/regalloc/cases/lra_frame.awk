# Writes a block that makes n addresses of its frame (sp + 8, sp + 12, ...), adds each to a
# running sum right after making it, and adds them all once more to a second sum at the end.
# awk -v n=N -f lra_frame.awk
BEGIN {
    print "file \"frame.c\""
    print "sym f class=func sclass=defined type=I4"
    print "unit f stack=" (8 + 4 * n)
    print "  tn sp dedicated=Sp_TN"
    print "  tn ra dedicated=Rp_TN"
    print "  formal a type=I4 parm=1"
    for (i = 0; i < n; i++) printf "  lit k%d value=%d\n", i, 8 + 4 * i
    for (i = 0; i < n; i++) printf "  tn g%d\n", i
    for (i = 0; i < n; i++) printf "  tn s%d\n", i
    for (i = 0; i < n; i++) printf "  tn t%d\n", i
    print "  block B1 entry=f lines=1..2 return=t" n - 1
    for (i = 0; i < n; i++) {
        printf "    ins g%d = OP_IADD sp k%d line=1\n", i, i
        if (i == 0) print "    ins s0 = OP_IADD a g0 line=1"
        else printf "    ins s%d = OP_IADD s%d g%d line=1\n", i, i - 1, i
    }
    printf "    ins t0 = OP_IADD s%d g0 line=2\n", n - 1
    for (i = 1; i < n; i++) printf "    ins t%d = OP_IADD t%d g%d line=2\n", i, i - 1, i
}
