// The expansion tables as data: every macro and generic row names, in order, the alternatives
// and components listed below; every mapping entry is reached from exactly one row, names a row
// that exists, uses only the defined source and required kinds, and agrees with that row's
// counts; every chain of macros and alternatives ends in machine or special rows.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/md/op_fixed_type.h"
#include "core/md/op_map.h"
#include "core/md/opcodes.h"
#include "core/ir/type_codes.h"

namespace {

// The rows of the special expansion, the generic rows with their alternatives in trial order and
// the macro rows with their components in the order they are made.
const char Special_List[] =
    "OP_LOAD, OP_LOADDOUBLE, OP_LOADDOUBLE_UPDATE, OP_LOAD_UPDATE, OP_STORE, OP_STOREDOUBLE, "
    "OP_STORE_UPDATE, OP_STOREDOUBLE_UPDATE, OP_VCALL, OP_CALL, OP_CALL2, OP_SPLIT, OP_ILDLIT, "
    "MAC_ADD64, MAC_ADD64IMM, MAC_SUB64, MAC_SUB64IMM, MAC_CLEAR_GPR, MAC_MPY64, MAC_BCEQ, MAC_BCNE, "
    "MAC_BCLT, MAC_BCLE, MAC_BCGT, MAC_BCGE, OP_RANGECHK, OP_NULLCHK, OP_ZEROCHK, MAC_CMP64_TAIL, "
    "MAC_CMP64_POS_IMM_TAIL, MAC_CMP64_NEG_IMM_TAIL, MAC_GETCRFBIT, MAC_FDIVD_GUARDED, "
    "MAC_FDIVS_GUARDED, OP_FABSDD, OP_FABSSS, OP_FLOATDS, OP_FLOATDUS, OP_FLOATDD, OP_FLOATDUD, "
    "OP_FLOATSD, OP_FLOATSUD, OP_TRUNCDS, OP_TRUNCDD, OP_TRUNCUDS, OP_TRUNCUDD, OP_TRUNCSD, "
    "OP_TRUNCUSD, OP_TRUNCSS, OP_TRUNCUSS, OP_INTSD, OP_NINTSD, OP_INTSS, OP_NINTSS, OP_BAND, "
    "MAC_BANDN64, MAC_BNAND64, MAC_BOR32, MAC_BOR64, MAC_BOR64IMM, MAC_BORN64, MAC_BNOR64, "
    "MAC_BXOR64, MAC_BXORN64, MAC_LSHLIMM64, MAC_LSHRIMM64, MAC_ASHRIMM64, OP_CLR, OP_EXTS, OP_EXTU, "
    "OP_RLINM, OP_SET, OP_MAK, OP_COPY, OP_NCOPY, OP_ADDR_UPDATE, MAC_MASK_BIT, MAC_DECBCTRNE0, "
    "OP_INITCALL, OP_PUSHARG, MAC_REG_CALL, OP_PRAGMA";
// A name may stand twice in one row, as MOP_ai does under OP_UADD, and both count, because each
// position is a separate Op_Map entry. The order of the rows is free, since each is looked up by
// name, but the order inside a row is compared position by position.
const char Generic_List[] =
    "OP_UADD: MOP_a | MOP_ai | MOP_ai | MAC_ADD64 | MAC_ADD64IMM; OP_IADD: MOP_a | MOP_ai | MOP_ai | "
    "MAC_ADD64 | MAC_ADD64IMM; OP_USUB: MOP_sf | MOP_si | MAC_S_MAX_I | MOP_sfi | MAC_SUB64 | "
    "MAC_SUB64IMM; OP_ISUB: MOP_sf | MOP_si | MAC_S_MAX_I | MOP_sfi | MAC_SUB64 | MAC_SUB64IMM; "
    "OP_INEGATE: MOP_neg | MAC_INEG64; OP_IMPY: MOP_muls | MAC_MPY64 | MAC_MPY64 | MAC_IMPY2 | "
    "MAC_IMPY3 | MAC_IMPY4 | MAC_IMPY5 | MAC_IMPY6 | MAC_IMPY7 | MAC_IMPY8 | MAC_IMPY9 | MAC_IMPY10 | "
    "MAC_IMPY16 | MAC_IMPY32 | MOP_muli; OP_UMPY: MOP_muls | MAC_MPY64 | MAC_MPY64 | MAC_IMPY2 | "
    "MAC_IMPY3 | MAC_IMPY4 | MAC_IMPY5 | MAC_IMPY6 | MAC_IMPY7 | MAC_IMPY8 | MAC_IMPY9 | MAC_IMPY10 | "
    "MAC_IMPY16 | MAC_IMPY32 | MOP_muli; OP_IDIV: MOP_divs_guarded | MOP_divs | MAC_DIVIMM; OP_UDIV: "
    "MOP_divu_guarded | MOP_divu | MAC_UDIVIMM; OP_IABS: MOP_abs | MAC_ABSPC; OP_ICMP: MOP_cmp | "
    "MOP_cmpi | MAC_CMP64 | MAC_CMP64_IMM_POS | MAC_CMP64_IMM_NEG; GEN_UCMP: MOP_cmpl | MOP_cmpli | "
    "MAC_UCMP64 | MAC_UCMP64_IMM_POS; OP_FCMPDD: MOP_fcmpu; OP_DOZ: MOP_doz | MOP_dozi | MAC_litidoz; "
    "OP_ILT: MAC_ILT0 | MAC_ILT_ANY; OP_IEQ: MAC_IEQ0 | MAC_IEQ_ANY; OP_FDIVDDD: MAC_FDIVD_GUARDED | "
    "MOP_fd; OP_FDIVSSS: MAC_FDIVS_GUARDED | MOP_fdivs; OP_SEXT12: MAC_SEXT14H | MAC_SEXT14S; "
    "OP_SEXT14: MAC_SEXT14H | MAC_SEXT14S; OP_BANDN: MOP_andc | MAC_BANDN64; OP_BNAND: MOP_nand | "
    "MAC_BNAND64; OP_BOR: MOP_or | MOP_oril | MOP_oriu | MAC_BOR32 | MAC_BOR64 | MAC_BOR64IMM; "
    "OP_BORN: MOP_orc | MAC_BORN64; OP_BNOR: MOP_nor | MAC_BNOR64; OP_BXOR: MOP_xor | MOP_xoril | "
    "MOP_xoriu | MAC_BXOR32 | MAC_BXOR64 | MAC_BXOR64; OP_BXORN: MAC_BXORN32 | MAC_BXORN64; OP_BNOT: "
    "MOP_nor | MAC_BNOR64; OP_LAND: MOP_and | MOP_andil; OP_LOR: MOP_or | MOP_oril; OP_LXOR: MOP_xor "
    "| MOP_xoril; OP_LSHL: MAC_LSHLIMM64 | MOP_sl | MOP_sli; OP_ASHL: MAC_LSHLIMM64 | MOP_sl | "
    "MOP_sli; OP_LSHR: MAC_LSHRIMM64 | MOP_sr | MOP_sri; OP_ASHR: MAC_ASHRIMM64 | MOP_sra | MOP_srai; "
    "GEN_LOADW: MOP_l | MOP_lx | MOP_l; GEN_LOADS: MOP_lfs | MOP_lfsx | MOP_lfs; OP_LOADUBYTE: "
    "MOP_lbz | MOP_lbzx | MOP_lbz; OP_LOADHALF: MOP_lha | MOP_lhax | MOP_lha; OP_LOADUHALF: MOP_lhz | "
    "MOP_lhzx | MOP_lhz; GEN_LOADDFP: MOP_lfd | MOP_lfdx | MOP_lfd; OP_LOADSDOUBLE: MOP_lfs | "
    "MOP_lfsx | MOP_lfs; OP_LOADUBYTE_UPDATE: MOP_lbzu | MOP_lbzux; OP_LOADHALF_UPDATE: MOP_lhau | "
    "MOP_lhaux; OP_LOADUHALF_UPDATE: MOP_lhzu | MOP_lhzux; GEN_LOADDFP_UPDATE: MOP_lfdu | MOP_lfdux; "
    "OP_LOADSDOUBLE_UPDATE: MOP_lfsu | MOP_lfsux; GEN_LOADW_UPDATE: MOP_lu | MOP_lux; "
    "GEN_LOADS_UPDATE: MOP_lfsu | MOP_lfsux; GEN_STORW: MOP_st | MOP_stx | MOP_st; GEN_STORS: "
    "MOP_stfs | MOP_stfsx | MOP_stfs; OP_STOREBYTE: MOP_stb | MOP_stbx | MOP_stb; OP_STOREUBYTE: "
    "MOP_stb | MOP_stbx | MOP_stb; OP_STOREHALF: MOP_sth | MOP_sthx | MOP_sth; OP_STOREUHALF: MOP_sth "
    "| MOP_sthx | MOP_sth; GEN_STOREDFP: MOP_stfd | MOP_stfdx | MOP_stfd; OP_STORESDOUBLE: MOP_stfs | "
    "MOP_stfsx | MOP_stfs; OP_STOREBYTE_UPDATE: MOP_stbu | MOP_stbux; OP_STOREUBYTE_UPDATE: MOP_stbu "
    "| MOP_stbux; OP_STOREHALF_UPDATE: MOP_sthu | MOP_sthux; OP_STOREUHALF_UPDATE: MOP_sthu | "
    "MOP_sthux; GEN_STORW_UPDATE: MOP_stu | MOP_stux; GEN_STORS_UPDATE: MOP_stfsu | MOP_stfsux; "
    "GEN_STOREDFP_UPDATE: MOP_stfdu | MOP_stfdux; OP_STORESDOUBLE_UPDATE: MOP_stfsu | MOP_stfsux; "
    "GEN_BREQ0: MAC_BR32EQ0 | MAC_BR64EQ0; GEN_BRNE0: MAC_BR32NE0 | MAC_BR64NE0; GEN_BRGT0: "
    "MAC_BR32GT0 | MAC_BR64GT0; GEN_BRGE0: MAC_BR32GE0 | MAC_BR64GE0; GEN_BRLT0: MAC_BR32LT0 | "
    "MAC_BR64LT0; GEN_BRLE0: MAC_BR32LE0 | MAC_BR64LE0; GEN_BRUNC: MOP_b | MAC_BR_REG | MAC_BRUNC_CTR "
    "| MAC_BRUNC_LINK; GEN_ICALL: MOP_bl | MAC_REG_CALL";
// Components may themselves be macro, generic or special rows, as in MAC_INEG64, which makes
// MAC_CLEAR_DREG and then OP_ISUB. Repeats count here too: MAC_CLEAR_DREG needs two MAC_CLEAR_GPR
// entries before its MOP_gprcombine. The text must not end in "; ", because the blank piece after
// it would be read as a row with an empty name.
const char Macro_List[] =
    "MAC_S_MAX_I: MOP_ai; MAC_CLEAR_DREG: MAC_CLEAR_GPR, MAC_CLEAR_GPR, MOP_gprcombine; MAC_INEG64: "
    "MAC_CLEAR_DREG, OP_ISUB; MAC_IMPY2: MOP_a; MAC_IMPY3: MOP_a, MOP_a; MAC_IMPY4: MOP_sli; "
    "MAC_IMPY5: MOP_sli, MOP_a; MAC_IMPY6: MOP_sli, MOP_a, MOP_a; MAC_IMPY7: MOP_sli, MOP_sf; "
    "MAC_IMPY8: MOP_sli; MAC_IMPY9: MOP_sli, MOP_a; MAC_IMPY10: MOP_sli, MOP_a, MOP_a; MAC_IMPY16: "
    "MOP_sli; MAC_IMPY32: MOP_sli; MAC_DIVIMM: OP_ILDLIT, MOP_divs; MAC_UDIVIMM: OP_ILDLIT, MOP_divu; "
    "MAC_ABSPC: MOP_srai, MOP_xor, MOP_sf; OP_INEGABS: MOP_nabs; MAC_CMP64: MOP_cmp, MAC_CMP64_TAIL; "
    "MAC_CMP64_IMM_POS: MOP_cmpi, MAC_CMP64_POS_IMM_TAIL; MAC_CMP64_IMM_NEG: MOP_cmpi, OP_ILDLIT, "
    "MAC_CMP64_NEG_IMM_TAIL; MAC_UCMP64: MOP_cmpl, MAC_CMP64_TAIL; MAC_UCMP64_IMM_POS: MOP_cmpli, "
    "MAC_CMP64_POS_IMM_TAIL; MAC_litidoz: OP_ILDLIT, MOP_doz; OP_LEAD0: MOP_cntlz; MAC_ILT0: "
    "MOP_rlinm; MAC_ILT_ANY: OP_ICMP, MAC_GETCRFBIT; OP_IGT: OP_ICMP, MAC_GETCRFBIT; OP_ILE: OP_IGT, "
    "MOP_xoril; OP_IGE: OP_ILT, MOP_xoril; MAC_IEQ0: MOP_cntlz, MOP_rlinm; MAC_IEQ_ANY: OP_ICMP, "
    "MAC_GETCRFBIT; OP_INE: OP_IEQ, MOP_xoril; OP_ULT: GEN_UCMP, MAC_GETCRFBIT; OP_UGT: GEN_UCMP, "
    "MAC_GETCRFBIT; OP_ULE: OP_UGT, MOP_xoril; OP_UGE: OP_ULT, MOP_xoril; OP_FLTDD: MOP_fcmpo, "
    "MAC_GETCRFBIT; OP_FGTDD: MOP_fcmpo, MAC_GETCRFBIT; OP_FLEDD: OP_FGTDD, MOP_xoril; OP_FGEDD: "
    "OP_FLTDD, MOP_xoril; OP_FEQDD: MOP_fcmpo, MAC_GETCRFBIT; OP_FNEDD: OP_FEQDD, MOP_xoril; "
    "OP_FLTSS: OP_FLTDD; OP_FGTSS: OP_FGTDD; OP_FLESS: OP_FLEDD; OP_FGESS: OP_FGEDD; OP_FEQSS: "
    "OP_FEQDD; OP_FNESS: OP_FNEDD; OP_FADDDDD: MOP_fa; OP_FSUBDDD: MOP_fs; OP_FMPYDDD: MOP_fm; "
    "OP_FADDSSS: MOP_fadds; OP_FSUBSSS: MOP_fsubs; OP_FMPYSSS: MOP_fmuls; OP_FMPY_ADDDDD: MOP_fma; "
    "OP_FMPY_SUBDDD: MOP_fms; OP_FNEGMPY_ADDDDD: MOP_fnma; OP_FNEGMPY_SUBDDD: MOP_fnms; "
    "OP_FMPY_ADDSSS: MOP_fmas; OP_FMPY_SUBSSS: MOP_fmss; OP_FNEGMPY_ADDSSS: MOP_fnmas; "
    "OP_FNEGMPY_SUBSSS: MOP_fnmss; OP_FNABSDD: MOP_fnabs; OP_FNABSSS: MOP_fnabs; OP_FNEGDD: MOP_fneg; "
    "OP_FNEGSS: MOP_fneg; OP_FSTOD: MOP_fmr; OP_FDTOS: MOP_frsp; OP_FLOATSS: OP_FLOATDS, MOP_frsp; "
    "OP_FLOATSUS: OP_FLOATDUS, MOP_frsp; MAC_SEXT14H: MOP_extsb; MAC_SEXT14S: MOP_sli, MOP_srai; "
    "OP_SEXT24: MOP_exts; OP_ZEXT12: MOP_rlinm; OP_ZEXT14: MOP_rlinm; OP_ZEXT24: MOP_rlinm; "
    "OP_SEXT48: MOP_srai, MOP_gprcombine; OP_SEXT28: OP_SEXT24, OP_SEXT48; OP_SEXT18: OP_SEXT14, "
    "OP_SEXT48; OP_ZEXT48: MAC_CLEAR_GPR, MOP_gprcombine; OP_ZEXT28: OP_ZEXT24, OP_ZEXT48; OP_ZEXT18: "
    "OP_ZEXT14, OP_ZEXT48; MAC_BAND32: OP_ILDLIT, MOP_and; MAC_BXOR32: MOP_xoriu, MOP_xoril; "
    "MAC_BXORN32: MOP_nor, MOP_xor; OP_LANDN: MOP_andc; OP_LORN: MOP_orc; OP_LXORN: MOP_nor, MOP_xor; "
    "OP_NOT: MOP_xoril; OP_LOADBYTE_UPDATE: OP_LOADUBYTE_UPDATE, OP_SEXT14; OP_LOADHI: MOP_addis; "
    "OP_NOOP_COPY: MOP_noop_or; MAC_BREQ: OP_ICMP, MAC_BCEQ; MAC_BRNE: OP_ICMP, MAC_BCNE; MAC_BRLT: "
    "OP_ICMP, MAC_BCLT; MAC_BRLE: OP_ICMP, MAC_BCLE; MAC_BRGT: OP_ICMP, MAC_BCGT; MAC_BRGE: OP_ICMP, "
    "MAC_BCGE; MAC_BRULT: GEN_UCMP, MAC_BCLT; MAC_BRULE: GEN_UCMP, MAC_BCLE; MAC_BRUGT: GEN_UCMP, "
    "MAC_BCGT; MAC_BRUGE: GEN_UCMP, MAC_BCGE; MAC_BRDEQ: MAC_BREQ, MOP_b; MAC_BRDNE: MAC_BRNE, MOP_b; "
    "MAC_BRDLT: MAC_BRLT, MOP_b; MAC_BRDLE: MAC_BRLE, MOP_b; MAC_BRDGT: MAC_BRGT, MOP_b; MAC_BRDGE: "
    "MAC_BRGE, MOP_b; MAC_BRDULT: MAC_BRULT, MOP_b; MAC_BRDULE: MAC_BRULE, MOP_b; MAC_BRDUGT: "
    "MAC_BRUGT, MOP_b; MAC_BRDUGE: MAC_BRUGE, MOP_b; MAC_MASK_BIT_CC: MAC_MASK_BIT, MOP_cmpi; "
    "MAC_DREG_REDUCE: MOP_andil, MOP_sri, MOP_or, MOP_or; MAC_BRB0: MAC_MASK_BIT_CC, MAC_BCEQ; "
    "MAC_BRB1: MAC_MASK_BIT_CC, MAC_BCNE; MAC_BRDB0: MAC_BRB0, MOP_b; MAC_BRDB1: MAC_BRB1, MOP_b; "
    "MAC_BR32EQ0: OP_ICMP, MAC_BCEQ; MAC_BR64EQ0: MOP_or, MAC_BR32EQ0; MAC_BR32NE0: OP_ICMP, "
    "MAC_BCNE; MAC_BR64NE0: MOP_or, MAC_BR32NE0; MAC_BR32GT0: OP_ICMP, MAC_BCGT; MAC_BR64GT0: "
    "MAC_DREG_REDUCE, MAC_BR32GT0; MAC_BR32GE0: OP_ICMP, MAC_BCGE; MAC_BR64GE0: MOP_oril, "
    "MAC_BR32GE0; MAC_BR32LT0: OP_ICMP, MAC_BCLT; MAC_BR64LT0: MOP_oril, MAC_BR32LT0; MAC_BR32LE0: "
    "OP_ICMP, MAC_BCLE; MAC_BR64LE0: MAC_DREG_REDUCE, MAC_BR32LE0; MAC_BRDEQ0: GEN_BREQ0, MOP_b; "
    "MAC_BRDNE0: GEN_BRNE0, MOP_b; MAC_BRDLT0: GEN_BRLT0, MOP_b; MAC_BRDLE0: GEN_BRLE0, MOP_b; "
    "MAC_BRDGT0: GEN_BRGT0, MOP_b; MAC_BRDGE0: GEN_BRGE0, MOP_b; MAC_BRFEQDD: MOP_fcmpu, MAC_BCEQ; "
    "MAC_BRFNEDD: MOP_fcmpu, MAC_BCNE; MAC_BRFLTDD: MOP_fcmpu, MAC_BCLT; MAC_BRFLEDD: MOP_fcmpu, "
    "MAC_BCLE; MAC_BRFGTDD: MOP_fcmpu, MAC_BCGT; MAC_BRFGEDD: MOP_fcmpu, MAC_BCGE; MAC_BDFEQDD: "
    "MAC_BRFEQDD, MOP_b; MAC_BDFNEDD: MAC_BRFNEDD, MOP_b; MAC_BDFLTDD: MAC_BRFLTDD, MOP_b; "
    "MAC_BDFLEDD: MAC_BRFLEDD, MOP_b; MAC_BDFGTDD: MAC_BRFGTDD, MOP_b; MAC_BDFGEDD: MAC_BRFGEDD, "
    "MOP_b; MAC_BRUNC_CTR: MOP_bctr; MAC_BRUNC_LINK: MOP_blr; MAC_BR_REG: MOP_mtctr, MAC_BRUNC_CTR; "
    "MAC_DECBDCTRNE0: MAC_DECBCTRNE0, MOP_b; MAC_BRCCEQ: MAC_BCEQ; MAC_BRCCNE: MAC_BCNE; MAC_BRCCGT: "
    "MAC_BCGT; MAC_BRCCLT: MAC_BCLT; MAC_BRCCGE: MAC_BCGE; MAC_BRCCLE: MAC_BCLE; MAC_BRDCCEQ: "
    "MAC_BCEQ, MOP_b; MAC_BRDCCNE: MAC_BCNE, MOP_b; MAC_BRDCCGT: MAC_BCGT, MOP_b; MAC_BRDCCLT: "
    "MAC_BCLT, MOP_b; MAC_BRDCCGE: MAC_BCGE, MOP_b; MAC_BRDCCLE: MAC_BCLE, MOP_b; OP_NOOP_START: "
    "MOP_noop_or; OP_NOOP_STOP: MOP_noop_or; OP_NOOP_INITCALL: MOP_noop_or; OP_LINENO: MOP_lineno; "
    "OP_SCOPE: MOP_scope";

// Four listed names are spelt differently in the opcode numbering.
std::string row_name(const std::string &n) {
    // Keys are the spelling of the lists above and values the spelling in the rows' OPDT_name.
    // parse_rows sends both row names and the names inside a row through this map, so either side
    // of a row can use the listed form.
    static const std::map<std::string, std::string> alias = {{"OP_FNABSDD", "OP_FNEG_ABSDD"},
                                                             {"OP_FNABSSS", "OP_FNEG_ABSSS"},
                                                             {"OP_FNEGDD", "OP_FNEGATEDD"},
                                                             {"OP_FNEGSS", "OP_FNEGATESS"}};
    auto it = alias.find(n);
    return it == alias.end() ? n : it->second;
}

// Strips spaces only, which is enough here because the list literals are joined without tabs or
// line breaks.
std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(" "), b = s.find_last_not_of(" ");
    // Input that is empty or all spaces has no first non-space character and gives "". Otherwise
    // the length counts both ends: for "  ab " a is 2 and b is 3, so two characters are kept.
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// An empty piece between two separators is kept as "", but std::getline yields nothing after a
// final separator, so "a,b," gives two items and an empty string gives none.
std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string item; std::getline(in, item, sep);) out.push_back(trim(item));
    return out;
}

