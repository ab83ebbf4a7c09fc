// Interprocedural register usage. The records are made once per file (one per unit, one more per
// secondary entry point) and only ever appended to, so a unit compiled earlier in the file helps
// every later caller. A callee's answer is cached per symbol on its first lookup: a procedure
// asked about before its own unit was compiled stays "every volatile register" for the rest of
// the file. That is why a static unit is recorded as CLOSED (its callers save the callee-saved
// registers it writes) only while nobody has asked about it yet and its address is not taken: any
// caller that got the cached "every volatile register", or that calls it through a pointer, keeps
// values in r14-r31 across the call and relies on the unit to save them.
#include "regalloc/shared/ira.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/ir/symtab.h"
#include "core/md/dedicated_regs.h"
#include "core/md/opcode_codes.h"
#include "core/md/registers.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/support/memory.h"
#include "core/support/str_space.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tree_node.h"
#include "core/unit/expr_tree.h"
#include "regalloc/shared/counting_call.h"
#include "regalloc/shared/gra.h"

IRA_PROC_INFO *IRA_Proc_Info = nullptr;
int32_t IRA_Proc_Count = 0;
int32_t IRA_Unit_Count = 0;
int32_t IRA_Unit_Entry = -1;
void *(*IRA_Calloc)(size_t count, size_t size) = calloc;

namespace {

constexpr uint32_t ST_ONLY_THIS_FILE = 1u << 2;
constexpr uint32_t ST_ADDRESS_TAKEN = 1u << 7;

// The register set found by a symbol's lookup (ST_IRA_LOOKED_UP set): the record's own set or
// All_Volatile_Regs. Symbols have no spare word of their own for it.
std::unordered_map<const ST *, const REGSET *> Lookup_Cache;
REGSET Kept_Scratch, Calls_Union;

const REGSET *all_volatile() {
    // GRA remakes the set for every unit; a query before the first unit still gets the right one.
    if (!All_Volatile_Regs.words) {
        REGSET_Init(&All_Volatile_Regs);
        BV_Not(&All_Volatile_Regs, &Call_Preserved_Regs);
    }
    return &All_Volatile_Regs;
}

int32_t first_free_entry() {
    for (int32_t i = 0; i < IRA_Proc_Count; i++)
        if (!IRA_Proc_Info[i].IRA_name) return i;
    return -1;
}

ST *first_block_entry() {
    if (!First_BB || !(First_BB->BB_flag & BBF_ENTRY) || !First_BB->BB_entry) return nullptr;
    return First_BB->BB_entry->BB_entry_name;
}

bool closed_symbol(const ST *s) {
    return s && (s->ST_flags & ST_ONLY_THIS_FILE) && !(s->ST_flags & (ST_IRA_LOOKED_UP | ST_ADDRESS_TAKEN));
}

// A unit may skip saving callee-saved registers only when no caller can have relied on them:
// the symbol being entered and every other entry point of the unit are static, not yet looked up
// and never taken by address.
bool unit_is_closed(const ST *s) {
    if (!closed_symbol(s)) return false;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if (!(bb->BB_flag & BBF_ENTRY) || !bb->BB_entry || !bb->BB_entry->BB_entry_name) continue;
        const ST *other = bb->BB_entry->BB_entry_name;
        if (other != s && !closed_symbol(other)) return false;
    }
    return true;
}

const REGSET *cached_set(ST *s) {
    if (!(s->ST_flags & ST_IRA_LOOKED_UP)) {
        const IRA_PROC_INFO *p = Find_IRA_Proc_Info(s);
        s->ST_flags |= ST_IRA_LOOKED_UP;
        Lookup_Cache[s] = p && p->IRA_regs ? p->IRA_regs : all_volatile();
    }
    auto it = Lookup_Cache.find(s);
    // The flag came with the symbol itself: nothing is known about the callee.
    return it == Lookup_Cache.end() ? all_volatile() : it->second;
}

const char *name_of(const ST *s) { return s && s->ST_name ? s->ST_name : ""; }

BB *block_numbered(int32_t bb_num) {
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (bb->BB_num == bb_num) return bb;
    return nullptr;
}

}  // namespace

void Init_IRA(int32_t n) {
    IRA_Unit_Count = n;
    if (n <= 0 || Ctrl_Int(CTRL_reg) < 2) return;
    if (IRA_Proc_Info) IRA_Reset(), IRA_Unit_Count = n;
    void *block = IRA_Calloc(size_t(n), sizeof(IRA_PROC_INFO));
    if (!block) {
        Report_Msg(MSG_OUT_OF_MEMORY, "Init_IRA");
        return;
    }
    IRA_Proc_Info = static_cast<IRA_PROC_INFO *>(block);
    IRA_Proc_Count = n;
}

void Grow_IRA_Proc_Info(int32_t n) {
    // A file of one unit has no array: nothing is recorded, so nothing grows.
    if (!IRA_Proc_Info || n <= 0) return;
    IRA_Proc_Info = static_cast<IRA_PROC_INFO *>(
        clear_realloc_n(IRA_Proc_Info, size_t(IRA_Proc_Count) + size_t(n), sizeof(IRA_PROC_INFO), size_t(IRA_Proc_Count)));
    IRA_Proc_Count += n;
}

