# Writes a two-block unit with n values made in the entry block and all summed in the next one:
# n regular globals, plus the stack pointer and the return address. awk -v n=N -f gra_many.awk
BEGIN {
    print "file \"many.c\""
    print "sym f class=func sclass=defined type=I4"
    print "unit f"
    print "  tn sp dedicated=Sp_TN"
    print "  tn ra dedicated=Rp_TN"
    print "  formal a type=I4 parm=1"
    for (i = 0; i < n; i++) printf "  lit k%d value=%d\n", i, i + 1
    for (i = 0; i < n; i++) printf "  tn g%d def=none\n", i
    for (i = 1; i < n; i++) printf "  tn s%d def=none\n", i
    print "  label B2 more=0x20000000"
    print "  block B1 entry=f lines=1..1 goto=B2"
    for (i = 0; i < n; i++) printf "    ins g%d = OP_IADD a k%d line=1\n", i, i
    printf "  block B2 lines=2..2 return=s%d\n", n - 1
    print "    ins s1 = OP_IADD g0 g1 line=2"
    for (i = 2; i < n; i++) printf "    ins s%d = OP_IADD s%d g%d line=2\n", i, i - 1, i
}