// "ROW: a | b; ROW2: c" with the given separator between the names of one row.
std::vector<std::pair<std::string, std::vector<std::string>>> parse_rows(const char *text, char sep) {
    std::vector<std::pair<std::string, std::vector<std::string>>> rows;
    for (const std::string &part : split(text, ';')) {
        // For "OP_NOT: MOP_xoril" the colon is at 6, so the row name is "OP_NOT" and the rest,
        // once split and trimmed, is one name. A part without a colon gives npos, and npos + 1
        // wraps to 0, so the whole part becomes both the row name and its contents and the lookup
        // by name then fails.
        size_t colon = part.find(':');
        std::vector<std::string> names;
        for (const std::string &n : split(part.substr(colon + 1), sep)) names.push_back(row_name(n));
        rows.push_back({row_name(trim(part.substr(0, colon))), names});
    }
    return rows;
}

// A linear scan over the whole opcode index that skips numbers without a row and returns the first
// match. The result is null for an unknown name, so callers assert on it before using the row.
const OPDT *by_name(const std::string &name) {
    for (int32_t op = 0; op < OPCODE_INDEX_SIZE; op++)
        if (const OPDT *r = Opdt_Row(op))
            if (name == r->OPDT_name) return r;
    return nullptr;
}

// The (first, count) of a row's entries; count 0 for a machine or special row.
std::pair<uint32_t, uint32_t> entries_of(const OPDT *r) {
    // A generic row has accessors for its two numbers, while a macro row packs them in one word
    // with the first entry in the high half and the count in the low half: 0x00120003 means three
    // entries starting at 18. A special row whose kind is macro or generic also goes through these
    // branches, so it has to hold a count of 0 itself.
    if (OPDT_Kind(r) == OPP_GENERIC) return {OPDT_Alt_First(r), OPDT_Alt_Count(r)};
    if (OPDT_Kind(r) == OPP_MACRO) return {OPDT_Expansion(r) >> 16, OPDT_Expansion(r) & 0xFFFF};
    return {0, 0};
}

