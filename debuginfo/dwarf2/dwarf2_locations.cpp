// DWARF 2 locations: the home location of a variable as a block or as the first entry of its
// location list, the expression writers, the routine's lists and the register tracking that adds
// an entry whenever a register starts to hold a variable and ends it when the register changes.
// Entry addresses are labels that the writer defines in the code section as the code is written;
// the lists themselves go to ".debug_loc" when the routine finishes.
#include "debuginfo/dwarf2/dwarf2_locations.h"

#include <cstdio>
#include <cstring>

#include "codegen/cgins.h"
#include "core/run/configure.h"
#include "core/md/dedicated_regs.h"
#include "core/diag/diag.h"
#include "core/ir/frame_segments.h"
#include "core/unit/ins.h"
#include "core/ir/ir_unit.h"
#include "core/md/md_unit_setup.h"
#include "core/support/memory.h"
#include "core/run/outputs.h"
#include "core/run/phase.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "debuginfo/dwarf2/dwarf2_output.h"
#include "debuginfo/dwarf2/dwarf2_unit.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/tn_query.h"

// Turns the place where a variable lives into DWARF expression text, either printed at once as a
// block or collected as address ranges in a list. put_location chooses between the two, and
// put_home picks the writer for the first expression, which goes out through deliver. As
// instructions pass, Dwarf2_Reg_Location compares the result register with Dwarf2_Reg_Vars, the
// table from register row to variable, and opens or closes list entries to match.
// Dwarf2_Emit_Loc_Lists comes last for a routine: it ends what is still open, prints the lists and
// frees them.
ST *Dwarf2_Reg_Vars[DWARF2_REG_ROWS];
DW2_LOC_LIST *Dwarf2_Loc_Lists;
int32_t Dwarf2_Loc_List_Count;

