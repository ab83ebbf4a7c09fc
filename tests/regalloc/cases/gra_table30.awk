# Writes a unit of 30 blocks B1-B30, each with a pinned label, for the interference table. B1
# sets nc values c0.. from the parameter, v, the loop counter i and the sum u; B2 calls h; c0..
# are read only in B30, so they cross the call. u collects: it reads v in B5, w in B8, t in B7,
# z in B10 and c0.. in B30, which returns it. v is set again from itself in B4; w is set from u in
# B6 and read there (into t) and in B8; z is set from u in B9; t is set in B6 and read in B7, and
# set and read again inside B20 only. B11-B17 are a loop (B12-B16, level 1) around an inner loop
# (B14, level 2, counted by k), laid out with their DOHEAD and DOTAIL blocks; the rest fall
# through.
# awk -v nc=12 -f gra_table30.awk
BEGIN {
    print "file \"table30.c\""
    print "sym f class=func sclass=defined type=I4"
    print "sym h class=func sclass=extern type=I4 more=0x400000"
    print "unit f stack=8"
    print "  tn sp dedicated=Sp_TN"
    print "  tn ra dedicated=Rp_TN"
    print "  tn ctr dedicated=Ctr_TN"
    print "  formal p type=I4 parm=1"
    print "  lit k0 value=0"
    print "  lit k1 value=1"
    print "  lit k2 value=2"
    print "  lit k3 value=3"
    print "  lit k10 value=10"
    for (j = 0; j < nc; j++) printf "  lit m%d value=%d\n", j, j + 4
    for (j = 0; j < nc; j++) printf "  tn c%d\n", j
    print "  tn v def=none"
    print "  tn w def=none"
    print "  tn z"
    print "  tn t def=none"
    print "  tn i def=none"
    print "  tn k def=none"
    print "  tn u def=none"
    for (b = 2; b <= 30; b++) printf "  label B%d more=0x20000000\n", b
    print "  block B1 entry=f lines=1..1 goto=B2"
    for (j = 0; j < nc; j++) printf "    ins c%d = OP_IADD p m%d line=1\n", j, j
    print "    ins v = OP_IADD p k1 line=1"
    print "    ins i = OP_COPY k0 line=1"
    print "    ins u = OP_COPY k0 line=1"
    print "  block B2 lines=2..2 goto=B3 flags=0x20"
    print "    call h() line=2"
    print "  block B3 lines=3..3 goto=B4"
    print "  block B4 lines=4..4 goto=B5"
    print "    ins v = OP_IADD v k1 unique line=4"
    print "  block B5 lines=5..5 goto=B6"
    print "    ins u = OP_IADD u v unique line=5"
    print "  block B6 lines=6..6 goto=B7"
    print "    ins w = OP_IADD u k2 unique line=6"
    print "    ins t = OP_IADD w w unique line=6"
    print "  block B7 lines=7..7 goto=B8"
    print "    ins u = OP_IADD u t unique line=7"
    print "  block B8 lines=8..8 goto=B9"
    print "    ins u = OP_IADD u w unique line=8"
    print "  block B9 lines=9..9 goto=B10"
    print "    ins z = OP_IADD u k3 unique line=9"
    print "  block B10 lines=10..10 goto=B11"
    print "    ins u = OP_IADD u z unique line=10"
    print "  block B11 lines=11..11 dohead goto=B12 dotail=B17"
    print "  block B12 lines=12..12 goto=B13"
    print "    ins k = OP_COPY k0 line=12"
    print "  block B13 lines=13..13 dohead goto=B14 dotail=B15"
    print "  block B14 lines=14..14 logif=B14..B15 cond=4 a=k b=k10"
    print "    ins k = OP_IADD k k1 unique line=14"
    print "  block B15 lines=15..15 dotail ivar=k goto=B16"
    print "  block B16 lines=16..16 logif=B12..B17 cond=4 a=i b=k10"
    print "    ins i = OP_IADD i k1 unique line=16"
    print "  block B17 lines=17..17 dotail ivar=i goto=B18"
    for (b = 18; b <= 29; b++) {
        printf "  block B%d lines=%d..%d goto=B%d\n", b, b, b, b + 1
        if (b == 20) {
            print "    ins t = OP_IADD u k1 unique line=20"
            print "    ins u = OP_IADD u t unique line=20"
        }
    }
    print "  block B30 lines=30..30 return=u"
    for (j = 0; j < nc; j++) printf "    ins u = OP_IADD u c%d unique line=30\n", j
}
