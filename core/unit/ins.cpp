// Instruction records and value numbering. Instructions are cut in order from pool blocks on
// the per-unit arena; the instruction table is a chain of 1,013-slot tables probed
// quadratically, each filled to at most 760 entries, so that an instruction is found in
// whichever table holds it. An instruction's hash ignores operand order for operators whose
// exchanged form exists, so that a swapped twin lands in the same probe sequence.
#include "core/unit/ins.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "core/unit/tree_types.h"

// Makes instruction records and lets equal requests share one. A request builds a template on the
// caller's side, Lookup_INS probes the table chain for its equal, and only a miss cuts a record
// from the pool and gives it a result TN; a fresh request skips the table. Results that depend on
// a volatile load are marked through their operands, which keeps live ones from being shared.
// Pool, free rows and table slots all point into per-unit memory, so both pool and table must be
// reset between units.
int32_t INS_Created = 0;
INS_STATS INS_Stats = {};
INS_TABLE INS_Table_Head = {};

namespace {

char *Ins_Cursor = nullptr;
size_t Ins_Left = 0;
// Instructions given back by Recycle_INS, by operand count (counts above the last row are not
// kept): the next instruction of that count takes the room of one.
constexpr int32_t INS_FREE_ROWS = 8;
// Row 0 stays empty: counts 0 and 1 take the same room and share row 1.
std::vector<INS *> Free_INS[INS_FREE_ROWS];
int32_t Swapped_Operands = 0;  // numbered switch 39, read per unit
// The first table an entry may go to: a table only fills until the tables are reset, so the full
// ones before it are not walked again for every entry (a unit's tables grow with its code).
INS_TABLE *Open_Table = nullptr;

// Hashing uses the low 32 bits of the address, so slot order can differ from run to run and must
// not decide anything visible.
uint32_t tn_identity(const TN *tn) { return uint32_t(reinterpret_cast<uintptr_t>(tn)); }

void ensure_buckets(INS_TABLE *t) {
    if (t->buckets) return;
    t->buckets = static_cast<INS **>(calloc(INS_TABLE_SLOTS, sizeof(INS *)));
    if (!t->buckets) VX_FATAL_ERROR("Out of memory for %s.", "instruction table");
    t->bucket_end = t->buckets + INS_TABLE_SLOTS;
    t->count = 0;
}

// The new record's fields are not set here; ensure_buckets and this test rely on perm_alloc
// handing out zeroed memory.
void ensure_next(INS_TABLE *t) {
    if (!t->next) t->next = static_cast<INS_TABLE *>(perm_alloc(sizeof(INS_TABLE)));
}

// A template on the caller's side: opcode, tree, operands, mark 0.
struct Template {
    // Owns the storage that ins points into, so ins is valid only while the Template lives.
    std::vector<unsigned char> bytes;
    INS *ins;
    Template(ND *tree, int32_t opcode, int32_t n, TN *const *opnds) : bytes(INS_Bytes(n), 0) {
        ins = reinterpret_cast<INS *>(bytes.data());
        ins->INS_opcode = int16_t(opcode);
        ins->INS_nopnds = int16_t(n);
        ins->INS_AST = tree;
        for (int32_t i = 0; i < n; i++) ins->INS_opnd[i] = opnds[i];
    }
};

// Symbol and result belong to the template's owner, so the copy drops both and gets a result TN of
// its own.
INS *copy_without_symbol(const INS *templ, int32_t size) {
    INS *ins = Gen_INS(templ->INS_nopnds);
    memcpy(ins, templ, INS_Bytes(templ->INS_nopnds));
    ins->INS_st = nullptr;
    ins->INS_TN = nullptr;
    Assign_INS_Result(ins, size);
    return ins;
}

void trace_made(INS *ins) {
    if (!Trace_On(6, 0x400)) return;
    Print_INS(ins);
    if (ins->INS_AST) fPrint_Tree(Trace_File, ins->INS_AST);
    fputc('\n', Trace_File);
}

}  // namespace

void Reset_INS_Pool(void *) {
    Ins_Cursor = nullptr;
    Ins_Left = 0;
    // The kept instructions lie in the blocks being released; leaving them here would let Gen_INS
    // hand out freed memory.
    for (std::vector<INS *> &row : Free_INS) row.clear();
}