namespace {

constexpr int32_t LIST_STEP = 20;   // growth of the list table and of an entry array
constexpr uint32_t SEGF_FRAME_END = 0x40;  // formal offsets count from the frame's end
constexpr int32_t FORMAL_SEGMENT = 3;
constexpr const char *COPY_PREFIX = "external%copy%of%";

int32_t List_Capacity;    // records the table has room for, entry 0 included
int32_t Lx_Count;         // "..Lx" location blocks
int32_t Lll_Count;        // "..Lll.i" lists
int32_t Llif_Count;       // "..Llif" entries, never reset within a run
int32_t Llex_Count;       // "..Llex" expressions in .debug_loc

// Row 0 is not valid, which leaves 0 free to mean "no register" in tn_row, gpr_row and an entry's
// value or partner.
bool valid_row(int32_t row) { return row > 0 && row < DWARF2_REG_ROWS; }

// The TN a register variable's ST_ofst names, or none.
TN *var_tn(const ST *s) {
    // An ST_ofst of 0 or 1, or one past the TNs in use, names no TN; the variable then gets an
    // empty register expression from Dwarf2_Loc_Register.
    int32_t n = s->ST_ofst;
    if (n <= 1 || n >= Current_TN || !TN_Table || n > TN_Table_Capacity) return nullptr;
    return TN_Table[n];
}

// The register row a TN is bound to, 0 when it has none.
int32_t tn_row(const TN *tn) {
    if (!tn || !(tn->TN_flags & TN_PARM) || !valid_row(tn->TN_reg)) return 0;
    return tn->TN_reg;
}

int32_t sp_row() {
    int32_t r = tn_row(Sp_TN);
    return r ? r : MD_Dedicated.sp;
}

int32_t fp_row() {
    int32_t r = tn_row(FP_tn);
    return r ? r : MD_Dedicated.fp;
}

bool is_formal(const ST *s, int32_t tag) {
    return tag == int32_t(DW_TAG_formal_parameter) || ST_Sclass(s) == SC_FORMAL;
}

bool based_on(const ST *s, const ST *segment) { return segment && s->ST_base == segment; }

bool starts_with(const char *text, const char *prefix) {
    return text && strncmp(text, prefix, strlen(prefix)) == 0;
}

// The push and pop let a caller that is in the middle of a debug section mark the current code
// address and go on writing where it was.
void define_in_code(const char *prefix, int32_t n) {
    Dwarf2_Push_Section(Text_Section_Name ? Text_Section_Name : ".text");
    Dwarf2_Define_Label(prefix, n);
    Dwarf2_Pop_Section();
}

// The terminating zero is not stored here: write_list prints the text with fputs, so the copy
// depends on clear_realloc clearing the extra byte. free_lists releases the block.
char *heap_copy(const std::string &text) {
    auto *p = static_cast<char *>(clear_realloc(nullptr, text.size() + 1, 0));
    memcpy(p, text.data(), text.size());
    return p;
}

// Prints the expression where the output stands, or adds it to s's list.
void deliver(ST *s, const std::string &expr, int32_t value, int32_t kind, int32_t to_list) {
    if (to_list)
        Dwarf2_Loc_List_Add(s, expr, value, kind);
    else
        fwrite(expr.data(), 1, expr.size(), Asm_Out_File);
}

// The home location of s (a block's bytes, or its list's first entry).
void put_home(ST *s, int32_t tag, int32_t to_list) {
    int32_t sclass = ST_Sclass(s);
    if (sclass == SC_COMMON || sclass == SC_EXTERN || sclass == SC_STATIC || sclass == SC_DEFINED) {
        Dwarf2_Loc_Addr(s, s->ST_name ? s->ST_name : "", 0, to_list);
        return;
    }
    if (is_formal(s, tag)) {
        // For a formal the register form is tested before the stack and frame bases; for other
        // variables below, the bases are tested first.
        if (ST_Form(s) == FORM_REG) {
            Dwarf2_Loc_Register(s, to_list);
            return;
        }
        // A formal in memory; of form CFORM its place is that of its constant form.
        const ST *at = ST_Form(s) == FORM_CFORM && s->ST_cform ? s->ST_cform : s;
        if (based_on(at, Stack_Sym)) {
            Dwarf2_Loc_Breg(s, sp_row(), at->ST_ofst, to_list);
        } else if (based_on(at, Frame_Sym)) {
            Dwarf2_Loc_Breg(s, fp_row(), at->ST_ofst, to_list);
        } else {
            // With neither base set, the offset counts within the formal segment, whose base
            // symbol decides between stack and frame pointer. If it counts from the frame's end,
            // the frame length is added: offset 24 in a frame of 64 bytes becomes 88. The unsigned
            // sum avoids signed overflow.
            const FRAME_SEG &seg = Frame_Segs[FORMAL_SEGMENT];
            int32_t row = seg.base_sym && seg.base_sym == Stack_Sym ? sp_row() : fp_row();
            int32_t offset = at->ST_ofst;
            if (seg.flags & SEGF_FRAME_END) offset = int32_t(uint32_t(offset) + uint32_t(Frame_Len));
            Dwarf2_Loc_Breg(s, row, offset, to_list);
        }
        return;
    }
    if (based_on(s, Stack_Sym)) {
        Dwarf2_Loc_Breg(s, sp_row(), s->ST_ofst, to_list);
    } else if (based_on(s, Frame_Sym)) {
        Dwarf2_Loc_Breg(s, fp_row(), s->ST_ofst, to_list);
    } else if (ST_Form(s) == FORM_REG) {
        // Kept in a temporary (ST_ofst names it) rather than in memory.
        Dwarf2_Loc_Register(s, to_list);
    } else if (s->ST_base && s->ST_base != &Bour_Sym && s->ST_base->ST_name) {
        Dwarf2_Loc_Addr(s, s->ST_base->ST_name, s->ST_ofst, to_list);
    } else {
        // No storage was ever given (no base, or the placeholder base): an empty expression,
        // which says the value is not available, rather than an address nobody defines.
        deliver(s, std::string(), 0, 0, to_list);
    }
}

void put_location(ST *s, int32_t tag, bool list_allowed) {
    if (!s) return;
    if (list_allowed && Dwarf2_Has_Loc_List(s)) {
        int32_t n = ++Lll_Count;
        Dwarf2_Put_Label_Ref(DW2_LLL_I, n, nullptr);
        // The list must exist before put_home runs, since Dwarf2_Loc_List_Add looks it up by
        // symbol and drops the entry when it finds none.
        Dwarf2_New_Loc_List(s, n);
        put_home(s, tag, 1);
        return;
    }
    int32_t m = ++Lx_Count;
    // The block's length stands before its bytes, so it is written as the difference of two labels
    // that the assembler resolves once the expression is out.
    Dwarf2_Put_Label_Diff(DW2_LX_E, m, DW2_LX_B, m, nullptr);
    Dwarf2_Define_Label(DW2_LX_B, m);
    put_home(s, tag, 0);
    Dwarf2_Define_Label(DW2_LX_E, m);
}

// Forgets a row's variable after ending that variable's entries for the row.
void clear_row(int32_t row) {
    if (!valid_row(row) || !Dwarf2_Reg_Vars[row]) return;
    ST *held = Dwarf2_Reg_Vars[row];
    // A row is emptied before its entries are closed. A variable described only by a block has no
    // list, and the close then does nothing.
    Dwarf2_Reg_Vars[row] = nullptr;
    Dwarf2_Loc_List_Close(held, row);
}

bool overlaps(int32_t a, int32_t b) {
    if (!valid_row(a) || !valid_row(b)) return false;
    // The bit vector records the rows that do not share storage with a, so a clear bit means
    // overlap. Without a vector a row overlaps only itself.
    const BV *no = CRDT_Rows[a].CRDT_non_overlap;
    return no && no->words ? !BV_Bit(no, b) : a == b;
}

// Rows a call may change: floating registers f0-f13, the others with numbers 3 to 12.
bool caller_saved(int32_t row) {
    const CRDT &c = CRDT_Rows[row];
    if (c.CRDT_name && c.CRDT_name[0] == 'f') return c.CRDT_hw >= 0 && c.CRDT_hw <= 13;
    return c.CRDT_hw >= 3 && c.CRDT_hw <= 12;
}

// The single general-register row of a hardware number, 0 when there is none.
int32_t gpr_row(int32_t hw) {
    for (int32_t r = 1; r < DWARF2_REG_ROWS; r++) {
        const CRDT &c = CRDT_Rows[r];
        if (c.CRDT_hw == hw && c.CRDT_ncomp == 1 && (c.CRDT_flags & CRF_GPR) && c.CRDT_name && c.CRDT_name[0] == 'r')
            return r;
    }
    return 0;
}

// The variable a result TN holds, or none.
ST *tn_variable(TN *tn) {
    // The symbol the user declared is preferred; the symbol of the defining instruction is only
    // the second choice. A TN without TN_RADICAL holds no variable, and its write just ends
    // whatever the register held.
    if (tn->TN_flags & TN_RADICAL) {
        if (ST *u = TN_User_Symbol(tn)) return u;
        if (tn->TN_def && tn->TN_def->INS_st) return tn->TN_def->INS_st;
    }
    return nullptr;
}

// The label counters are left alone, so the next routine's lists go on with fresh numbers and
// labels do not repeat in the assembler file.
void free_lists() {
    for (int32_t i = 1; i <= Dwarf2_Loc_List_Count; i++) {
        DW2_LOC_LIST &l = Dwarf2_Loc_Lists[i];
        for (int32_t k = 0; k < l.count; k++) free(l.entries[k].expr);
        free(l.entries);
    }
    free(Dwarf2_Loc_Lists);
    Dwarf2_Loc_Lists = nullptr;
    Dwarf2_Loc_List_Count = 0;
    List_Capacity = 0;
}

void write_list(const DW2_LOC_LIST &l) {
    FILE *f = Asm_Out_File;
    if (Dwarf2_Comments_On) fprintf(f, "%c %s locations\n", '#', l.symbol->ST_name ? l.symbol->ST_name : "");
    Dwarf2_Define_Label(DW2_LLL_I, l.number);
    const char *start_name = Cur_PU_Name ? Cur_PU_Name : Dwarf2_Cur_Routine ? Dwarf2_Cur_Routine->ST_name : nullptr;
    for (int32_t k = 0; k < l.count; k++) {
        const DW2_LOC_ENTRY &e = l.entries[k];
        // An entry that holds from the routine's start uses the routine's name as its address,
        // because Dwarf2_Loc_List_Add defines no begin label for it.
        if (e.kind == DW2_LOC_FROM_START && start_name)
            fprintf(f, "\t%s\t%s\n", ".ualong", start_name);
        else if (e.kind == DW2_LOC_AT_LABEL || e.kind == DW2_LOC_FROM_START)
            fprintf(f, "\t%s\t%s%d\n", ".ualong", DW2_LLIF_B, int(e.number));
        else
            fprintf(f, "\t%s\t%s%d+4\n", ".ualong", DW2_LLIF_B, int(e.number));
        // The end is one instruction word past its label, as is the start of a DW2_LOC_AFTER
        // entry. When one instruction replaces a register's variable, both labels stand at the
        // same place, so the old range stops exactly where the new one begins.
        fprintf(f, "\t%s\t%s%d+4\n", ".ualong", DW2_LLIF_E, int(e.number));
        int32_t x = ++Llex_Count;
        // Each expression is preceded by its length in two bytes, again a label difference, and
        // the pair of zero addresses after the loop ends the list.
        fprintf(f, "\t%s\t%s%d-%s%d %c %s\n", ".uashort", DW2_LLEX_E, int(x), DW2_LLEX_B, int(x), '#',
                Dwarf2_Comments_On ? "loc expr size" : "");
        Dwarf2_Define_Label(DW2_LLEX_B, x);
        fputs(e.expr ? e.expr : "", f);
        Dwarf2_Define_Label(DW2_LLEX_E, x);
    }
    fprintf(f, "\t%s\t0,0\n", ".ualong");
}

}  // namespace