// Walks the full index, not just the range from MD_FIRST_OPCODE to MD_LAST_OPCODE. OpMapEntries
// counts owners from this list, so a row reachable through two opcodes would show up as two owners
// of each of its entries.
std::vector<const OPDT *> all_rows() {
    std::vector<const OPDT *> rows;
    for (int32_t op = 0; op < OPCODE_INDEX_SIZE; op++)
        if (const OPDT *r = Opdt_Row(op)) rows.push_back(r);
    return rows;
}

}  // namespace

TEST(md_expand_tables, EveryRowHasContents) {
    // The numbers from first to last must have no gap: one opcode without a row ends the test at
    // the assertion.
    for (int32_t op = MD_FIRST_OPCODE; op <= MD_LAST_OPCODE; op++) {
        const OPDT *r = Opdt_Row(op);
        ASSERT_NE(r, nullptr) << op;
        EXPECT_EQ(r->OPDT_unknown, 0) << r->OPDT_name;
    }
    for (const char *list : {Special_List}) {
        for (const std::string &n : split(list, ',')) {
            const OPDT *r = by_name(row_name(n));
            ASSERT_NE(r, nullptr) << n;
            EXPECT_EQ(r->OPDT_unknown, 0) << n;
            EXPECT_NE(r->OPDT_props & OPP_SPECIAL, 0u) << n;
            // With no entries a special row is a leaf, which lets the chain walk below stop at it.
            EXPECT_EQ(entries_of(r).second, 0u) << n << " owns no entry";
        }
    }
    // Extends the check to rows numbered outside the range of the first loop. Machine rows are
    // left out here, so one outside that range is not tested.
    for (const OPDT *r : all_rows())
        if (OPDT_Kind(r) != OPP_MACHINE) { EXPECT_EQ(r->OPDT_unknown, 0) << r->OPDT_name; }
}

