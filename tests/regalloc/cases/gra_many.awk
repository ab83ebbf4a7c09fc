# Writes a unit with n values made in the entry block and all summed in the last one: n regular
# globals, plus the stack pointer and the return address (the parameter too when nb is given).
# With nb blocks (default 2) the values live across a chain of nb - 2 blocks between, each of
# which adds 1 to the parameter and keeps nothing of it. awk -v n=N [-v nb=NB] -f gra_many.awk
BEGIN {
    if (!nb) nb = 2
    print "file \"many.c\""
    print "sym f class=func sclass=defined type=I4"
    print "unit f"
    print "  tn sp dedicated=Sp_TN"
    print "  tn ra dedicated=Rp_TN"
    print "  formal a type=I4 parm=1"
    for (i = 0; i < n; i++) printf "  lit k%d value=%d\n", i, i + 1
    for (i = 0; i < n; i++) printf "  tn g%d def=none\n", i
    for (i = 1; i < n; i++) printf "  tn s%d def=none\n", i
    for (j = 2; j < nb; j++) printf "  tn t%d def=none\n", j
    for (j = 2; j <= nb; j++) printf "  label B%d more=0x20000000\n", j
    print "  block B1 entry=f lines=1..1 goto=B2"
    for (i = 0; i < n; i++) printf "    ins g%d = OP_IADD a k%d line=1\n", i, i
    for (j = 2; j < nb; j++) {
        printf "  block B%d lines=%d..%d goto=B%d\n", j, j, j, j + 1
        printf "    ins t%d = OP_IADD a k0 line=%d\n", j, j
    }
    printf "  block B%d lines=%d..%d return=s%d\n", nb, nb, nb, n - 1
    printf "    ins s1 = OP_IADD g0 g1 line=%d\n", nb
    for (i = 2; i < n; i++) printf "    ins s%d = OP_IADD s%d g%d line=%d\n", i, i - 1, i, nb
}