// Lists not yet printed are dropped. As the counters restart too, a call in the middle of an
// assembler file would make label numbers come round again.
void Dwarf2_Locations_Reset() {
    free_lists();
    Dwarf2_Reg_Vars_Clear();
    Lx_Count = Lll_Count = Llif_Count = Llex_Count = 0;
}

void Dwarf2_Reg_Vars_Clear() {
    for (ST *&s : Dwarf2_Reg_Vars) s = nullptr;
}

int32_t Dwarf2_Has_Loc_List(const ST *s) {
    // Only a routine's finish writes lists, so outside a routine every location is a block.
    if (!s || !Dwarf2_Cur_Routine || ST_Class(s) != CLASS_VAR) return 0;
    int32_t sclass = ST_Sclass(s);
    if (sclass != SC_LOCAL && sclass != SC_FORMAL) return 0;
    const TY *t = s->ST_type;
    if (!t || t->TY_fetype == FETYPE_VOID) return 0;
    // Only scalars and pointers get a list; aggregates such as arrays and structures stay with a
    // single block.
    return t->TY_kind == KIND_SCALAR || t->TY_kind == KIND_POINTER ? 1 : 0;
}

void Dwarf2_Put_Location(ST *s, int32_t tag) { put_location(s, tag, true); }

void Dwarf2_Put_Location_Block(ST *s, int32_t tag) { put_location(s, tag, false); }

