# Writes a unit of 23 blocks whose loops nest ten deep, laid out as a front end lays out nested
# loops: B2-B11 are the DOHEAD blocks (levels 0-9), B12 the innermost loop (level 10), B13-B22 the
# DOTAIL blocks (levels 9 down to 0); s and i are set in B1 and read in B12, s again in B23.
# awk -f gra_nest10.awk
BEGIN {
    print "file \"nest10.c\""
    print "sym f class=func sclass=defined type=I4"
    print "unit f"
    print "  tn sp dedicated=Sp_TN"
    print "  tn ra dedicated=Rp_TN"
    print "  tn ctr dedicated=Ctr_TN"
    print "  formal p type=I4 parm=1"
    print "  lit k1 value=1"
    print "  lit k10 value=10"
    print "  tn s def=none"
    print "  tn i def=none"
    for (b = 2; b <= 23; b++) printf "  label B%d more=0x20000000\n", b
    print "  block B1 entry=f lines=1..1 goto=B2"
    print "    ins s = OP_IADD p k1 line=1"
    print "    ins i = OP_IADD p k10 line=1"
    for (b = 2; b <= 11; b++) printf "  block B%d lines=%d..%d dohead goto=B%d dotail=B%d\n", b, b, b, b + 1, 24 - b
    print "  block B12 lines=12..12 logif=B12..B13 cond=4 a=i b=k10"
    print "    ins s = OP_IADD s i unique line=12"
    print "    ins i = OP_IADD i k1 unique line=12"
    for (b = 13; b <= 22; b++) printf "  block B%d lines=%d..%d dotail ivar=i goto=B%d\n", b, b, b, b + 1
    print "  block B23 lines=23..23 return=s"
}
