# Writes a unit with three counted loops nested as a front end lays them out (each DOHEAD block
# empty, each loop tested at its bottom, a DOTAIL block after it) and one value x, set before the
# nest and read only in the inner loop. After the inner loop, the middle loop's bottom block sets
# ny values y from its counter j and the outer counter i and reads each twice into s; the outer
# loop's bottom block reads them once more into s. Those blocks are crowded; the inner loop is
# not. s is returned.
# awk -v ny=24 -f split_nest3.awk
BEGIN {
    print "file \"nest3.c\""
    print "sym f class=func sclass=defined type=I4"
    print "unit f stack=8"
    print "  tn sp dedicated=Sp_TN"
    print "  tn ra dedicated=Rp_TN"
    print "  tn ctr dedicated=Ctr_TN"
    print "  formal p type=I4 parm=1"
    print "  lit k0 value=0"
    print "  lit k1 value=1"
    print "  lit k3 value=3"
    print "  lit k7 value=7"
    print "  tn x"
    print "  tn s def=none"
    print "  tn i def=none"
    print "  tn j def=none"
    print "  tn k def=none"
    for (m = 1; m <= ny; m++) printf "  tn y%d\n", m
    for (b = 2; b <= 13; b++) printf "  label B%d more=0x20000000\n", b
    print "  block B1 entry=f lines=1..1 goto=B2"
    print "    ins x = OP_IADD p k7 line=1"
    print "    ins s = OP_COPY k0 line=1"
    print "    ins i = OP_COPY k0 line=1"
    print "  block B2 lines=2..2 dohead goto=B3 dotail=B12"
    print "  block B3 lines=3..3 goto=B4"
    print "    ins j = OP_COPY k0 line=3"
    print "  block B4 lines=4..4 dohead goto=B5 dotail=B10"
    print "  block B5 lines=5..5 goto=B6"
    print "    ins k = OP_COPY k0 line=5"
    print "  block B6 lines=6..6 dohead goto=B7 dotail=B8"
    print "  block B7 lines=7..7 logif=B7..B8 cond=4 a=k b=k3"
    print "    ins s = OP_IADD s x unique line=7"
    print "    ins k = OP_IADD k k1 unique line=7"
    print "  block B8 lines=8..8 dotail ivar=k goto=B9"
    print "  block B9 lines=9..9 logif=B5..B10 cond=4 a=j b=k3"
    for (m = 1; m <= ny; m++) {
        printf "    ins y%d = OP_IADD j i unique line=9\n", m
        printf "    ins s = OP_IADD s y%d unique line=9\n", m
        printf "    ins s = OP_ISUB s y%d unique line=9\n", m
    }
    print "    ins j = OP_IADD j k1 unique line=9"
    print "  block B10 lines=10..10 dotail ivar=j goto=B11"
    print "  block B11 lines=11..11 logif=B3..B12 cond=4 a=i b=k3"
    for (m = 1; m <= ny; m++) printf "    ins s = OP_IADD s y%d unique line=11\n", m
    print "    ins i = OP_IADD i k1 unique line=11"
    print "  block B12 lines=12..12 dotail ivar=i goto=B13"
    print "  block B13 lines=13..13 return=s"
}