DW2_LOC_LIST *Dwarf2_New_Loc_List(ST *s, int32_t number) {
    // Entry 0 stays unused and the count is also the index of the newest list, so 20 records hold
    // 19 lists and the twentieth list makes the table grow. A pointer returned earlier may dangle
    // after that.
    if (Dwarf2_Loc_List_Count + 1 >= List_Capacity) {
        if (List_Capacity > INT32_MAX - LIST_STEP) VX_FATAL_ERROR("Out of memory in Dwarf2_New_Loc_List");
        int32_t grown = List_Capacity + LIST_STEP;
        Dwarf2_Loc_Lists = static_cast<DW2_LOC_LIST *>(
            clear_realloc_n(Dwarf2_Loc_Lists, size_t(grown), sizeof(DW2_LOC_LIST), size_t(List_Capacity)));
        List_Capacity = grown;
    }
    DW2_LOC_LIST &l = Dwarf2_Loc_Lists[++Dwarf2_Loc_List_Count];
    l = DW2_LOC_LIST{};
    l.symbol = s;
    l.number = number;
    return &l;
}

DW2_LOC_LIST *Dwarf2_Find_Loc_List(const ST *s) {
    if (!s) return nullptr;
    // A symbol named "external%copy%of%x" is matched by name to the list of x, so that the copy's
    // locations are added to the variable the user knows. Other symbols are matched by identity.
    const char *copied = starts_with(s->ST_name, COPY_PREFIX) ? s->ST_name + strlen(COPY_PREFIX) : nullptr;
    // The newest list first: a symbol described again gets its home and its register entries
    // in the list its newest entry refers to.
    for (int32_t i = Dwarf2_Loc_List_Count; i >= 1; i--) {
        DW2_LOC_LIST &l = Dwarf2_Loc_Lists[i];
        if (copied ? l.symbol->ST_name && strcmp(l.symbol->ST_name, copied) == 0 : l.symbol == s) return &l;
    }
    return nullptr;
}