// Looks up each listed row, then compares its slice of Op_Map with the listed names position by
// position. The ASSERT lines end the whole test at the first missing row or wrong count, so later
// rows go unchecked until that one is put right.
TEST(md_expand_tables, AlternativesAndComponentsInListOrder) {
    int checked = 0;
    // std::tuple deduces its types by value, so the two arrays of different length both become
    // const char * and the two tuples share one type, which the braced list of the loop needs.
    for (auto [list, kind, sep] : {std::tuple{Generic_List, OPP_GENERIC, '|'}, std::tuple{Macro_List, OPP_MACRO, ','}}) {
        for (const auto &[name, names] : parse_rows(list, sep)) {
            const OPDT *r = by_name(name);
            ASSERT_NE(r, nullptr) << name;
            EXPECT_EQ(OPDT_Kind(r), kind) << name;
            EXPECT_EQ(r->OPDT_props & OPP_SPECIAL, 0u) << name;
            auto [first, count] = entries_of(r);
            // This has to be an ASSERT, because the loop below takes its bound from the list and
            // would otherwise read entries that belong to the next row.
            ASSERT_EQ(count, names.size()) << name;
            for (size_t i = 0; i < names.size(); i++) {
                ASSERT_LT(first + i, uint32_t(OP_MAP_COUNT)) << name;
                const OPDT *made = Opdt_Row(Op_Map[first + i].opcode);
                ASSERT_NE(made, nullptr) << name << " " << i;
                // Comparing names rather than opcodes makes a failure readable. The entry number
                // in the message counts from 1, unlike i.
                EXPECT_EQ(made->OPDT_name, names[i]) << name << " entry " << i + 1;
                checked++;
            }
        }
    }
    // The total ties the lists to the table: OpMapEntries wants OP_MAP_COUNT to be 511 as well,
    // with one owner for each entry. A new entry therefore needs its name in a list above and both
    // numbers raised.
    EXPECT_EQ(checked, 511);
}

