// Interprocedural analysis as the unit loop sees it. Ipa_Init runs the solver once, opens its J
// data and checks that the data belongs to this compilation; Ipa_Cor then reads one unit record
// per unit, in the order the data gives, marks the unit's globals that other procedures reach
// through pointers address-taken, and gives every call its MOD and REF vectors over the unit's
// TNs. Both answer the IR file position of the unit to read next (-1 after the last, -2 when
// there is no interprocedural data at all).
#include "optimizer/ipa/ipa.h"

#include <cstdio>
#include <cstring>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/ir/ir_header.h"
#include "core/ir/symtab.h"
#include "core/irb/irb_addr.h"
#include "core/md/opcode_codes.h"
#include "core/run/controls.h"
#include "core/run/flags.h"
#include "core/run/phase.h"
#include "core/support/bitvec.h"
#include "core/support/memory.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "optimizer/ipa/ipa_data.h"

int32_t Ipa_Program_Whole = 0;

namespace ipa_impl {

constexpr uint32_t J_MAGIC = 0xACACACACu;
constexpr uint32_t ST_ADDR_TAKEN = 1u << 7;        // ST_flags
constexpr uint32_t ST_CALLS_ANYTHING = 1u << 5;    // ST_moreflags of a callee: its loads are unknown
constexpr size_t INIT_MARK_SIZE = 100;
constexpr size_t COR_MARK_SIZE = 30;

// The string that follows a unit record (or the header): the next unit's name and position,
// or the end of the data.
int32_t next_unit(char *mark, size_t size) {
    IPA_RUN &r = Ipa_Run;
    get_str(mark, size);
    if (strcmp(mark, "M;1") == 0) {
        get_str(r.expected_name, sizeof r.expected_name);
        return int32_t(get_j_word());
    }
    r.j_end = true;
    if (strcmp(mark, "M;4") != 0) VX_INTERNAL_ERROR("Out of sync at marker 1/4");
    return -1;
}

bool is_tas_cast(int32_t op) {
    return (op >= TO_TAS_INT && op <= TO_TAS_R8) || op == TO_TAS_CHAR1 || op == TO_TAS_I1 || op == TO_TAS_L16 ||
           op == TO_TAS_I16;
}

// The variable a load's tree reads, through member, element, substring, byte-part and cast
// operators; none for anything reached otherwise (a dereference reads no variable of its own).
ST *accessed_variable(const ND *n) {
    for (int32_t depth = 0; n && depth < 100000; depth++) {
        int32_t op = n->ND_op;
        if (op == TK_ID) {
            ST *s = static_cast<ST *>(n->ND_val);
            return s && ST_Class(s) == CLASS_VAR ? s : nullptr;
        }
        int32_t kids = ND_Kid_Count(n);
        switch (op) {
        case TO_MOS: case TO_ARRAYELT: case TO_SUBSTR:
        case TO_BYTE1: case TO_BYTE2: case TO_BYTE4: case TO_BYTE4F: case TO_BYTE8: case TO_BYTE8F:
            n = kids >= 1 ? ND_Kid(n, 0) : nullptr;
            break;
        case TO_TAS:
            n = kids >= 2 ? ND_Kid(n, 1) : nullptr;
            break;
        default:
            n = is_tas_cast(op) && kids >= 1 ? ND_Kid(n, 0) : nullptr;
        }
    }
    return nullptr;
}

TN *regular_tn(int32_t i) {
    TN *t = TN_Table ? TN_Table[i] : nullptr;
    return t && !TN_Is_Literal(t) ? t : nullptr;
}

const XTN *load_xtn(const TN *t) {
    if (!(t->TN_flags & TN_LOAD) || !(t->TN_flags & TN_HAS_XTN)) return nullptr;
    return t->TN_xtn;
}

bool is_call(const TN *t) {
    return t->TN_def && t->TN_def->INS_opcode == OP_INITCALL && t->TN_def->INS_TN == t;
}

int32_t call_count() {
    int32_t c = 0;
    for (int32_t i = 2; i < Current_TN; i++)
        if (TN *t = regular_tn(i))
            if (is_call(t)) c++;
    return c;
}

// Globals that some procedure reaches through a pointer: every load of one makes its variable
// address-taken in this unit, so that alias analysis takes the pointer accesses into account.
void mark_exposed(const uint8_t *map, int32_t n) {
    for (int32_t i = 2; i < Current_TN; i++) {
        TN *t = regular_tn(i);
        const XTN *x = t ? load_xtn(t) : nullptr;
        if (!x || x->XTN_ipa_num < 0 || x->XTN_ipa_num >= n || !map[x->XTN_ipa_num]) continue;
        if (ST *s = accessed_variable(t->TN_def ? t->TN_def->INS_AST : nullptr)) s->ST_flags |= ST_ADDR_TAKEN;
    }
}

int32_t tn_vec_bits() { return Current_TN > 2 ? Current_TN : 2; }

BV *new_vec() {
    IPA_RUN &r = Ipa_Run;
    for (void *&spare : r.spare_vec)
        if (spare) {
            BV *v = static_cast<BV *>(spare);
            spare = nullptr;
            return v;
        }
    return BV_Create_With(tn_vec_bits(), 0, pu_alloc);
}

void keep_spare(BV *v) {
    for (void *&spare : Ipa_Run.spare_vec)
        if (!spare) {
            spare = v;
            return;
        }
}

// With assembly statements in the file, a register variable passed by reference may be changed
// or read behind the compiler's back by any call: its register copy joins every call's vectors.
// Every kid after the callee is an argument in this system's call trees.
BV *asm_vec() {
    if (!File_Has_Asm_Stmts) return nullptr;
    BV *v = nullptr;
    for (int32_t i = 2; i < Current_TN; i++) {
        TN *t = regular_tn(i);
        if (!t || !is_call(t)) continue;
        const ND *tree = t->TN_def->INS_AST;
        if (!tree) continue;
        for (int32_t k = 1; k < ND_Kid_Count(tree); k++) {
            const ND *arg = ND_Kid(tree, k);
            if (arg->ND_op != TO_REF || ND_Kid_Count(arg) < 1) continue;
            const TN *copy = Irb_Reg_Var_TN(ND_Kid(arg, 0));
            if (!copy || TN_Is_Literal(copy) || copy->TN_number < 2 || copy->TN_number >= tn_vec_bits()) continue;
            if (!v) v = BV_Create_With(tn_vec_bits(), 0, pu_alloc);
            BV_Set_Bit(v, copy->TN_number);
        }
    }
    return v;
}

bool callee_calls_anything(const TN *call) {
    const ND *tree = call->TN_def->INS_AST;
    if (!tree || ND_Kid_Count(tree) < 1) return false;
    const ND *callee = ND_Kid(tree, 0);
    if (callee->ND_op != TK_ID || !callee->ND_val) return false;
    return (static_cast<const ST *>(callee->ND_val)->ST_moreflags & ST_CALLS_ANYTHING) != 0;
}

// One call's record has been read into map: the TNs of the unit the call may modify (MOD) and
// read (REF). A load whose number lies outside the record's IUs is unknown to the call. Unless
// trace switch 26/0x200 asks for the two apart, MOD takes every TN the call touches and serves as
// REF too (the optimizer then asks MOD alone); under the switch a TN only read is in REF alone.
void apply_call(TN *call, const uint8_t *map, int32_t n, BV *asm_v) {
    XTN *x = (call->TN_flags & TN_HAS_XTN) && call->TN_xtn ? call->TN_xtn : Gen_XTN(call, nullptr);
    x->XTN_flags |= XTN_VDNE;
    const bool anything = callee_calls_anything(call);
    const bool apart = Trace_On(26, 0x200) != 0;
    const uint32_t mod_mask = apart ? 1u : 3u;
    BV *mod = new_vec();
    BV *ref = apart ? new_vec() : mod;
    for (int32_t i = 2; i < Current_TN; i++) {
        TN *t = regular_tn(i);
        if (!t) continue;
        uint32_t u = 0;
        if (anything && (t->TN_flags & TN_LOAD) && !(t->TN_flags & TN_INVARIANT)) {
            u = 3;
        } else if (const XTN *lx = load_xtn(t)) {
            if (lx->XTN_ipa_num >= 0) u = lx->XTN_ipa_num < n ? map[lx->XTN_ipa_num] : 3u;
        }
        if (u & mod_mask) BV_Set_Bit(mod, i);
        if (u & 2) BV_Set_Bit(ref, i);
    }
    if (asm_v) {
        BV_Or_With(mod, asm_v);
        if (ref != mod) BV_Or_With(ref, asm_v);
        x->XTN_alias = mod;
        x->XTN_ref = ref;
        return;
    }
    x->XTN_alias = nullptr;
    x->XTN_ref = nullptr;
    if (BV_Is_Empty(mod)) keep_spare(mod);
    else x->XTN_alias = mod;
    if (ref == mod) x->XTN_ref = x->XTN_alias;
    else if (BV_Is_Empty(ref)) keep_spare(ref);
    else x->XTN_ref = ref;
}

}  // namespace ipa_impl