void Dwarf2_Loc_List_Add(ST *s, const std::string &expr, int32_t value, int32_t kind, int32_t partner) {
    DW2_LOC_LIST *l = Dwarf2_Find_Loc_List(s);
    if (!l) {
        fprintf(Asm_Out_File, "%c No loc list for %s\n", '#', s && s->ST_name ? s->ST_name : "");
        return;
    }
    if (l->count >= l->capacity) {
        if (l->capacity > INT32_MAX - LIST_STEP) VX_FATAL_ERROR("Out of memory in Dwarf2_Loc_List_Add");
        int32_t grown = l->capacity + LIST_STEP;
        l->entries = static_cast<DW2_LOC_ENTRY *>(
            clear_realloc_n(l->entries, size_t(grown), sizeof(DW2_LOC_ENTRY), size_t(l->capacity)));
        l->capacity = grown;
    }
    // While Dwarf2_Collecting is set, a register variable's entry is taken to hold from the
    // routine's first address instead of after the current instruction.
    if (kind == DW2_LOC_AFTER && ST_Form(s) == FORM_REG && Dwarf2_Collecting) kind = DW2_LOC_FROM_START;
    DW2_LOC_ENTRY &e = l->entries[l->count++];
    e.number = ++Llif_Count;
    e.expr = heap_copy(expr);
    e.open = 1;
    e.kind = kind;
    e.value = value;
    e.partner = partner;
    // The begin label has to be defined now, while the code section stands at the address where
    // the entry starts; the list itself is printed much later.
    if (kind != DW2_LOC_FROM_START) define_in_code(DW2_LLIF_B, e.number);
}

void Dwarf2_Loc_List_Close(ST *s, int32_t row) {
    DW2_LOC_LIST *l = Dwarf2_Find_Loc_List(s);
    if (!l) return;
    for (int32_t k = 0; k < l->count; k++) {
        DW2_LOC_ENTRY &e = l->entries[k];
        // An entry for a register pair ends when either half changes. Entries with value 0, such
        // as fixed addresses, match no valid row and stay open until Dwarf2_Emit_Loc_Lists.
        if (!e.open || (e.value != row && !(e.partner && e.partner == row))) continue;
        define_in_code(DW2_LLIF_E, e.number);
        e.open = 0;
    }
}

void Dwarf2_Put_Loc_Label(const char *prefix, int32_t n) { define_in_code(prefix, n); }

void Dwarf2_Loc_Register(ST *s, int32_t to_list) {
    int32_t row = tn_row(var_tn(s));
    std::string expr;
    if (row) {
        // The row is recorded even when the expression goes to a block, so the tracking knows from
        // the start which variable the register holds.
        Dwarf2_Reg_Vars[row] = s;
        int32_t d = Dwarf2_Reg_Number(row);
        // The first 32 registers have one-byte operations: number 5 gives DW_OP_reg0 + 5, while
        // number 40 needs DW_OP_regx followed by 40.
        if (d < 32) {
            Dwarf2_Sprint_Byte(expr, DW_OP_reg0 + uint32_t(d), "DW_OP_reg0+reg_id");
        } else {
            Dwarf2_Sprint_Byte(expr, DW_OP_regx, "DW_OP_regx");
            Dwarf2_Sprint_ULEB128(expr, uint32_t(d), nullptr);
        }
    }
    deliver(s, expr, row, DW2_LOC_AFTER, to_list);
}