TEST(md_expand_tables, OpMapEntries) {
    EXPECT_EQ(OP_MAP_COUNT, 511);
    // This compares addresses, so the root record must point at Op_Map itself; a copy with equal
    // contents would fail.
    EXPECT_EQ(MD_Root.op_map, Op_Map);
    EXPECT_EQ(MD_Root.op_map_count, OP_MAP_COUNT);
    // One counter per entry, raised for each row whose range covers it. In the loop below a final
    // 0 means that no row reaches the entry, and 2 or more means that the ranges of rows overlap.
    std::vector<int> owners(OP_MAP_COUNT, 0);
    for (const OPDT *r : all_rows()) {
        auto [first, count] = entries_of(r);
        for (uint32_t i = 0; i < count; i++) {
            ASSERT_LT(first + i, uint32_t(OP_MAP_COUNT)) << r->OPDT_name;
            owners[first + i]++;
        }
    }
    // Zero is in neither set, so a used operand or a result whose spec was left zero-filled fails
    // the membership checks. A new kind has to be added here as well as in the table.
    const std::set<int> src_kinds = {1, 2, 4, 5, 6, 9, 10}, req_kinds = {1, 2, 4, 7, 8, 11, 12};
    for (int i = 0; i < OP_MAP_COUNT; i++) {
        const OP_MAP_ENTRY &e = Op_Map[i];
        EXPECT_EQ(owners[i], 1) << "entry " << i;
        const OPDT *made = Opdt_Row(e.opcode);
        ASSERT_NE(made, nullptr) << "entry " << i << " names no row";
        // The operand and result counts are checked against the row that is made, not the macro or
        // generic row that owns the entry.
        EXPECT_EQ(e.nopnds, OPDT_Opnd_Count(made)) << "entry " << i << " " << made->OPDT_name;
        EXPECT_EQ(e.nres, OPDT_Res_Count(made)) << "entry " << i << " " << made->OPDT_name;
        // The five specs are numbered like the slots they can refer to: 0 to 3 are the operands
        // and 4 is the result.
        for (int k = 0; k < 5; k++) {
            const MAP_SPEC &s = k < 4 ? e.opnd[k] : e.res;
            // With nopnds 2, specs 2 and 3 must have source kind 0 and are skipped after that. The
            // result spec at k = 4 always goes through the full checks, even when nres is 0.
            if (k < 4 && k >= e.nopnds) {
                EXPECT_EQ(s.src_kind, 0) << "entry " << i << " unused operand " << k;
                continue;
            }
            std::string at = "entry " + std::to_string(i) + " (" + made->OPDT_name + ") spec " + std::to_string(k);
            EXPECT_TRUE(src_kinds.count(s.src_kind)) << at;
            EXPECT_TRUE(req_kinds.count(s.req_kind)) << at;
            // A dummy source is accepted only for the result spec; each used operand must take its
            // value from something real.
            if (k < 4) { EXPECT_NE(s.src_kind, MAP_SRC_DUMMY) << at; }
            switch (s.src_kind) {
            case MAP_SRC_CONST:
                // Asserted rather than expected because the index is used on Imm_Kinds in the next
                // statement. Index 0 is refused although it is inside the array.
                ASSERT_TRUE(s.src_index >= 1 && s.src_index < IMM_KIND_COUNT) << at;
                // A constant source names an immediate kind and not a number, so the kind must
                // admit exactly one value for the operand to be determined.
                EXPECT_EQ(Imm_Kinds[s.src_index].smallest, Imm_Kinds[s.src_index].largest) << at;
                break;
            case MAP_SRC_DEDREG: EXPECT_TRUE(s.src_index >= 1 && s.src_index <= 11) << at; break;
            case MAP_SRC_DUMMY: break;
            // The remaining source kinds refer to a slot of the row being expanded, where 4 is the
            // result, so 5 and above are out of range.
            default: EXPECT_LE(s.src_index, 4) << at; break;
            }
            // The meaning of req_value depends on req_kind: a dedicated register number from 1 to
            // 11 here, an immediate kind for the two literal requirements, and a slot number from
            // 0 to 4 for the "same" requirement.
            if (s.req_kind == MAP_REQ_REG) { EXPECT_TRUE(s.req_value >= 1 && s.req_value <= 11) << at; }
            if (s.req_kind == MAP_REQ_LIT_IN || s.req_kind == MAP_REQ_LIT_HIGH) {
                EXPECT_TRUE(s.req_value >= 1 && s.req_value < IMM_KIND_COUNT) << at;
            }
            if (s.req_kind == MAP_REQ_SAME) { EXPECT_LE(s.req_value, 4) << at; }
        }
        // A made instruction without a result gets a new DUMMY TN.
        if (e.nres == 0) { EXPECT_EQ(e.res.src_kind, MAP_SRC_DUMMY) << "entry " << i; }
    }
}