using namespace ipa_impl;

int32_t Ipa_Init(const char *ipa_name) {
    if (!Ipa_Needed() || !ipa_name) return -2;
    Ipa_Solve(IR_File_Name);
    IPA_RUN &r = Ipa_Run;
    r.buf_read = 0;
    r.j_end = false;
    if (!r.j_in_memory) {
        r.j_in = fopen(ipa_name, "rb");
        if (!r.j_in) VX_FATAL_ERROR("Could not open IPA output file %s", ipa_name);
    }
    uint32_t magic = 0;
    if (!get_j_word_or_end(&magic) || magic != J_MAGIC)
        VX_FATAL_ERROR("IPA output file %s is not in proper format", ipa_name);
    uint32_t ident1 = get_j_word();
    uint32_t ident2 = get_j_word();
    uint32_t control = get_j_word();
    Ipa_Program_Whole = Callmod_Above_1 && (control >> 16) != 0;
    uint32_t flex = control & 0xFFFFu;
    if (flex != uint32_t(Ctrl_Int(CTRL_flex))) VX_FATAL_ERROR("CONTROL_FLEX does not match");
    if (flex >= 2) {
        if (!IPA_Version_Arg) VX_FATAL_ERROR("-F flag required");
        int32_t *v = r.flex_version;
        char rest = 0;
        if (sscanf(IPA_Version_Arg, "-F%d.%d.%d%c", &v[0], &v[1], &v[2], &rest) != 3)
            VX_FATAL_ERROR("Malformed -F flag %s: expected -F<number>.<number>.<number>", IPA_Version_Arg);
    }
    if (ident1 != uint32_t(IR_Time) || ident2 != uint32_t(IR_Pid))
        VX_FATAL_ERROR("Out of date IPA output file %s", ipa_name);
    char mark[INIT_MARK_SIZE];
    return next_unit(mark, sizeof mark);
}