void Dwarf2_Loc_Breg(ST *s, int32_t row, int32_t offset, int32_t to_list) {
    std::string expr;
    Dwarf2_Sprint_Byte(expr, DW_OP_bregx, "DW_OP_bregx");
    Dwarf2_Sprint_ULEB128(expr, uint32_t(valid_row(row) ? Dwarf2_Reg_Number(row) : 0), nullptr);
    Dwarf2_Sprint_SLEB128(expr, offset, nullptr);
    // While collecting, the entry starts at its label itself; otherwise it starts one word later.
    // The base register is not entered in Dwarf2_Reg_Vars, so this call does not make the tracking
    // watch it.
    deliver(s, expr, row, Dwarf2_Collecting ? DW2_LOC_AT_LABEL : DW2_LOC_AFTER, to_list);
}

void Dwarf2_Loc_Addr(ST *s, const char *name, int32_t offset, int32_t to_list) {
    std::string expr;
    Dwarf2_Sprint_Byte(expr, DW_OP_addr, "DW_OP_addr");
    char buf[32];
    expr += "\t.ualong\t";
    expr += name;
    if (offset > 0) {
        snprintf(buf, sizeof buf, "+%d", int(offset));
        expr += buf;
    } else if (offset < 0) {
        // Negating in unsigned arithmetic also works for the smallest offset: -2147483648 becomes
        // 2147483648 and prints after the minus sign without overflow. An offset of 0 prints
        // nothing.
        snprintf(buf, sizeof buf, "-%u", unsigned(0u - uint32_t(offset)));
        expr += buf;
    }
    expr += '\n';
    deliver(s, expr, 0, DW2_LOC_AFTER, to_list);
}

void Dwarf2_Reg_Location(BB *, CGINS *ins) {
    if (!Debug_Reg_Tracking || !Dwarf2_Tracking || !ins || !Dwarf2_Writing() || !Dwarf2_Cur_Routine) return;
    if (Dwarf2_Cur_Routine->ST_moreflags & STMF_NO_DEBUG) return;
    // The call's effect comes before its result is looked at, so that a result register is first
    // emptied and can then be given its new variable.
    if (ins->CGINS_flags & CGF_CALL)
        for (int32_t r = 1; r < DWARF2_REG_ROWS; r++)
            if (Dwarf2_Reg_Vars[r] && caller_saved(r)) clear_row(r);
    int32_t r = ins->CGINS_res_reg;
    if (!valid_row(r)) return;
    TN *tn = ins->CGINS_ins ? ins->CGINS_ins->INS_TN : nullptr;
    if (tn && (tn->TN_flags & TN_DUMMY)) return;
    // TNs numbered below First_Regular_TN are not variables; v stays null and the write only ends
    // the register's old entry.
    ST *v = tn && tn->TN_number >= First_Regular_TN ? tn_variable(tn) : nullptr;
    // Whatever else shares storage with r changes with it.
    for (int32_t o = 1; o < DWARF2_REG_ROWS; o++)
        if (o != r && Dwarf2_Reg_Vars[o] && Dwarf2_Reg_Vars[o] != v && overlaps(r, o)) clear_row(o);
    if (!v) {
        clear_row(r);
        return;
    }
    // The newest write decides where v lives, so its copies in other rows are out of date and
    // their entries end here.
    for (int32_t o = 1; o < DWARF2_REG_ROWS; o++)
        if (o != r && Dwarf2_Reg_Vars[o] == v) clear_row(o);
    if (Dwarf2_Reg_Vars[r] == v) return;
    clear_row(r);
    int32_t d = Dwarf2_Reg_Number(r);
    std::string expr;
    int32_t partner = 0;
    bool eight = v->ST_type && v->ST_type->TY_size == 8;
    // An eight-byte variable takes two registers, odd number first. A write to 3 only notes the
    // variable in the table; the write to 4 then adds one entry made of four bytes in 3 and four
    // bytes in 4, with the row of 3 as its partner.
    if (eight && d < 32 && (d & 1)) {
        Dwarf2_Reg_Vars[r] = v;
        return;
    }
    if (eight && d > 0 && d < 32) {
        Dwarf2_Sprint_Byte(expr, DW_OP_reg0 + uint32_t(d - 1), "DW_OP_reg0+d2_reg-1");
        Dwarf2_Sprint_Byte(expr, DW_OP_piece, "DW_OP_piece");
        Dwarf2_Sprint_ULEB128(expr, 4, nullptr);
        Dwarf2_Sprint_Byte(expr, DW_OP_reg0 + uint32_t(d), "DW_OP_reg0+d2_reg");
        Dwarf2_Sprint_Byte(expr, DW_OP_piece, "DW_OP_piece");
        Dwarf2_Sprint_ULEB128(expr, 4, nullptr);
        partner = gpr_row(d - 1);
    } else if (d < 32) {
        Dwarf2_Sprint_Byte(expr, DW_OP_reg0 + uint32_t(d), "DW_OP_reg0+d2_reg");
    } else {
        Dwarf2_Sprint_Byte(expr, DW_OP_regx, "DW_OP_regx");
        Dwarf2_Sprint_ULEB128(expr, uint32_t(d), nullptr);
    }
    Dwarf2_Loc_List_Add(v, expr, r, DW2_LOC_AFTER, partner);
    Dwarf2_Reg_Vars[r] = v;
    // The partner's row is marked as well, so that a later write to that half is noticed and ends
    // the pair's entry.
    if (partner) Dwarf2_Reg_Vars[partner] = v;
}