TEST(md_expand_tables, ChainsEndInMachineOrSpecialRows) {
    // Depth-first over macros and alternatives; a row met again on the current path is a cycle.
    std::map<const OPDT *, int> state;  // 1 on the path, 2 done
    // A std::function is used because the lambda has to call itself. The path is passed by value,
    // so each branch extends its own trail and a failure prints the full chain, for example " >
    // MAC_BRDEQ > MAC_BREQ > OP_ICMP > MOP_cmp".
    std::function<bool(const OPDT *, std::string)> walk = [&](const OPDT *r, std::string path) {
        path += std::string(" > ") + r->OPDT_name;
        // This test must come before the row is marked: a state of 1 means that the row is still
        // open further up the same path, so expanding it would never end.
        if (state[r] == 1) {
            ADD_FAILURE() << "cycle:" << path;
            return false;
        }
        // Many macros share rows such as OP_ICMP, so each row is expanded once. A finished row
        // gives true even if a cycle was found under it, because that failure has already been
        // recorded.
        if (state[r] == 2) return true;
        state[r] = 1;
        auto [first, count] = entries_of(r);
        bool ends = OPDT_Kind(r) == OPP_MACHINE || (r->OPDT_props & OPP_SPECIAL);
        // A macro or generic row without the special bit and without entries would leave the
        // expansion with nothing to make. Machine and special rows have no entries and are the
        // proper ends.
        if (!ends) { EXPECT_GT(count, 0u) << "dead end:" << path; }
        bool ok = true;
        // The call stands to the left of && so that it runs even when ok is already false. The
        // other way round, the first failure would hide those in later entries.
        for (uint32_t i = 0; i < count; i++) ok = walk(Opdt_Row(Op_Map[first + i].opcode), path) && ok;
        // Leaving the path turns 1 into 2, so a second parent that reaches this row later is not
        // taken for a cycle.
        state[r] = 2;
        return ok;
    };
    // Starts from each row in turn, so rows that no other row names are covered too. The shared
    // state map keeps the total work to one expansion per row.
    for (const OPDT *r : all_rows()) EXPECT_TRUE(walk(r, "")) << r->OPDT_name;
}