int32_t Ipa_Cor() {
    IPA_RUN &r = Ipa_Run;
    if (r.j_in_memory ? !Ipa_Needed() : !r.j_in) return -2;
    // The spares of the previous unit went with its arena.
    r.spare_vec[0] = r.spare_vec[1] = nullptr;
    if (r.j_end) VX_INTERNAL_ERROR("calling Ipa_Cor beyond EOF");
    if (Trace_On(5, 0x2)) Print_All_TNs();
    const char *pu = Cur_PU_Name ? Cur_PU_Name : "";
    if (strcmp(pu, r.expected_name) != 0)
        VX_INTERNAL_ERROR("Bad proc name: Cur_Pu_Name=%s name=%s", pu, r.expected_name);
    get_j_word();  // the call count: the unit's own calls are what is read below
    uint32_t n_word = get_j_word();
    get_j_word();  // flags
    uint32_t k_word = get_j_word();
    get_j_word();  // reserved
    const int32_t calls = call_count();
    // The counts come from the data: before anything is allocated by them, the data must hold
    // what they promise (k index words, and n bytes for a call when the unit has calls).
    if (n_word > 0x7FFFFFFFu || uint64_t(k_word) * 4 > ipa_j_left() || (calls > 0 && n_word > ipa_j_left()))
        VX_INTERNAL_ERROR("J file out of sync: unexpected end of data");
    const int32_t n = int32_t(n_word);
    // The map serves the exposed marks and the calls; a unit with neither never indexes it.
    const size_t map_size = calls > 0 || k_word > 0 ? size_t(n) + 1 : 1;
    uint8_t *map = static_cast<uint8_t *>(pu_alloc(map_size));
    memset(map, 0, map_size);
    for (uint32_t i = 0; i < k_word; i++) {
        uint32_t iu = get_j_word();
        if (iu >= uint32_t(n)) VX_INTERNAL_ERROR("J file out of sync at marker2");
        map[iu] = 1;
    }
    if (k_word > 0 && Callmod_Above_1) mark_exposed(map, n);
    char mark[COR_MARK_SIZE];
    get_str(mark, sizeof mark);
    if (strcmp(mark, "M;2") != 0) VX_INTERNAL_ERROR("J file out of sync at marker2");
    BV *asm_v = Callmod_Above_1 ? asm_vec() : nullptr;
    for (int32_t i = 2; i < Current_TN; i++) {
        TN *t = regular_tn(i);
        if (!t || !is_call(t)) continue;
        get_j_word();  // reserved
        get_j_bytes(map, size_t(n));
        if (Callmod_Above_1) apply_call(t, map, n, asm_v);
    }
    get_str(mark, sizeof mark);
    if (strcmp(mark, "M;3") != 0) VX_INTERNAL_ERROR("J file out of sync at marker2");
    return next_unit(mark, sizeof mark);
}