// Adds, for a parameter that arrives in a register copy, an entry from the routine's start that
// names that register. The parameter's list must already exist, and parameters with a home on the
// stack or frame are passed over.
void Dwarf2_External_Copies(ST *routine) {
    if (!routine || ST_Class(routine) != CLASS_FUNC) return;
    for (PARAM *p = routine->ST_params; p; p = p->PARAM_next) {
        if (PARAM_Kind(p) != PARAMINFO) continue;
        ST *copy = p->PARAM_internal;
        ST *var = p->PARAM_sym;
        if (!copy || !var || ST_Class(copy) != CLASS_VAR || ST_Form(copy) != FORM_REG) continue;
        if (!starts_with(copy->ST_name, "external%")) continue;
        if (based_on(var, Stack_Sym) || based_on(var, Frame_Sym) || (var->ST_moreflags & STMF_NO_DEBUG)) continue;
        if (!Dwarf2_Find_Loc_List(var)) continue;
        int32_t row = tn_row(var_tn(copy));
        if (!row) continue;
        std::string expr;
        Dwarf2_Sprint_Byte(expr, DW_OP_regx, "DW_OP_regx");
        Dwarf2_Sprint_ULEB128(expr, uint32_t(Dwarf2_Reg_Number(row)), nullptr);
        Dwarf2_Loc_List_Add(var, expr, row, DW2_LOC_FROM_START);
        // With the row recorded, the next change of that register closes the entry; otherwise it
        // would run to the routine's end.
        Dwarf2_Reg_Vars[row] = var;
    }
}

void Dwarf2_Emit_Loc_Lists() {
    // Tracking stops first so that no new entry opens while the table is being emptied.
    Dwarf2_Tracking = 0;
    for (int32_t r = 1; r < DWARF2_REG_ROWS; r++) clear_row(r);
    bool pushed = false;
    for (int32_t i = 1; i <= Dwarf2_Loc_List_Count; i++) {
        DW2_LOC_LIST &l = Dwarf2_Loc_Lists[i];
        for (int32_t k = 0; k < l.count; k++) {
            DW2_LOC_ENTRY &e = l.entries[k];
            if (!e.open) continue;
            // What is still open here has no tracked register, such as a frame or address home.
            // Its end label belongs in the code section, which is entered once, only if needed,
            // and left before the lists are written.
            if (!pushed) Dwarf2_Push_Section(Text_Section_Name ? Text_Section_Name : ".text");
            pushed = true;
            Dwarf2_Define_Label(DW2_LLIF_E, e.number);
            e.open = 0;
        }
    }
    if (pushed) Dwarf2_Pop_Section();
    if (Dwarf2_Loc_List_Count > 0) {
        Dwarf2_Push_Section(DWARF2_LOC_SECTION);
        for (int32_t i = 1; i <= Dwarf2_Loc_List_Count; i++) write_list(Dwarf2_Loc_Lists[i]);
        Dwarf2_Pop_Section();
    }
    free_lists();
}