// The table is not searched, so an instruction still entered there counts as referred to and must
// not be given back.
void Recycle_INS(INS *ins) {
    int32_t n = ins->INS_nopnds > 1 ? ins->INS_nopnds : 1;
    if (n < INS_FREE_ROWS) Free_INS[n].push_back(ins);
}

INS *Gen_INS(int32_t nopnds) {
    size_t bytes = INS_Bytes(nopnds);
    int32_t row = nopnds > 1 ? nopnds : 1;
    if (row < INS_FREE_ROWS && !Free_INS[row].empty()) {
        INS *ins = Free_INS[row].back();
        Free_INS[row].pop_back();
        memset(ins, 0, bytes);
        ins->INS_nopnds = int16_t(nopnds);
        INS_Stats.ins_made++;
        return ins;
    }
    // Rounds up to the record's alignment so that the next record cut from the block starts
    // aligned.
    bytes = (bytes + alignof(INS) - 1) & ~(alignof(INS) - 1);
    if (bytes > Ins_Left) {
        // A record larger than a chunk gets a block of exactly its size. Whatever was left of the
        // previous block is not used again.
        size_t block_size = bytes > MEM_CHUNK_SIZE ? bytes : MEM_CHUNK_SIZE;
        void *block = IR_Pool_Block_Alloc(block_size);
        if (!block) VX_FATAL_ERROR("Out of space in Gen_INS");
        pu_mark(block, Reset_INS_Pool);
        Ins_Cursor = static_cast<char *>(block);
        Ins_Left = block_size;
    }
    INS *ins = reinterpret_cast<INS *>(Ins_Cursor);
    Ins_Cursor += bytes;
    Ins_Left -= bytes;
    memset(ins, 0, bytes);
    ins->INS_nopnds = int16_t(nopnds);
    INS_Stats.ins_made++;
    return ins;
}

// A shallow copy: tree, symbol and result TN are shared, and the result's TN_def is not turned to
// the copy.
INS *Copy_INS(const INS *ins) {
    INS *copy = Gen_INS(ins->INS_nopnds);
    memcpy(copy, ins, INS_Bytes(ins->INS_nopnds));
    return copy;
}

int32_t INS_Hash(const INS *ins) {
    uint32_t h = 0;
    for (int32_t i = 0; i < ins->INS_nopnds; i++) h += tn_identity(ins->INS_opnd[i]);
    // Adding both opcodes makes an exchange pair hash alike: if opcodes 10 and 12 are each other's
    // exchanged form, either one adds 22. The operand sum above is equally blind to order.
    h += uint32_t(ins->INS_opcode) + uint32_t(Reverse_Operands_Op(ins->INS_opcode));
    return int32_t((h & 0x7FFFFFFFu) % uint32_t(INS_TABLE_SLOTS));
}

// With equal opcodes the operands must match place by place, even for a commutative operator. The
// exchanged form is accepted only between two different opcodes, with the switch on and no tree
// comparison asked for.
int32_t INS_Equal(const INS *cand, const INS *templ, int32_t same_tree) {
    if (cand->INS_opcode == templ->INS_opcode) {
        if (cand->INS_nopnds != templ->INS_nopnds) return 0;
        for (int32_t i = 0; i < cand->INS_nopnds; i++)
            if (cand->INS_opnd[i] != templ->INS_opnd[i]) return 0;
        if (same_tree && !Same_Tree(cand->INS_AST, templ->INS_AST)) return 0;
        return 1;
    }
    return Swapped_Operands && !same_tree && cand->INS_nopnds == 2 && templ->INS_nopnds == 2 &&
           templ->INS_opnd[0] == cand->INS_opnd[1] && templ->INS_opnd[1] == cand->INS_opnd[0] &&
           templ->INS_opcode == Reverse_Operands_Op(cand->INS_opcode);
}

