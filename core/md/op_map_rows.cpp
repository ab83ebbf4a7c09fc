// The operator mapping table, one entry per line in table order: the alternatives of each
// generic row and the components of each macro row, as each row's (first, count) words name
// them. An entry's operands are those of the row it names, in that row's operand order.
#include "core/md/op_map.h"

#include "core/md/op_map_operands.h"
#include "core/md/opcode_codes.h"

using namespace op_map_operands;

// {opcode, operand count, result count, {operand specs}, result spec}  // owning row, position
const OP_MAP_ENTRY Op_Map[OP_MAP_COUNT] = {
    {MOP_a, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_UADD 1/5
    {MOP_ai, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // OP_UADD 2/5
    {MOP_ai, 2, 1, {R(1, 1), LIT(0, 4), NONE, NONE}, RES},  // OP_UADD 3/5
    {MAC_ADD64, 2, 1, {R(0, 2), R(1, 2), NONE, NONE}, RES},  // OP_UADD 4/5
    {MAC_ADD64IMM, 2, 1, {R(0, 2), LIT(1, 4), NONE, NONE}, RES},  // OP_UADD 5/5
    {MOP_a, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_IADD 1/5
    {MOP_ai, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // OP_IADD 2/5
    {MOP_ai, 2, 1, {R(1, 1), LIT(0, 4), NONE, NONE}, RES},  // OP_IADD 3/5
    {MAC_ADD64, 2, 1, {R(0, 2), R(1, 2), NONE, NONE}, RES},  // OP_IADD 4/5
    {MAC_ADD64IMM, 2, 1, {R(0, 2), LIT(1, 4), NONE, NONE}, RES},  // OP_IADD 5/5
    {MOP_sf, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_USUB 1/6
    {MOP_si, 2, 1, {R(0, 1), LIT(1, 36), NONE, NONE}, RES},  // OP_USUB 2/6
    {MAC_S_MAX_I, 2, 1, {R(0, 1), LIT(1, 34), NONE, NONE}, RES},  // OP_USUB 3/6
    {MOP_sfi, 2, 1, {R(1, 1), LIT(0, 4), NONE, NONE}, RES},  // OP_USUB 4/6
    {MAC_SUB64, 2, 1, {R(0, 2), R(1, 2), NONE, NONE}, RES},  // OP_USUB 5/6
    {MAC_SUB64IMM, 2, 1, {R(0, 2), LIT(1, 36), NONE, NONE}, RES},  // OP_USUB 6/6
    {MOP_sf, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_ISUB 1/6
    {MOP_si, 2, 1, {R(0, 1), LIT(1, 36), NONE, NONE}, RES},  // OP_ISUB 2/6
    {MAC_S_MAX_I, 2, 1, {R(0, 1), LIT(1, 34), NONE, NONE}, RES},  // OP_ISUB 3/6
    {MOP_sfi, 2, 1, {R(1, 1), LIT(0, 4), NONE, NONE}, RES},  // OP_ISUB 4/6
    {MAC_SUB64, 2, 1, {R(0, 2), R(1, 2), NONE, NONE}, RES},  // OP_ISUB 5/6
    {MAC_SUB64IMM, 2, 1, {R(0, 2), LIT(1, 36), NONE, NONE}, RES},  // OP_ISUB 6/6
    {MOP_neg, 1, 1, {R(0, 1), NONE, NONE, NONE}, RES},  // OP_INEGATE 1/2
    {MAC_INEG64, 1, 1, {R(0, 2), NONE, NONE, NONE}, RES},  // OP_INEGATE 2/2
    {MOP_muls, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_IMPY 1/15
    {MAC_MPY64, 2, 1, {R(0, 2), R(1, 2), NONE, NONE}, RES},  // OP_IMPY 2/15
    {MAC_MPY64, 2, 1, {R(0, 2), ILIT(1), NONE, NONE}, RES},  // OP_IMPY 3/15
    {MAC_IMPY2, 2, 1, {R(0, 1), LIT(1, 14), NONE, NONE}, RES},  // OP_IMPY 4/15
    {MAC_IMPY3, 2, 1, {R(0, 1), LIT(1, 15), NONE, NONE}, RES},  // OP_IMPY 5/15
    {MAC_IMPY4, 2, 1, {R(0, 1), LIT(1, 16), NONE, NONE}, RES},  // OP_IMPY 6/15
    {MAC_IMPY5, 2, 1, {R(0, 1), LIT(1, 17), NONE, NONE}, RES},  // OP_IMPY 7/15
    {MAC_IMPY6, 2, 1, {R(0, 1), LIT(1, 18), NONE, NONE}, RES},  // OP_IMPY 8/15
    {MAC_IMPY7, 2, 1, {R(0, 1), LIT(1, 19), NONE, NONE}, RES},  // OP_IMPY 9/15
    {MAC_IMPY8, 2, 1, {R(0, 1), LIT(1, 20), NONE, NONE}, RES},  // OP_IMPY 10/15
    {MAC_IMPY9, 2, 1, {R(0, 1), LIT(1, 21), NONE, NONE}, RES},  // OP_IMPY 11/15
    {MAC_IMPY10, 2, 1, {R(0, 1), LIT(1, 22), NONE, NONE}, RES},  // OP_IMPY 12/15
    {MAC_IMPY16, 2, 1, {R(0, 1), LIT(1, 28), NONE, NONE}, RES},  // OP_IMPY 13/15
    {MAC_IMPY32, 2, 1, {R(0, 1), LIT(1, 33), NONE, NONE}, RES},  // OP_IMPY 14/15
    {MOP_muli, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // OP_IMPY 15/15
    {MOP_muls, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_UMPY 1/15
    {MAC_MPY64, 2, 1, {R(0, 2), R(1, 2), NONE, NONE}, RES},  // OP_UMPY 2/15
    {MAC_MPY64, 2, 1, {R(0, 2), ILIT(1), NONE, NONE}, RES},  // OP_UMPY 3/15
    {MAC_IMPY2, 2, 1, {R(0, 1), LIT(1, 14), NONE, NONE}, RES},  // OP_UMPY 4/15
    {MAC_IMPY3, 2, 1, {R(0, 1), LIT(1, 15), NONE, NONE}, RES},  // OP_UMPY 5/15
    {MAC_IMPY4, 2, 1, {R(0, 1), LIT(1, 16), NONE, NONE}, RES},  // OP_UMPY 6/15
    {MAC_IMPY5, 2, 1, {R(0, 1), LIT(1, 17), NONE, NONE}, RES},  // OP_UMPY 7/15
    {MAC_IMPY6, 2, 1, {R(0, 1), LIT(1, 18), NONE, NONE}, RES},  // OP_UMPY 8/15
    {MAC_IMPY7, 2, 1, {R(0, 1), LIT(1, 19), NONE, NONE}, RES},  // OP_UMPY 9/15
    {MAC_IMPY8, 2, 1, {R(0, 1), LIT(1, 20), NONE, NONE}, RES},  // OP_UMPY 10/15
    {MAC_IMPY9, 2, 1, {R(0, 1), LIT(1, 21), NONE, NONE}, RES},  // OP_UMPY 11/15
    {MAC_IMPY10, 2, 1, {R(0, 1), LIT(1, 22), NONE, NONE}, RES},  // OP_UMPY 12/15
    {MAC_IMPY16, 2, 1, {R(0, 1), LIT(1, 28), NONE, NONE}, RES},  // OP_UMPY 13/15
    {MAC_IMPY32, 2, 1, {R(0, 1), LIT(1, 33), NONE, NONE}, RES},  // OP_UMPY 14/15
    {MOP_muli, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // OP_UMPY 15/15
    {MOP_divs_guarded, 3, 1, {R(0, 1), R(1, 1), LIT(2, 9), NONE}, RES},  // OP_IDIV 1/3
    {MOP_divs, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_IDIV 2/3
    {MAC_DIVIMM, 2, 1, {R(0, 1), ILIT(1), NONE, NONE}, RES},  // OP_IDIV 3/3
    {MOP_divu_guarded, 3, 1, {R(0, 1), R(1, 1), LIT(2, 9), NONE}, RES},  // OP_UDIV 1/3
    {MOP_divu, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_UDIV 2/3
    {MAC_UDIVIMM, 2, 1, {R(0, 1), ILIT(1), NONE, NONE}, RES},  // OP_UDIV 3/3
    {MOP_abs, 1, 1, {R(0, 1), NONE, NONE, NONE}, RES},  // OP_IABS 1/2
    {MAC_ABSPC, 1, 1, {R(0, 1), NONE, NONE, NONE}, RES},  // OP_IABS 2/2
    {MOP_cmp, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_ICMP 1/5
    {MOP_cmpi, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // OP_ICMP 2/5
    {MAC_CMP64, 2, 1, {R(0, 2), R(1, 2), NONE, NONE}, RES},  // OP_ICMP 3/5
    {MAC_CMP64_IMM_POS, 2, 1, {R(0, 2), LIT(1, 5), NONE, NONE}, RES},  // OP_ICMP 4/5
    {MAC_CMP64_IMM_NEG, 2, 1, {R(0, 2), LIT(1, 37), NONE, NONE}, RES},  // OP_ICMP 5/5
    {MOP_cmpl, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // GEN_UCMP 1/4
    {MOP_cmpli, 2, 1, {R(0, 1), LIT(1, 5), NONE, NONE}, RES},  // GEN_UCMP 2/4
    {MAC_UCMP64, 2, 1, {R(0, 2), R(1, 2), NONE, NONE}, RES},  // GEN_UCMP 3/4
    {MAC_UCMP64_IMM_POS, 2, 1, {R(0, 2), LIT(1, 5), NONE, NONE}, RES},  // GEN_UCMP 4/4
    {MOP_fcmpu, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, RES},  // OP_FCMPDD 1/1
    {MOP_doz, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_DOZ 1/3
    {MOP_dozi, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // OP_DOZ 2/3
    {MAC_litidoz, 2, 1, {ILIT(0), R(1, 1), NONE, NONE}, RES},  // OP_DOZ 3/3
    {MAC_ILT0, 2, 1, {R(0, 1), LIT(1, 11), NONE, NONE}, RES},  // OP_ILT 1/2
    {MAC_ILT_ANY, 2, 1, {ANY(0), ANY(1), NONE, NONE}, RES},  // OP_ILT 2/2
    {MAC_IEQ0, 2, 1, {R(0, 1), LIT(1, 11), NONE, NONE}, RES},  // OP_IEQ 1/2
    {MAC_IEQ_ANY, 2, 1, {ANY(0), ANY(1), NONE, NONE}, RES},  // OP_IEQ 2/2
    {MAC_FDIVD_GUARDED, 3, 1, {R(0, 3), R(1, 3), LIT(2, 9), NONE}, RES},  // OP_FDIVDDD 1/2
    {MOP_fd, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, RES},  // OP_FDIVDDD 2/2
    {MAC_FDIVS_GUARDED, 3, 1, {R(0, 3), R(1, 3), LIT(2, 9), NONE}, RES},  // OP_FDIVSSS 1/2
    {MOP_fdivs, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, RES},  // OP_FDIVSSS 2/2
    {MAC_SEXT14H, 1, 1, {R(0, 1), NONE, NONE, NONE}, RES},  // OP_SEXT12 1/2
    {MAC_SEXT14S, 1, 1, {R(0, 1), NONE, NONE, NONE}, RES},  // OP_SEXT12 2/2
    {MAC_SEXT14H, 1, 1, {R(0, 1), NONE, NONE, NONE}, RES},  // OP_SEXT14 1/2
    {MAC_SEXT14S, 1, 1, {R(0, 1), NONE, NONE, NONE}, RES},  // OP_SEXT14 2/2
    {MOP_andc, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_BANDN 1/2
    {MAC_BANDN64, 2, 1, {R(0, 2), R(1, 2), NONE, NONE}, RES},  // OP_BANDN 2/2
    {MOP_nand, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_BNAND 1/2
    {MAC_BNAND64, 2, 1, {R(0, 2), R(1, 2), NONE, NONE}, RES},  // OP_BNAND 2/2
    {MOP_or, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_BOR 1/6
    {MOP_oril, 2, 1, {R(0, 1), LIT(1, 5), NONE, NONE}, RES},  // OP_BOR 2/6
    {MOP_oriu, 2, 1, {R(0, 1), HILIT(1, 5), NONE, NONE}, RES},  // OP_BOR 3/6
    {MAC_BOR32, 2, 1, {R(0, 1), ILIT(1), NONE, NONE}, RES},  // OP_BOR 4/6
    {MAC_BOR64, 2, 1, {R(0, 2), R(1, 2), NONE, NONE}, RES},  // OP_BOR 5/6
    {MAC_BOR64IMM, 2, 1, {R(0, 2), ILIT(1), NONE, NONE}, RES},  // OP_BOR 6/6
    {MOP_orc, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_BORN 1/2
    {MAC_BORN64, 2, 1, {R(0, 2), R(1, 2), NONE, NONE}, RES},  // OP_BORN 2/2
    {MOP_nor, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_BNOR 1/2
    {MAC_BNOR64, 2, 1, {R(0, 2), R(1, 2), NONE, NONE}, RES},  // OP_BNOR 2/2
    {MOP_xor, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_BXOR 1/6
    {MOP_xoril, 2, 1, {R(0, 1), LIT(1, 5), NONE, NONE}, RES},  // OP_BXOR 2/6
    {MOP_xoriu, 2, 1, {R(0, 1), HILIT(1, 5), NONE, NONE}, RES},  // OP_BXOR 3/6
    {MAC_BXOR32, 2, 1, {R(0, 1), ILIT(1), NONE, NONE}, RES},  // OP_BXOR 4/6
    {MAC_BXOR64, 2, 1, {R(0, 2), R(1, 2), NONE, NONE}, RES},  // OP_BXOR 5/6
    {MAC_BXOR64, 2, 1, {R(0, 2), ILIT(1), NONE, NONE}, RES},  // OP_BXOR 6/6
    {MAC_BXORN32, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_BXORN 1/2
    {MAC_BXORN64, 2, 1, {R(0, 2), R(1, 2), NONE, NONE}, RES},  // OP_BXORN 2/2
    {MOP_nor, 2, 1, {R(0, 1), R(0, 1), NONE, NONE}, RES},  // OP_BNOT 1/2
    {MAC_BNOR64, 2, 1, {R(0, 2), R(0, 2), NONE, NONE}, RES},  // OP_BNOT 2/2
    {MOP_and, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_LAND 1/2
    {MOP_andil, 2, 1, {R(0, 1), LIT(1, 5), NONE, NONE}, RES},  // OP_LAND 2/2
    {MOP_or, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_LOR 1/2
    {MOP_oril, 2, 1, {R(0, 1), LIT(1, 5), NONE, NONE}, RES},  // OP_LOR 2/2
    {MOP_xor, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_LXOR 1/2
    {MOP_xoril, 2, 1, {R(0, 1), LIT(1, 5), NONE, NONE}, RES},  // OP_LXOR 2/2
    {MAC_LSHLIMM64, 2, 1, {R(0, 2), ILIT(1), NONE, NONE}, RES},  // OP_LSHL 1/3
    {MOP_sl, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_LSHL 2/3
    {MOP_sli, 2, 1, {R(0, 1), LIT(1, 2), NONE, NONE}, RES},  // OP_LSHL 3/3
    {MAC_LSHLIMM64, 2, 1, {R(0, 2), ILIT(1), NONE, NONE}, RES},  // OP_ASHL 1/3
    {MOP_sl, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_ASHL 2/3
    {MOP_sli, 2, 1, {R(0, 1), LIT(1, 2), NONE, NONE}, RES},  // OP_ASHL 3/3
    {MAC_LSHRIMM64, 2, 1, {R(0, 2), ILIT(1), NONE, NONE}, RES},  // OP_LSHR 1/3
    {MOP_sr, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_LSHR 2/3
    {MOP_sri, 2, 1, {R(0, 1), LIT(1, 2), NONE, NONE}, RES},  // OP_LSHR 3/3
    {MAC_ASHRIMM64, 2, 1, {R(0, 2), ILIT(1), NONE, NONE}, RES},  // OP_ASHR 1/3
    {MOP_sra, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_ASHR 2/3
    {MOP_srai, 2, 1, {R(0, 1), LIT(1, 2), NONE, NONE}, RES},  // OP_ASHR 3/3
    {MOP_l, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // GEN_LOADW 1/3
    {MOP_lx, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // GEN_LOADW 2/3
    {MOP_l, 2, 1, {R(0, 1), LOANY(1), NONE, NONE}, RES},  // GEN_LOADW 3/3
    {MOP_lfs, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // GEN_LOADS 1/3
    {MOP_lfsx, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // GEN_LOADS 2/3
    {MOP_lfs, 2, 1, {R(0, 1), LOANY(1), NONE, NONE}, RES},  // GEN_LOADS 3/3
    {MOP_lbz, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // OP_LOADUBYTE 1/3
    {MOP_lbzx, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_LOADUBYTE 2/3
    {MOP_lbz, 2, 1, {R(0, 1), LOANY(1), NONE, NONE}, RES},  // OP_LOADUBYTE 3/3
    {MOP_lha, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // OP_LOADHALF 1/3
    {MOP_lhax, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_LOADHALF 2/3
    {MOP_lha, 2, 1, {R(0, 1), LOANY(1), NONE, NONE}, RES},  // OP_LOADHALF 3/3
    {MOP_lhz, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // OP_LOADUHALF 1/3
    {MOP_lhzx, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_LOADUHALF 2/3
    {MOP_lhz, 2, 1, {R(0, 1), LOANY(1), NONE, NONE}, RES},  // OP_LOADUHALF 3/3
    {MOP_lfd, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // GEN_LOADDFP 1/3
    {MOP_lfdx, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // GEN_LOADDFP 2/3
    {MOP_lfd, 2, 1, {R(0, 1), LOANY(1), NONE, NONE}, RES},  // GEN_LOADDFP 3/3
    {MOP_lfs, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // OP_LOADSDOUBLE 1/3
    {MOP_lfsx, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_LOADSDOUBLE 2/3
    {MOP_lfs, 2, 1, {R(0, 1), LOANY(1), NONE, NONE}, RES},  // OP_LOADSDOUBLE 3/3
    {MOP_lbzu, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // OP_LOADUBYTE_UPDATE 1/2
    {MOP_lbzux, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_LOADUBYTE_UPDATE 2/2
    {MOP_lhau, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // OP_LOADHALF_UPDATE 1/2
    {MOP_lhaux, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_LOADHALF_UPDATE 2/2
    {MOP_lhzu, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // OP_LOADUHALF_UPDATE 1/2
    {MOP_lhzux, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_LOADUHALF_UPDATE 2/2
    {MOP_lfdu, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // GEN_LOADDFP_UPDATE 1/2
    {MOP_lfdux, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // GEN_LOADDFP_UPDATE 2/2
    {MOP_lfsu, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // OP_LOADSDOUBLE_UPDATE 1/2
    {MOP_lfsux, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_LOADSDOUBLE_UPDATE 2/2
    {MOP_lu, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // GEN_LOADW_UPDATE 1/2
    {MOP_lux, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // GEN_LOADW_UPDATE 2/2
    {MOP_lfsu, 2, 1, {R(0, 1), LIT(1, 4), NONE, NONE}, RES},  // GEN_LOADS_UPDATE 1/2
    {MOP_lfsux, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // GEN_LOADS_UPDATE 2/2
    {MOP_st, 3, 0, {R(0, 1), R(1, 1), LIT(2, 4), NONE}, DUMMY},  // GEN_STORW 1/3
    {MOP_stx, 3, 0, {R(0, 1), R(1, 1), R(2, 1), NONE}, DUMMY},  // GEN_STORW 2/3
    {MOP_st, 3, 0, {R(0, 1), R(1, 1), LOANY(2), NONE}, DUMMY},  // GEN_STORW 3/3
    {MOP_stfs, 3, 0, {R(0, 3), R(1, 1), LIT(2, 4), NONE}, DUMMY},  // GEN_STORS 1/3
    {MOP_stfsx, 3, 0, {R(0, 3), R(1, 1), R(2, 1), NONE}, DUMMY},  // GEN_STORS 2/3
    {MOP_stfs, 3, 0, {R(0, 3), R(1, 1), LOANY(2), NONE}, DUMMY},  // GEN_STORS 3/3
    {MOP_stb, 3, 0, {R(0, 1), R(1, 1), LIT(2, 4), NONE}, DUMMY},  // OP_STOREBYTE 1/3
    {MOP_stbx, 3, 0, {R(0, 1), R(1, 1), R(2, 1), NONE}, DUMMY},  // OP_STOREBYTE 2/3
    {MOP_stb, 3, 0, {R(0, 1), R(1, 1), LOANY(2), NONE}, DUMMY},  // OP_STOREBYTE 3/3
    {MOP_stb, 3, 0, {R(0, 1), R(1, 1), LIT(2, 4), NONE}, DUMMY},  // OP_STOREUBYTE 1/3
    {MOP_stbx, 3, 0, {R(0, 1), R(1, 1), R(2, 1), NONE}, DUMMY},  // OP_STOREUBYTE 2/3
    {MOP_stb, 3, 0, {R(0, 1), R(1, 1), LOANY(2), NONE}, DUMMY},  // OP_STOREUBYTE 3/3
    {MOP_sth, 3, 0, {R(0, 1), R(1, 1), LIT(2, 4), NONE}, DUMMY},  // OP_STOREHALF 1/3
    {MOP_sthx, 3, 0, {R(0, 1), R(1, 1), R(2, 1), NONE}, DUMMY},  // OP_STOREHALF 2/3
    {MOP_sth, 3, 0, {R(0, 1), R(1, 1), LOANY(2), NONE}, DUMMY},  // OP_STOREHALF 3/3
    {MOP_sth, 3, 0, {R(0, 1), R(1, 1), LIT(2, 4), NONE}, DUMMY},  // OP_STOREUHALF 1/3
    {MOP_sthx, 3, 0, {R(0, 1), R(1, 1), R(2, 1), NONE}, DUMMY},  // OP_STOREUHALF 2/3
    {MOP_sth, 3, 0, {R(0, 1), R(1, 1), LOANY(2), NONE}, DUMMY},  // OP_STOREUHALF 3/3
    {MOP_stfd, 3, 0, {R(0, 3), R(1, 1), LIT(2, 4), NONE}, DUMMY},  // GEN_STOREDFP 1/3
    {MOP_stfdx, 3, 0, {R(0, 3), R(1, 1), R(2, 1), NONE}, DUMMY},  // GEN_STOREDFP 2/3
    {MOP_stfd, 3, 0, {R(0, 3), R(1, 1), LOANY(2), NONE}, DUMMY},  // GEN_STOREDFP 3/3
    {MOP_stfs, 3, 0, {R(0, 3), R(1, 1), LIT(2, 4), NONE}, DUMMY},  // OP_STORESDOUBLE 1/3
    {MOP_stfsx, 3, 0, {R(0, 3), R(1, 1), R(2, 1), NONE}, DUMMY},  // OP_STORESDOUBLE 2/3
    {MOP_stfs, 3, 0, {R(0, 3), R(1, 1), LOANY(2), NONE}, DUMMY},  // OP_STORESDOUBLE 3/3
    {MOP_stbu, 3, 0, {R(0, 1), R(1, 1), LIT(2, 4), NONE}, DUMMY},  // OP_STOREBYTE_UPDATE 1/2
    {MOP_stbux, 3, 0, {R(0, 1), R(1, 1), R(2, 1), NONE}, DUMMY},  // OP_STOREBYTE_UPDATE 2/2
    {MOP_stbu, 3, 0, {R(0, 1), R(1, 1), LIT(2, 4), NONE}, DUMMY},  // OP_STOREUBYTE_UPDATE 1/2
    {MOP_stbux, 3, 0, {R(0, 1), R(1, 1), R(2, 1), NONE}, DUMMY},  // OP_STOREUBYTE_UPDATE 2/2
    {MOP_sthu, 3, 0, {R(0, 1), R(1, 1), LIT(2, 4), NONE}, DUMMY},  // OP_STOREHALF_UPDATE 1/2
    {MOP_sthux, 3, 0, {R(0, 1), R(1, 1), R(2, 1), NONE}, DUMMY},  // OP_STOREHALF_UPDATE 2/2
    {MOP_sthu, 3, 0, {R(0, 1), R(1, 1), LIT(2, 4), NONE}, DUMMY},  // OP_STOREUHALF_UPDATE 1/2
    {MOP_sthux, 3, 0, {R(0, 1), R(1, 1), R(2, 1), NONE}, DUMMY},  // OP_STOREUHALF_UPDATE 2/2
    {MOP_stu, 3, 0, {R(0, 1), R(1, 1), LIT(2, 4), NONE}, DUMMY},  // GEN_STORW_UPDATE 1/2
    {MOP_stux, 3, 0, {R(0, 1), R(1, 1), R(2, 1), NONE}, DUMMY},  // GEN_STORW_UPDATE 2/2
    {MOP_stfsu, 3, 0, {R(0, 3), R(1, 1), LIT(2, 4), NONE}, DUMMY},  // GEN_STORS_UPDATE 1/2
    {MOP_stfsux, 3, 0, {R(0, 3), R(1, 1), R(2, 1), NONE}, DUMMY},  // GEN_STORS_UPDATE 2/2
    {MOP_stfdu, 3, 0, {R(0, 3), R(1, 1), LIT(2, 4), NONE}, DUMMY},  // GEN_STOREDFP_UPDATE 1/2
    {MOP_stfdux, 3, 0, {R(0, 3), R(1, 1), R(2, 1), NONE}, DUMMY},  // GEN_STOREDFP_UPDATE 2/2
    {MOP_stfsu, 3, 0, {R(0, 3), R(1, 1), LIT(2, 4), NONE}, DUMMY},  // OP_STORESDOUBLE_UPDATE 1/2
    {MOP_stfsux, 3, 0, {R(0, 3), R(1, 1), R(2, 1), NONE}, DUMMY},  // OP_STORESDOUBLE_UPDATE 2/2
    {MAC_BR32EQ0, 2, 1, {R(0, 1), ILIT(1), NONE, NONE}, TMPRES(4)},  // GEN_BREQ0 1/2
    {MAC_BR64EQ0, 2, 1, {R(0, 2), ILIT(1), NONE, NONE}, TMPRES(4)},  // GEN_BREQ0 2/2
    {MAC_BR32NE0, 2, 1, {R(0, 1), ILIT(1), NONE, NONE}, TMPRES(4)},  // GEN_BRNE0 1/2
    {MAC_BR64NE0, 2, 1, {R(0, 2), ILIT(1), NONE, NONE}, TMPRES(4)},  // GEN_BRNE0 2/2
    {MAC_BR32GT0, 2, 1, {R(0, 1), ILIT(1), NONE, NONE}, TMPRES(4)},  // GEN_BRGT0 1/2
    {MAC_BR64GT0, 2, 1, {R(0, 2), ILIT(1), NONE, NONE}, TMPRES(4)},  // GEN_BRGT0 2/2
    {MAC_BR32GE0, 2, 1, {R(0, 1), ILIT(1), NONE, NONE}, TMPRES(4)},  // GEN_BRGE0 1/2
    {MAC_BR64GE0, 2, 1, {R(0, 2), ILIT(1), NONE, NONE}, TMPRES(4)},  // GEN_BRGE0 2/2
    {MAC_BR32LT0, 2, 1, {R(0, 1), ILIT(1), NONE, NONE}, TMPRES(4)},  // GEN_BRLT0 1/2
    {MAC_BR64LT0, 2, 1, {R(0, 2), ILIT(1), NONE, NONE}, TMPRES(4)},  // GEN_BRLT0 2/2
    {MAC_BR32LE0, 2, 1, {R(0, 1), ILIT(1), NONE, NONE}, TMPRES(4)},  // GEN_BRLE0 1/2
    {MAC_BR64LE0, 2, 1, {R(0, 2), ILIT(1), NONE, NONE}, TMPRES(4)},  // GEN_BRLE0 2/2
    {MOP_b, 1, 0, {ILIT(0), NONE, NONE, NONE}, DUMMY},  // GEN_BRUNC 1/4
    {MAC_BR_REG, 1, 0, {R(0, 1), NONE, NONE, NONE}, DUMMY},  // GEN_BRUNC 2/4
    {MAC_BRUNC_CTR, 2, 0, {R(0, 10), ANY(1), NONE, NONE}, DUMMY},  // GEN_BRUNC 3/4
    {MAC_BRUNC_LINK, 2, 0, {R(0, 9), ANY(1), NONE, NONE}, DUMMY},  // GEN_BRUNC 4/4
    {MOP_bl, 1, 0, {ILIT(0), NONE, NONE, NONE}, DUMMY},  // GEN_ICALL 1/2
    {MAC_REG_CALL, 1, 0, {R(0, 1), NONE, NONE, NONE}, DUMMY},  // GEN_ICALL 2/2
    {MOP_ai, 2, 1, {R(0, 1), K(35), NONE, NONE}, RES},  // MAC_S_MAX_I 1/1
    {MAC_CLEAR_GPR, 0, 1, {NONE, NONE, NONE, NONE}, TMPRES(2)},  // MAC_CLEAR_DREG 1/3
    {MAC_CLEAR_GPR, 0, 1, {NONE, NONE, NONE, NONE}, TMPRES(3)},  // MAC_CLEAR_DREG 2/3
    {MOP_gprcombine, 2, 1, {TMP(2), TMP(3), NONE, NONE}, RES},  // MAC_CLEAR_DREG 3/3
    {MAC_CLEAR_DREG, 0, 1, {NONE, NONE, NONE, NONE}, TMPRES(2)},  // MAC_INEG64 1/2
    {OP_ISUB, 2, 1, {TMP(2), ANY(0), NONE, NONE}, RES},  // MAC_INEG64 2/2
    {MOP_a, 2, 1, {R(0, 1), R(0, 1), NONE, NONE}, RES},  // MAC_IMPY2 1/1
    {MOP_a, 2, 1, {R(0, 1), R(0, 1), NONE, NONE}, TMPRES(2)},  // MAC_IMPY3 1/2
    {MOP_a, 2, 1, {TMP(2), R(0, 1), NONE, NONE}, RES},  // MAC_IMPY3 2/2
    {MOP_sli, 2, 1, {R(0, 1), K(14), NONE, NONE}, RES},  // MAC_IMPY4 1/1
    {MOP_sli, 2, 1, {R(0, 1), K(14), NONE, NONE}, TMPRES(2)},  // MAC_IMPY5 1/2
    {MOP_a, 2, 1, {TMP(2), R(0, 1), NONE, NONE}, RES},  // MAC_IMPY5 2/2
    {MOP_sli, 2, 1, {R(0, 1), K(14), NONE, NONE}, TMPRES(2)},  // MAC_IMPY6 1/3
    {MOP_a, 2, 1, {TMP(2), R(0, 1), NONE, NONE}, TMPRES(3)},  // MAC_IMPY6 2/3
    {MOP_a, 2, 1, {TMP(3), R(0, 1), NONE, NONE}, RES},  // MAC_IMPY6 3/3
    {MOP_sli, 2, 1, {R(0, 1), K(15), NONE, NONE}, TMPRES(2)},  // MAC_IMPY7 1/2
    {MOP_sf, 2, 1, {TMP(2), R(0, 1), NONE, NONE}, RES},  // MAC_IMPY7 2/2
    {MOP_sli, 2, 1, {R(0, 1), K(15), NONE, NONE}, RES},  // MAC_IMPY8 1/1
    {MOP_sli, 2, 1, {R(0, 1), K(15), NONE, NONE}, TMPRES(2)},  // MAC_IMPY9 1/2
    {MOP_a, 2, 1, {TMP(2), R(0, 1), NONE, NONE}, RES},  // MAC_IMPY9 2/2
    {MOP_sli, 2, 1, {R(0, 1), K(15), NONE, NONE}, TMPRES(2)},  // MAC_IMPY10 1/3
    {MOP_a, 2, 1, {TMP(2), R(0, 1), NONE, NONE}, TMPRES(3)},  // MAC_IMPY10 2/3
    {MOP_a, 2, 1, {TMP(3), R(0, 1), NONE, NONE}, RES},  // MAC_IMPY10 3/3
    {MOP_sli, 2, 1, {R(0, 1), K(16), NONE, NONE}, RES},  // MAC_IMPY16 1/1
    {MOP_sli, 2, 1, {R(0, 1), K(17), NONE, NONE}, RES},  // MAC_IMPY32 1/1
    {OP_ILDLIT, 1, 1, {ANY(1), NONE, NONE, NONE}, TMPRES(2)},  // MAC_DIVIMM 1/2
    {MOP_divs, 2, 1, {R(0, 1), TMP(2), NONE, NONE}, RES},  // MAC_DIVIMM 2/2
    {OP_ILDLIT, 1, 1, {ANY(1), NONE, NONE, NONE}, TMPRES(2)},  // MAC_UDIVIMM 1/2
    {MOP_divu, 2, 1, {R(0, 1), TMP(2), NONE, NONE}, RES},  // MAC_UDIVIMM 2/2
    {MOP_srai, 2, 1, {R(0, 1), K(32), NONE, NONE}, TMPRES(2)},  // MAC_ABSPC 1/3
    {MOP_xor, 2, 1, {R(0, 1), TMP(2), NONE, NONE}, TMPRES(3)},  // MAC_ABSPC 2/3
    {MOP_sf, 2, 1, {TMP(3), TMP(2), NONE, NONE}, RES},  // MAC_ABSPC 3/3
    {MOP_nabs, 1, 1, {R(0, 1), NONE, NONE, NONE}, RES},  // OP_INEGABS 1/1
    {MOP_cmp, 2, 1, {HI(0, 2), HI(1, 2), NONE, NONE}, TMPRES(4)},  // MAC_CMP64 1/2
    {MAC_CMP64_TAIL, 3, 1, {R(0, 2), R(1, 2), TMP(4), NONE}, TMPRES(4)},  // MAC_CMP64 2/2
    {MOP_cmpi, 2, 1, {HI(0, 2), K(11), NONE, NONE}, TMPRES(4)},  // MAC_CMP64_IMM_POS 1/2
    {MAC_CMP64_POS_IMM_TAIL, 3, 1, {R(0, 2), ANY(1), TMP(4), NONE}, TMPRES(4)},  // MAC_CMP64_IMM_POS 2/2
    {MOP_cmpi, 2, 1, {HI(0, 2), K(13), NONE, NONE}, TMPRES(4)},  // MAC_CMP64_IMM_NEG 1/3
    {OP_ILDLIT, 1, 1, {ANY(1), NONE, NONE, NONE}, TMPRES(3)},  // MAC_CMP64_IMM_NEG 2/3
    {MAC_CMP64_NEG_IMM_TAIL, 3, 1, {R(0, 2), TMP(3), TMP(4), NONE}, TMPRES(4)},  // MAC_CMP64_IMM_NEG 3/3
    {MOP_cmpl, 2, 1, {HI(0, 2), HI(1, 2), NONE, NONE}, TMPRES(4)},  // MAC_UCMP64 1/2
    {MAC_CMP64_TAIL, 3, 1, {R(0, 2), R(1, 2), TMP(4), NONE}, TMPRES(4)},  // MAC_UCMP64 2/2
    {MOP_cmpli, 2, 1, {HI(0, 2), K(11), NONE, NONE}, TMPRES(4)},  // MAC_UCMP64_IMM_POS 1/2
    {MAC_CMP64_POS_IMM_TAIL, 3, 1, {R(0, 2), ANY(1), TMP(4), NONE}, TMPRES(4)},  // MAC_UCMP64_IMM_POS 2/2
    {OP_ILDLIT, 1, 1, {ANY(0), NONE, NONE, NONE}, TMPRES(2)},  // MAC_litidoz 1/2
    {MOP_doz, 2, 1, {TMP(2), R(1, 1), NONE, NONE}, RES},  // MAC_litidoz 2/2
    {MOP_cntlz, 1, 1, {R(0, 1), NONE, NONE, NONE}, RES},  // OP_LEAD0 1/1
    {MOP_rlinm, 4, 1, {R(0, 1), K(12), K(32), K(32)}, RES},  // MAC_ILT0 1/1
    {OP_ICMP, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(2)},  // MAC_ILT_ANY 1/2
    {MAC_GETCRFBIT, 2, 1, {TMP(2), K(11), NONE, NONE}, RES},  // MAC_ILT_ANY 2/2
    {OP_ICMP, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(2)},  // OP_IGT 1/2
    {MAC_GETCRFBIT, 2, 1, {TMP(2), K(12), NONE, NONE}, RES},  // OP_IGT 2/2
    {OP_IGT, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(2)},  // OP_ILE 1/2
    {MOP_xoril, 2, 1, {TMP(2), K(12), NONE, NONE}, RES},  // OP_ILE 2/2
    {OP_ILT, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(2)},  // OP_IGE 1/2
    {MOP_xoril, 2, 1, {TMP(2), K(12), NONE, NONE}, RES},  // OP_IGE 2/2
    {MOP_cntlz, 1, 1, {R(0, 1), NONE, NONE, NONE}, TMPRES(2)},  // MAC_IEQ0 1/2
    {MOP_rlinm, 4, 1, {TMP(2), K(31), K(17), K(32)}, RES},  // MAC_IEQ0 2/2
    {OP_ICMP, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(2)},  // MAC_IEQ_ANY 1/2
    {MAC_GETCRFBIT, 2, 1, {TMP(2), K(14), NONE, NONE}, RES},  // MAC_IEQ_ANY 2/2
    {OP_IEQ, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(2)},  // OP_INE 1/2
    {MOP_xoril, 2, 1, {TMP(2), K(12), NONE, NONE}, RES},  // OP_INE 2/2
    {GEN_UCMP, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(2)},  // OP_ULT 1/2
    {MAC_GETCRFBIT, 2, 1, {TMP(2), K(11), NONE, NONE}, RES},  // OP_ULT 2/2
    {GEN_UCMP, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(2)},  // OP_UGT 1/2
    {MAC_GETCRFBIT, 2, 1, {TMP(2), K(12), NONE, NONE}, RES},  // OP_UGT 2/2
    {OP_UGT, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(2)},  // OP_ULE 1/2
    {MOP_xoril, 2, 1, {TMP(2), K(12), NONE, NONE}, RES},  // OP_ULE 2/2
    {OP_ULT, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(2)},  // OP_UGE 1/2
    {MOP_xoril, 2, 1, {TMP(2), K(12), NONE, NONE}, RES},  // OP_UGE 2/2
    {MOP_fcmpo, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, TMPRES(2)},  // OP_FLTDD 1/2
    {MAC_GETCRFBIT, 2, 1, {TMP(2), K(11), NONE, NONE}, RES},  // OP_FLTDD 2/2
    {MOP_fcmpo, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, TMPRES(2)},  // OP_FGTDD 1/2
    {MAC_GETCRFBIT, 2, 1, {TMP(2), K(12), NONE, NONE}, RES},  // OP_FGTDD 2/2
    {OP_FGTDD, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(2)},  // OP_FLEDD 1/2
    {MOP_xoril, 2, 1, {TMP(2), K(12), NONE, NONE}, RES},  // OP_FLEDD 2/2
    {OP_FLTDD, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(2)},  // OP_FGEDD 1/2
    {MOP_xoril, 2, 1, {TMP(2), K(12), NONE, NONE}, RES},  // OP_FGEDD 2/2
    {MOP_fcmpo, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, TMPRES(2)},  // OP_FEQDD 1/2
    {MAC_GETCRFBIT, 2, 1, {TMP(2), K(14), NONE, NONE}, RES},  // OP_FEQDD 2/2
    {OP_FEQDD, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(2)},  // OP_FNEDD 1/2
    {MOP_xoril, 2, 1, {TMP(2), K(12), NONE, NONE}, RES},  // OP_FNEDD 2/2
    {OP_FLTDD, 2, 1, {ANY(0), ANY(1), NONE, NONE}, RES},  // OP_FLTSS 1/1
    {OP_FGTDD, 2, 1, {ANY(0), ANY(1), NONE, NONE}, RES},  // OP_FGTSS 1/1
    {OP_FLEDD, 2, 1, {ANY(0), ANY(1), NONE, NONE}, RES},  // OP_FLESS 1/1
    {OP_FGEDD, 2, 1, {ANY(0), ANY(1), NONE, NONE}, RES},  // OP_FGESS 1/1
    {OP_FEQDD, 2, 1, {ANY(0), ANY(1), NONE, NONE}, RES},  // OP_FEQSS 1/1
    {OP_FNEDD, 2, 1, {ANY(0), ANY(1), NONE, NONE}, RES},  // OP_FNESS 1/1
    {MOP_fa, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, RES},  // OP_FADDDDD 1/1
    {MOP_fs, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, RES},  // OP_FSUBDDD 1/1
    {MOP_fm, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, RES},  // OP_FMPYDDD 1/1
    {MOP_fadds, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, RES},  // OP_FADDSSS 1/1
    {MOP_fsubs, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, RES},  // OP_FSUBSSS 1/1
    {MOP_fmuls, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, RES},  // OP_FMPYSSS 1/1
    {MOP_fma, 3, 1, {R(0, 3), R(1, 3), R(2, 3), NONE}, RES},  // OP_FMPY_ADDDDD 1/1
    {MOP_fms, 3, 1, {R(0, 3), R(1, 3), R(2, 3), NONE}, RES},  // OP_FMPY_SUBDDD 1/1
    {MOP_fnma, 3, 1, {R(0, 3), R(1, 3), R(2, 3), NONE}, RES},  // OP_FNEGMPY_ADDDDD 1/1
    {MOP_fnms, 3, 1, {R(0, 3), R(1, 3), R(2, 3), NONE}, RES},  // OP_FNEGMPY_SUBDDD 1/1
    {MOP_fmas, 3, 1, {R(0, 3), R(1, 3), R(2, 3), NONE}, RES},  // OP_FMPY_ADDSSS 1/1
    {MOP_fmss, 3, 1, {R(0, 3), R(1, 3), R(2, 3), NONE}, RES},  // OP_FMPY_SUBSSS 1/1
    {MOP_fnmas, 3, 1, {R(0, 3), R(1, 3), R(2, 3), NONE}, RES},  // OP_FNEGMPY_ADDSSS 1/1
    {MOP_fnmss, 3, 1, {R(0, 3), R(1, 3), R(2, 3), NONE}, RES},  // OP_FNEGMPY_SUBSSS 1/1
    {MOP_fnabs, 1, 1, {R(0, 3), NONE, NONE, NONE}, RES},  // OP_FNEG_ABSDD 1/1
    {MOP_fnabs, 1, 1, {R(0, 3), NONE, NONE, NONE}, RES},  // OP_FNEG_ABSSS 1/1
    {MOP_fneg, 1, 1, {R(0, 3), NONE, NONE, NONE}, RES},  // OP_FNEGATEDD 1/1
    {MOP_fneg, 1, 1, {R(0, 3), NONE, NONE, NONE}, RES},  // OP_FNEGATESS 1/1
    {MOP_fmr, 1, 1, {R(0, 3), NONE, NONE, NONE}, RES},  // OP_FSTOD 1/1
    {MOP_frsp, 1, 1, {R(0, 3), NONE, NONE, NONE}, RES},  // OP_FDTOS 1/1
    {OP_FLOATDS, 1, 1, {ANY(0), NONE, NONE, NONE}, TMPRES(2)},  // OP_FLOATSS 1/2
    {MOP_frsp, 1, 1, {TMP(2), NONE, NONE, NONE}, RES},  // OP_FLOATSS 2/2
    {OP_FLOATDUS, 1, 1, {ANY(0), NONE, NONE, NONE}, TMPRES(2)},  // OP_FLOATSUS 1/2
    {MOP_frsp, 1, 1, {TMP(2), NONE, NONE, NONE}, RES},  // OP_FLOATSUS 2/2
    {MOP_extsb, 1, 1, {R(0, 1), NONE, NONE, NONE}, RES},  // MAC_SEXT14H 1/1
    {MOP_sli, 2, 1, {R(0, 1), K(30), NONE, NONE}, TMPRES(2)},  // MAC_SEXT14S 1/2
    {MOP_srai, 2, 1, {TMP(2), K(30), NONE, NONE}, RES},  // MAC_SEXT14S 2/2
    {MOP_exts, 1, 1, {R(0, 1), NONE, NONE, NONE}, RES},  // OP_SEXT24 1/1
    {MOP_rlinm, 4, 1, {R(0, 1), K(11), K(30), K(32)}, RES},  // OP_ZEXT12 1/1
    {MOP_rlinm, 4, 1, {R(0, 1), K(11), K(30), K(32)}, RES},  // OP_ZEXT14 1/1
    {MOP_rlinm, 4, 1, {R(0, 1), K(11), K(28), K(32)}, RES},  // OP_ZEXT24 1/1
    {MOP_srai, 2, 1, {R(0, 1), K(32), NONE, NONE}, TMPRES(2)},  // OP_SEXT48 1/2
    {MOP_gprcombine, 2, 1, {TMP(2), R(0, 1), NONE, NONE}, RES},  // OP_SEXT48 2/2
    {OP_SEXT24, 1, 1, {ANY(0), NONE, NONE, NONE}, TMPRES(2)},  // OP_SEXT28 1/2
    {OP_SEXT48, 1, 1, {TMP(2), NONE, NONE, NONE}, RES},  // OP_SEXT28 2/2
    {OP_SEXT14, 1, 1, {ANY(0), NONE, NONE, NONE}, TMPRES(2)},  // OP_SEXT18 1/2
    {OP_SEXT48, 1, 1, {TMP(2), NONE, NONE, NONE}, RES},  // OP_SEXT18 2/2
    {MAC_CLEAR_GPR, 0, 1, {NONE, NONE, NONE, NONE}, TMPRES(2)},  // OP_ZEXT48 1/2
    {MOP_gprcombine, 2, 1, {TMP(2), R(0, 1), NONE, NONE}, RES},  // OP_ZEXT48 2/2
    {OP_ZEXT24, 1, 1, {ANY(0), NONE, NONE, NONE}, TMPRES(2)},  // OP_ZEXT28 1/2
    {OP_ZEXT48, 1, 1, {TMP(2), NONE, NONE, NONE}, RES},  // OP_ZEXT28 2/2
    {OP_ZEXT14, 1, 1, {ANY(0), NONE, NONE, NONE}, TMPRES(2)},  // OP_ZEXT18 1/2
    {OP_ZEXT48, 1, 1, {TMP(2), NONE, NONE, NONE}, RES},  // OP_ZEXT18 2/2
    {OP_ILDLIT, 1, 1, {ANY(1), NONE, NONE, NONE}, TMPRES(2)},  // MAC_BAND32 1/2
    {MOP_and, 2, 1, {R(0, 1), TMP(2), NONE, NONE}, RES},  // MAC_BAND32 2/2
    {MOP_xoriu, 2, 1, {R(0, 1), HIANY(1), NONE, NONE}, TMPRES(2)},  // MAC_BXOR32 1/2
    {MOP_xoril, 2, 1, {TMP(2), LOANY(1), NONE, NONE}, RES},  // MAC_BXOR32 2/2
    {MOP_nor, 2, 1, {R(1, 1), R(1, 1), NONE, NONE}, TMPRES(2)},  // MAC_BXORN32 1/2
    {MOP_xor, 2, 1, {R(0, 1), TMP(2), NONE, NONE}, RES},  // MAC_BXORN32 2/2
    {MOP_andc, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_LANDN 1/1
    {MOP_orc, 2, 1, {R(0, 1), R(1, 1), NONE, NONE}, RES},  // OP_LORN 1/1
    {MOP_nor, 2, 1, {R(1, 1), R(1, 1), NONE, NONE}, TMPRES(2)},  // OP_LXORN 1/2
    {MOP_xor, 2, 1, {R(0, 1), TMP(2), NONE, NONE}, RES},  // OP_LXORN 2/2
    {MOP_xoril, 2, 1, {R(0, 1), K(12), NONE, NONE}, RES},  // OP_NOT 1/1
    {OP_LOADUBYTE_UPDATE, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(2)},  // OP_LOADBYTE_UPDATE 1/2
    {OP_SEXT14, 1, 1, {TMP(2), NONE, NONE, NONE}, RES},  // OP_LOADBYTE_UPDATE 2/2
    {MOP_addis, 2, 1, {DED(6), HIANY(0), NONE, NONE}, RES},  // OP_LOADHI 1/1
    {MOP_noop_or, 0, 0, {NONE, NONE, NONE, NONE}, DUMMY},  // OP_NOOP_COPY 1/1
    {OP_ICMP, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BREQ 1/2
    {MAC_BCEQ, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BREQ 2/2
    {OP_ICMP, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BRNE 1/2
    {MAC_BCNE, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRNE 2/2
    {OP_ICMP, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BRLT 1/2
    {MAC_BCLT, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRLT 2/2
    {OP_ICMP, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BRLE 1/2
    {MAC_BCLE, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRLE 2/2
    {OP_ICMP, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BRGT 1/2
    {MAC_BCGT, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRGT 2/2
    {OP_ICMP, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BRGE 1/2
    {MAC_BCGE, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRGE 2/2
    {GEN_UCMP, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BRULT 1/2
    {MAC_BCLT, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRULT 2/2
    {GEN_UCMP, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BRULE 1/2
    {MAC_BCLE, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRULE 2/2
    {GEN_UCMP, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BRUGT 1/2
    {MAC_BCGT, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRUGT 2/2
    {GEN_UCMP, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BRUGE 1/2
    {MAC_BCGE, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRUGE 2/2
    {MAC_BREQ, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BRDEQ 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BRDEQ 2/2
    {MAC_BRNE, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BRDNE 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BRDNE 2/2
    {MAC_BRLT, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BRDLT 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BRDLT 2/2
    {MAC_BRLE, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BRDLE 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BRDLE 2/2
    {MAC_BRGT, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BRDGT 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BRDGT 2/2
    {MAC_BRGE, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BRDGE 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BRDGE 2/2
    {MAC_BRULT, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BRDULT 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BRDULT 2/2
    {MAC_BRULE, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BRDULE 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BRDULE 2/2
    {MAC_BRUGT, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BRDUGT 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BRDUGT 2/2
    {MAC_BRUGE, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BRDUGE 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BRDUGE 2/2
    {MAC_MASK_BIT, 2, 1, {R(0, 1), ANY(1), NONE, NONE}, TMPRES(2)},  // MAC_MASK_BIT_CC 1/2
    {MOP_cmpi, 2, 1, {TMP(2), K(11), NONE, NONE}, RES},  // MAC_MASK_BIT_CC 2/2
    {MOP_andil, 2, 1, {LO(0, 2), K(12), NONE, NONE}, TMPRES(2)},  // MAC_DREG_REDUCE 1/4
    {MOP_sri, 2, 1, {LO(0, 2), K(12), NONE, NONE}, TMPRES(3)},  // MAC_DREG_REDUCE 2/4
    {MOP_or, 2, 1, {TMP(2), TMP(3), NONE, NONE}, TMPRES(2)},  // MAC_DREG_REDUCE 3/4
    {MOP_or, 2, 1, {HI(0, 2), TMP(2), NONE, NONE}, RES},  // MAC_DREG_REDUCE 4/4
    {MAC_MASK_BIT_CC, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BRB0 1/2
    {MAC_BCEQ, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRB0 2/2
    {MAC_MASK_BIT_CC, 2, 1, {ANY(0), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BRB1 1/2
    {MAC_BCNE, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRB1 2/2
    {MAC_BRB0, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BRDB0 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BRDB0 2/2
    {MAC_BRB1, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BRDB1 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BRDB1 2/2
    {OP_ICMP, 2, 1, {R(0, 1), K(11), NONE, NONE}, TMPRES(4)},  // MAC_BR32EQ0 1/2
    {MAC_BCEQ, 2, 0, {R(4, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BR32EQ0 2/2
    {MOP_or, 2, 1, {HI(0, 2), LO(0, 2), NONE, NONE}, TMPRES(2)},  // MAC_BR64EQ0 1/2
    {MAC_BR32EQ0, 2, 1, {TMP(2), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BR64EQ0 2/2
    {OP_ICMP, 2, 1, {R(0, 1), K(11), NONE, NONE}, TMPRES(4)},  // MAC_BR32NE0 1/2
    {MAC_BCNE, 2, 0, {R(4, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BR32NE0 2/2
    {MOP_or, 2, 1, {HI(0, 2), LO(0, 2), NONE, NONE}, TMPRES(2)},  // MAC_BR64NE0 1/2
    {MAC_BR32NE0, 2, 1, {TMP(2), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BR64NE0 2/2
    {OP_ICMP, 2, 1, {R(0, 1), K(11), NONE, NONE}, TMPRES(4)},  // MAC_BR32GT0 1/2
    {MAC_BCGT, 2, 0, {R(4, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BR32GT0 2/2
    {MAC_DREG_REDUCE, 1, 1, {ANY(0), NONE, NONE, NONE}, TMPRES(2)},  // MAC_BR64GT0 1/2
    {MAC_BR32GT0, 2, 1, {TMP(2), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BR64GT0 2/2
    {OP_ICMP, 2, 1, {R(0, 1), K(11), NONE, NONE}, TMPRES(4)},  // MAC_BR32GE0 1/2
    {MAC_BCGE, 2, 0, {R(4, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BR32GE0 2/2
    {MOP_oril, 2, 1, {HI(0, 2), K(11), NONE, NONE}, TMPRES(2)},  // MAC_BR64GE0 1/2
    {MAC_BR32GE0, 2, 1, {TMP(2), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BR64GE0 2/2
    {OP_ICMP, 2, 1, {R(0, 1), K(11), NONE, NONE}, TMPRES(4)},  // MAC_BR32LT0 1/2
    {MAC_BCLT, 2, 0, {R(4, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BR32LT0 2/2
    {MOP_oril, 2, 1, {HI(0, 2), K(11), NONE, NONE}, TMPRES(2)},  // MAC_BR64LT0 1/2
    {MAC_BR32LT0, 2, 1, {TMP(2), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BR64LT0 2/2
    {OP_ICMP, 2, 1, {R(0, 1), K(11), NONE, NONE}, TMPRES(4)},  // MAC_BR32LE0 1/2
    {MAC_BCLE, 2, 0, {R(4, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BR32LE0 2/2
    {MAC_DREG_REDUCE, 1, 1, {ANY(0), NONE, NONE, NONE}, TMPRES(2)},  // MAC_BR64LE0 1/2
    {MAC_BR32LE0, 2, 1, {TMP(2), ANY(1), NONE, NONE}, TMPRES(4)},  // MAC_BR64LE0 2/2
    {GEN_BREQ0, 2, 0, {ANY(0), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRDEQ0 1/2
    {MOP_b, 1, 0, {ILIT(2), NONE, NONE, NONE}, DUMMY},  // MAC_BRDEQ0 2/2
    {GEN_BRNE0, 2, 0, {ANY(0), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRDNE0 1/2
    {MOP_b, 1, 0, {ILIT(2), NONE, NONE, NONE}, DUMMY},  // MAC_BRDNE0 2/2
    {GEN_BRLT0, 2, 0, {ANY(0), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRDLT0 1/2
    {MOP_b, 1, 0, {ILIT(2), NONE, NONE, NONE}, DUMMY},  // MAC_BRDLT0 2/2
    {GEN_BRLE0, 2, 0, {ANY(0), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRDLE0 1/2
    {MOP_b, 1, 0, {ILIT(2), NONE, NONE, NONE}, DUMMY},  // MAC_BRDLE0 2/2
    {GEN_BRGT0, 2, 0, {ANY(0), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRDGT0 1/2
    {MOP_b, 1, 0, {ILIT(2), NONE, NONE, NONE}, DUMMY},  // MAC_BRDGT0 2/2
    {GEN_BRGE0, 2, 0, {ANY(0), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRDGE0 1/2
    {MOP_b, 1, 0, {ILIT(2), NONE, NONE, NONE}, DUMMY},  // MAC_BRDGE0 2/2
    {MOP_fcmpu, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, TMPRES(4)},  // MAC_BRFEQDD 1/2
    {MAC_BCEQ, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRFEQDD 2/2
    {MOP_fcmpu, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, TMPRES(4)},  // MAC_BRFNEDD 1/2
    {MAC_BCNE, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRFNEDD 2/2
    {MOP_fcmpu, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, TMPRES(4)},  // MAC_BRFLTDD 1/2
    {MAC_BCLT, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRFLTDD 2/2
    {MOP_fcmpu, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, TMPRES(4)},  // MAC_BRFLEDD 1/2
    {MAC_BCLE, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRFLEDD 2/2
    {MOP_fcmpu, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, TMPRES(4)},  // MAC_BRFGTDD 1/2
    {MAC_BCGT, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRFGTDD 2/2
    {MOP_fcmpu, 2, 1, {R(0, 3), R(1, 3), NONE, NONE}, TMPRES(4)},  // MAC_BRFGEDD 1/2
    {MAC_BCGE, 2, 0, {R(4, 8), ANY(2), NONE, NONE}, DUMMY},  // MAC_BRFGEDD 2/2
    {MAC_BRFEQDD, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BDFEQDD 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BDFEQDD 2/2
    {MAC_BRFNEDD, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BDFNEDD 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BDFNEDD 2/2
    {MAC_BRFLTDD, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BDFLTDD 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BDFLTDD 2/2
    {MAC_BRFLEDD, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BDFLEDD 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BDFLEDD 2/2
    {MAC_BRFGTDD, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BDFGTDD 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BDFGTDD 2/2
    {MAC_BRFGEDD, 3, 1, {ANY(0), ANY(1), ANY(2), NONE}, TMPRES(4)},  // MAC_BDFGEDD 1/2
    {MOP_b, 1, 0, {ILIT(3), NONE, NONE, NONE}, DUMMY},  // MAC_BDFGEDD 2/2
    {MOP_bctr, 3, 0, {DED(11), K(29), K(11), NONE}, DUMMY},  // MAC_BRUNC_CTR 1/1
    {MOP_blr, 3, 0, {DED(11), K(29), K(11), NONE}, DUMMY},  // MAC_BRUNC_LINK 1/1
    {MOP_mtctr, 1, 1, {R(0, 1), NONE, NONE, NONE}, TMPRES(2)},  // MAC_BR_REG 1/2
    {MAC_BRUNC_CTR, 2, 0, {TMP(2), ANY(1), NONE, NONE}, DUMMY},  // MAC_BR_REG 2/2
    {MAC_DECBCTRNE0, 2, 0, {ANY(0), ANY(1), NONE, NONE}, DUMMY},  // MAC_DECBDCTRNE0 1/2
    {MOP_b, 1, 0, {ILIT(2), NONE, NONE, NONE}, DUMMY},  // MAC_DECBDCTRNE0 2/2
    {MAC_BCEQ, 2, 0, {R(0, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRCCEQ 1/1
    {MAC_BCNE, 2, 0, {R(0, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRCCNE 1/1
    {MAC_BCGT, 2, 0, {R(0, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRCCGT 1/1
    {MAC_BCLT, 2, 0, {R(0, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRCCLT 1/1
    {MAC_BCGE, 2, 0, {R(0, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRCCGE 1/1
    {MAC_BCLE, 2, 0, {R(0, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRCCLE 1/1
    {MAC_BCEQ, 2, 0, {R(0, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRDCCEQ 1/2
    {MOP_b, 1, 0, {ILIT(2), NONE, NONE, NONE}, DUMMY},  // MAC_BRDCCEQ 2/2
    {MAC_BCNE, 2, 0, {R(0, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRDCCNE 1/2
    {MOP_b, 1, 0, {ILIT(2), NONE, NONE, NONE}, DUMMY},  // MAC_BRDCCNE 2/2
    {MAC_BCGT, 2, 0, {R(0, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRDCCGT 1/2
    {MOP_b, 1, 0, {ILIT(2), NONE, NONE, NONE}, DUMMY},  // MAC_BRDCCGT 2/2
    {MAC_BCLT, 2, 0, {R(0, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRDCCLT 1/2
    {MOP_b, 1, 0, {ILIT(2), NONE, NONE, NONE}, DUMMY},  // MAC_BRDCCLT 2/2
    {MAC_BCGE, 2, 0, {R(0, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRDCCGE 1/2
    {MOP_b, 1, 0, {ILIT(2), NONE, NONE, NONE}, DUMMY},  // MAC_BRDCCGE 2/2
    {MAC_BCLE, 2, 0, {R(0, 8), ANY(1), NONE, NONE}, DUMMY},  // MAC_BRDCCLE 1/2
    {MOP_b, 1, 0, {ILIT(2), NONE, NONE, NONE}, DUMMY},  // MAC_BRDCCLE 2/2
    {MOP_noop_or, 0, 0, {NONE, NONE, NONE, NONE}, DUMMY},  // OP_NOOP_START 1/1
    {MOP_noop_or, 0, 0, {NONE, NONE, NONE, NONE}, DUMMY},  // OP_NOOP_STOP 1/1
    {MOP_noop_or, 0, 0, {NONE, NONE, NONE, NONE}, DUMMY},  // OP_NOOP_INITCALL 1/1
    {MOP_lineno, 1, 0, {ANY(0), NONE, NONE, NONE}, DUMMY},  // OP_LINENO 1/1
    {MOP_scope, 1, 0, {ANY(0), NONE, NONE, NONE}, DUMMY},  // OP_SCOPE 1/1
};