IRA_PROC_INFO *Find_IRA_Proc_Info(const ST *sym) {
    if (!sym || !sym->ST_name) return nullptr;
    for (int32_t i = 0; i < IRA_Proc_Count && IRA_Proc_Info[i].IRA_name; i++)
        if (strcmp(IRA_Proc_Info[i].IRA_name, sym->ST_name) == 0) return &IRA_Proc_Info[i];
    return nullptr;
}

void IRA_Enter_Proc(ST *sym, const REGSET *used) {
    if (!IRA_Proc_Info || !sym || !used) return;
    ST *e = first_block_entry();
    if (e && sym != e) {
        if (const IRA_PROC_INFO *primary = Find_IRA_Proc_Info(e)) {
            int32_t k = first_free_entry();
            if (k < 0) VX_INTERNAL_ERROR("no space for entry-point IRA info");
            IRA_Proc_Info[k] = *primary;  // the same set: a later mark reaches every entry
            IRA_Proc_Info[k].IRA_name = save_str(name_of(sym));
            return;
        }
    }
    int32_t k = first_free_entry();
    if (k < 0) VX_INTERNAL_ERROR("No space in IRA_Proc_Info array");
    bool closed = unit_is_closed(sym);
    IRA_PROC_INFO &p = IRA_Proc_Info[k];
    p.IRA_name = save_str(name_of(sym));
    p.IRA_regs = BV_Create(REGSET_BITS, 0);
    BV_Assign(p.IRA_regs, used);
    sym->ST_flags |= ST_IRA_LOOKED_UP;
    Lookup_Cache[sym] = p.IRA_regs;
    if (!closed) BV_Diff_With(p.IRA_regs, &Call_Preserved_Regs);
    int32_t pic = MD_Dedicated.pic_base;
    if (pic > 0 && pic < REGSET_BITS &&
        ((CRDT_Rows[pic].CRDT_flags & CRF_PRESERVED) || (sym == e && (PIC_Flag & 8))))
        BV_Clear_Bit(p.IRA_regs, pic);
    p.IRA_flags = closed ? IRA_CLOSED : 0;
    if (!e || sym == e) IRA_Unit_Entry = k;
    if (Trace_On(14, 0x4000)) {
        fprintf(Trace_File, "Procedure \"%s\" is %s\n", p.IRA_name, closed ? "CLOSED" : "OPEN");
        Print_REGSET(p.IRA_regs, "Registers used by \"%s\"", p.IRA_name);
    }
}

int32_t IRA_Unit_Is_Closed() {
    return IRA_Unit_Entry >= 0 && IRA_Unit_Entry < IRA_Proc_Count &&
           (IRA_Proc_Info[IRA_Unit_Entry].IRA_flags & IRA_CLOSED);
}

const REGSET *IRA_Regs_Used_By_Call(const ND *call_tree) {
    if (!call_tree || ND_Kid_Count(call_tree) == 0) return all_volatile();
    const ND *callee = ND_Kid(call_tree, 0);
    // Anything but a named routine (an address in a TN, a pointer variable) is an indirect call.
    if (callee->ND_op != TK_ID || !callee->ND_val) return all_volatile();
    ST *s = static_cast<ST *>(callee->ND_val);
    if (ST_Class(s) != CLASS_FUNC) return all_volatile();
    return cached_set(s);
}

const REGSET *IRA_Regs_Kept_In_BB(int32_t bb_num) {
    if (!IRA_On) return &Call_Preserved_Regs;
    return IRA_Regs_Kept_In_Block(block_numbered(bb_num));
}

const REGSET *IRA_Regs_Kept_In_Block(const BB *bb) {
    if (!IRA_On || !bb) return &Call_Preserved_Regs;
    if (!Kept_Scratch.words) REGSET_Init(&Kept_Scratch);
    if (!Calls_Union.words) REGSET_Init(&Calls_Union);
    BV_Clear_All(&Calls_Union);
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next)
        if (c->INSCH_ins && Is_Counting_Call(c->INSCH_ins)) BV_Or_With(&Calls_Union, IRA_Regs_Used_By_Call(c->INSCH_ins->INS_AST));
    BV_Not(&Kept_Scratch, &Calls_Union);
    return &Kept_Scratch;
}

int32_t gra_false_pred() { return 0; }

void IRA_Reset() {
    for (int32_t i = 0; i < IRA_Proc_Count; i++) {
        // Secondary entries share the set of the entry they copy.
        bool shared = false;
        for (int32_t j = 0; j < i && !shared; j++) shared = IRA_Proc_Info[j].IRA_regs == IRA_Proc_Info[i].IRA_regs;
        if (IRA_Proc_Info[i].IRA_regs && !shared) BV_Destroy(IRA_Proc_Info[i].IRA_regs);
    }
    free(IRA_Proc_Info);
    IRA_Proc_Info = nullptr;
    IRA_Proc_Count = IRA_Unit_Count = 0;
    IRA_Unit_Entry = -1;
    Lookup_Cache.clear();
}