// With created null this only searches and returns null on a miss; otherwise a miss makes and
// enters the instruction.
INS *Lookup_INS(const INS *templ, int32_t size, int32_t *created, int32_t same_tree) {
    if (created) *created = 0;
    uint32_t h = uint32_t(INS_Hash(templ));
    for (INS_TABLE *t = &INS_Table_Head;; t = t->next) {
        ensure_next(t);
        ensure_buckets(t);
        uint32_t slot = h;
        for (int32_t j = 0; j < INS_TABLE_PROBES; j++) {
            if (j > 0) {
                // Steps of 1, 3, 5 put probe j at h + j*j, that is h, h+1, h+4, h+9. The largest
                // step is 1009, below the 1013 slots, so one subtraction is enough to wrap.
                slot += uint32_t(2 * j - 1);
                if (slot >= uint32_t(INS_TABLE_SLOTS)) slot -= uint32_t(INS_TABLE_SLOTS);
            }
            INS *e = t->buckets[slot];
            if (!e) {
                // An empty slot proves absence only while the table has room, since entries pass
                // on to later tables once it is full. Clearing a single slot would break this
                // search; entries must leave by a reset of the whole table.
                if (t->count >= INS_TABLE_LIMIT) break;
                if (!created) return nullptr;
                t->count++;
                INS *ins = copy_without_symbol(templ, size);
                t->buckets[slot] = ins;
                *created = 1;
                return ins;
            }
            if (INS_Equal(e, templ, same_tree)) {
                if (!created) return e;
                const TN *r = e->INS_TN;
                // A live result that depends on a volatile load must not stand for a second
                // evaluation. The new instruction is returned without being entered, so later
                // lookups still meet the old one first.
                if (r && (r->TN_flags & TN_LIVE) && (r->TN_flags & TN_VOLDEP)) {
                    INS *ins = copy_without_symbol(templ, size);
                    ins->INS_mark = 0;
                    *created = 1;
                    return ins;
                }
                return e;
            }
        }
    }
}

// No search for an equal entry is made, so duplicates are possible and a lookup returns the first
// one on its probe path.
void Enter_INS_Table(INS *ins) {
    uint32_t h = uint32_t(INS_Hash(ins));
    if (!Open_Table) Open_Table = &INS_Table_Head;
    for (;; Open_Table = Open_Table->next) {
        ensure_next(Open_Table);
        ensure_buckets(Open_Table);
        if (Open_Table->count < INS_TABLE_LIMIT) break;
    }
    // When all probes in a table with room are taken, the entry moves on, but Open_Table stays
    // because other hashes may still fit there.
    for (INS_TABLE *t = Open_Table;; t = t->next) {
        ensure_next(t);
        ensure_buckets(t);
        if (t->count >= INS_TABLE_LIMIT) continue;
        uint32_t slot = h;
        for (int32_t j = 0; j < INS_TABLE_PROBES; j++) {
            if (j > 0) {
                slot += uint32_t(2 * j - 1);
                if (slot >= uint32_t(INS_TABLE_SLOTS)) slot -= uint32_t(INS_TABLE_SLOTS);
            }
            if (!t->buckets[slot]) {
                t->buckets[slot] = ins;
                t->count++;
                return;
            }
        }
    }
}

void Reset_INS_Table() {
    Swapped_Operands = Trace_On(TK_SWITCH, 39);
    Open_Table = nullptr;
    // Only the slot arrays are freed; the table records stay chained and get new arrays on their
    // next use.
    for (INS_TABLE *t = &INS_Table_Head; t; t = t->next) {
        free(t->buckets);
        t->buckets = nullptr;
        t->bucket_end = nullptr;
        t->count = 0;
    }
}

// For the opcodes listed first the operator does not settle the kind of result, so the tree
// decides, and without a tree the answer is 0. Other opcodes go by their table row, or by the tree
// when they have none.
int32_t Op_Has_Float_Result(int32_t opcode, ND *tree) {
    switch (opcode) {
    case OP_MERGE: case OP_LOAD: case OP_LOADDOUBLE: case OP_LOADDOUBLE_SCALED: case OP_LOAD_SCALED:
    case OP_COPY: case OP_REGCOPY: case OP_CALL: case OP_CALL2: case OP_PLACEHOLDER: case OP_UCOPY:
    case OP_MACHINE: case TO_VIRTCALL:
        return tree ? Is_Float_Tree(tree) : 0;
    case OP_VMACHINE: return 0;
    default: break;
    }
    if (const OPDT *row = Opdt_Valid_Row(opcode)) return (row->OPDT_flags & OPF_FLOAT_RESULT) ? 1 : 0;
    return tree ? Is_Float_Tree(tree) : 0;
}