TEST(md_expand_tables, BitsByRule) {
    for (const OPDT *r : all_rows()) {
        if (OPDT_Kind(r) == OPP_MACHINE) continue;
        std::string n = r->OPDT_name;
        auto [first, count] = entries_of(r);
        uint32_t mask = r->OPDT_flags & OPF_MODEL_MASK;
        // These rows carry the full mask 0xF00: a generic row is not narrowed by its alternatives,
        // and a special row has no entries to derive a narrower mask from.
        if (OPDT_Kind(r) == OPP_GENERIC || (r->OPDT_props & OPP_SPECIAL)) {
            EXPECT_EQ(mask, 0xF00u) << n;
        } else {
            uint32_t want = 0xF00;
            // A macro can be used only where all its components can, so their flags are
            // intersected: components with 0xF00 and 0x300 leave 0x300. Other flag bits may take
            // part in the AND, since the result is masked before it is compared. A nested macro
            // adds its own stored mask, which this same loop checks at its turn.
            for (uint32_t i = 0; i < count; i++) want &= Opdt_Row(Op_Map[first + i].opcode)->OPDT_flags;
            EXPECT_EQ(mask, want & OPF_MODEL_MASK) << n;
        }
        // One to one: a single machine instruction over the unchanged operands and result.
        bool one = false;
        // Only a macro with exactly one entry can qualify. For generic and special rows the value
        // stays false, so the comparison below also demands that they do not carry OPP_CONVERT.
        if (OPDT_Kind(r) == OPP_MACRO && count == 1) {
            const OP_MAP_ENTRY &e = Op_Map[first];
            const OPDT *m = Opdt_Row(e.opcode);
            one = OPDT_Kind(m) == OPP_MACHINE && e.nopnds == OPDT_Opnd_Count(r) && e.nres == OPDT_Res_Count(r);
            // Operand k must come from slot k. A single instruction that swaps operands, repeats
            // one or supplies a constant is not one to one.
            for (int k = 0; k < e.nopnds; k++)
                one = one && e.opnd[k].src_kind == MAP_SRC_SLOT && e.opnd[k].src_index == k;
            // Slot 4 is the macro's own result. When nothing is produced there is nothing to
            // compare, and the counts were already matched above.
            one = one && (e.nres ? e.res.src_kind == MAP_SRC_SLOT && e.res.src_index == 4 : true);
        }
        // Checked both ways: a qualifying macro without the bit fails, and so does a row that has
        // the bit without qualifying.
        EXPECT_EQ((r->OPDT_props & OPP_CONVERT) != 0, one) << n;
        // Floating results and loads as the immediate tests of the IR builder read them.
        int32_t op = OPDT_Opcode(r);
        if (op < MD_FIRST_OPCODE) {
            // Op_Fixed_Betype is asked only inside its opcode range. Outside it the type is taken
            // as 0, which then counts as not floating.
            int32_t t = op <= FIXED_TYPE_LAST_OP && op >= FIXED_TYPE_FIRST_OP ? Op_Fixed_Betype(op) : 0;
            bool fl = t == BETYPE_R4 || t == BETYPE_R8 || t == BETYPE_R16;
            // Loads are exempt from the comparison with the fixed type; their bit is judged only
            // by the result descriptor in the next check.
            if (!(r->OPDT_props & OPP_LOAD)) { EXPECT_EQ((r->OPDT_flags & OPF_FLOAT_RESULT) != 0, fl) << n; }
        }
        // The flag must agree with the result descriptor for each row that reaches this point,
        // loads included, so the two fields have to be changed together.
        EXPECT_EQ((r->OPDT_flags & OPF_FLOAT_RESULT) != 0, r->OPDT_res == D_REG(3)) << n;
    }
    // Spot checks on single rows, independent of the rules computed above. Comparing the masked
    // value with the whole mask requires all of the named bits, where a test for non-zero would
    // accept just one.
    EXPECT_EQ(Opdt_Row(MAC_SEXT14H)->OPDT_props & OPP_CONVERT, OPP_CONVERT);
    EXPECT_EQ(Opdt_Row(GEN_LOADW)->OPDT_props & (OPP_LOAD | OPP_OPT_OPND1), OPP_LOAD | OPP_OPT_OPND1);
    EXPECT_EQ(Opdt_Row(GEN_STORW)->OPDT_props & (OPP_STORE | OPP_OPT_OPND2), OPP_STORE | OPP_OPT_OPND2);
    EXPECT_EQ(Opdt_Row(OP_IDIV)->OPDT_props & OPP_OPT_OPND2, OPP_OPT_OPND2);
    EXPECT_EQ(Opdt_Row(MAC_BRUNC_CTR)->OPDT_props & OPP_OPT_OPND1, OPP_OPT_OPND1);
}