void Assign_INS_Result(INS *ins, int32_t size) {
    const OPDT *row = Opdt_Valid_Row(ins->INS_opcode);
    int32_t floating;
    if (ins->INS_opcode == OP_SPLIT)
        floating = ins->INS_nopnds > 0 && ins->INS_opnd[0] && (ins->INS_opnd[0]->TN_flags & TN_FLOAT);
    else
        floating = Op_Has_Float_Result(ins->INS_opcode, ins->INS_AST);
    TN *r = Gen_TN(size, floating);
    ins->INS_TN = r;
    if (row && (row->OPDT_props & OPP_LOAD) && ins->INS_AST && Is_Volatile_Access(ins->INS_AST)) {
        // A volatile load gets both flags, while instructions using its result inherit only
        // TN_VOLDEP. For example, an add of that result and 1 is marked dependent, and so is
        // anything computed from the add.
        r->TN_flags |= TN_VOLATILE | TN_VOLDEP;
    } else {
        for (int32_t i = 0; i < ins->INS_nopnds; i++)
            if (ins->INS_opnd[i] && (ins->INS_opnd[i]->TN_flags & TN_VOLDEP)) r->TN_flags |= TN_VOLDEP;
    }
    r->TN_def = ins;
}

// A fresh instruction takes the caller's result and ignores size; otherwise result is ignored and
// size is used if a new result TN is made.
INS *Make_INS_Array(ND *tree, int32_t opcode, TN *result, int32_t size, int32_t fresh, int32_t same_tree,
                    int32_t nopnds, TN *const *opnds) {
    INS *ins;
    if (fresh) {
        ins = Gen_INS(nopnds);
        ins->INS_opcode = int16_t(opcode);
        ins->INS_AST = tree;
        for (int32_t i = 0; i < nopnds; i++) ins->INS_opnd[i] = opnds[i];
        ins->INS_TN = result;
        // The flag speaks for the table path only, so it is 0 here although a record was just
        // made.
        INS_Created = 0;
    } else {
        Template t(tree, opcode, nopnds, opnds);
        ins = Lookup_INS(t.ins, size, &INS_Created, same_tree);
    }
    trace_made(ins);
    return ins;
}

// Each variadic argument is read as a TN pointer, so an absent operand must be passed as a typed
// null, not a plain 0.
INS *Make_INS(ND *tree, int32_t opcode, TN *result, int32_t size, int32_t fresh, int32_t same_tree,
              int32_t nopnds, ...) {
    std::vector<TN *> opnds(size_t(nopnds > 0 ? nopnds : 0));
    va_list ap;
    va_start(ap, nopnds);
    for (int32_t i = 0; i < nopnds; i++) opnds[size_t(i)] = va_arg(ap, TN *);
    va_end(ap);
    return Make_INS_Array(tree, opcode, result, size, fresh, same_tree, nopnds, opnds.data());
}

INS *Find_INS_Array(ND *tree, int32_t opcode, int32_t size, int32_t same_tree, int32_t nopnds, TN *const *opnds) {
    Template t(tree, opcode, nopnds, opnds);
    return Lookup_INS(t.ins, size, nullptr, same_tree);
}

INS *Find_INS(ND *tree, int32_t opcode, int32_t size, int32_t same_tree, int32_t nopnds, ...) {
    std::vector<TN *> opnds(size_t(nopnds > 0 ? nopnds : 0));
    va_list ap;
    va_start(ap, nopnds);
    for (int32_t i = 0; i < nopnds; i++) opnds[size_t(i)] = va_arg(ap, TN *);
    va_end(ap);
    return Find_INS_Array(tree, opcode, size, same_tree, nopnds, opnds.data());
}

void INS_Reset() {
    // Must come before the chain is cut, because it walks next to free each table's slots. It also
    // reads the operand switch, which is therefore cleared afterwards.
    Reset_INS_Table();
    INS_Table_Head.next = nullptr;  // later table records live in the permanent arena
    Open_Table = nullptr;
    Swapped_Operands = 0;
    Reset_INS_Pool(nullptr);
    INS_Created = 0;
    Reset_INSCH_Pool(nullptr);
}
