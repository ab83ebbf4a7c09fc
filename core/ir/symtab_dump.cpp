// The symbol and type dumps of the tracing facility: one line per symbol, typedef and type,
// with the parameter and member lines beneath. A constant's name is its value bytes and is
// never printed as text; a label's name is its number cell.
#include <cstring>

#include "core/ir/ir_unit.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/diag/trace.h"
#include "core/unit/tree_node.h"
#include "core/ir/type_codes.h"

namespace {

// Prints symbols, parameters, types and members as text lines for tracing. Dump_Symtab and
// Dump_Types walk the index ranges and hand each row to Print_ST_Line or Print_TY_Line, which
// print parameter lists through Print_PARAM; struct members go through print_member. Output goes
// to the trace file when one is set and to standard output otherwise, but the typedef lines, the
// unqTY mark and the closing summary always go to standard output. The two switch helpers flush
// the stream being left, which keeps the order of the text when both lead to the same place.
FILE *out() { return Trace_File ? Trace_File : stdout; }

// Switches between the trace stream and standard output without mixing their buffers.
FILE *to_stdout() {
    fflush(out());
    return stdout;
}
FILE *to_trace() {
    fflush(stdout);
    return out();
}

unsigned long addr(const void *p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

// Entries and debug formals print an empty name for a symbol without one.
const char *entry_text(const ST *s) { return s && s->ST_name ? ST_Name_Text(s, "") : ""; }

// Number 0 stands for no type here, whereas the TYREC field of Print_ST_Line shows -2 for it.
int32_t ty_num(const TY *t) { return t ? TY_Number(t) : 0; }

const char *i_flag(const TY *t) { return t && (t->TY_qual & TQ_I) ? "I" : ""; }

// A label without a number cell counts as number 0.
int32_t label_number(const ST *s) { return s->ST_name ? *reinterpret_cast<const int32_t *>(s->ST_name) : 0; }

// Decides by address: a record that is a row of the global table is global, and while that table
// is unset no type is.
bool is_global(const TY *t) { return Global_TY && t >= Global_TY && t < Global_TY + N_Global_Types; }

void print_tree(FILE *f, const ND *n) {
    if (!n) {
        fputs("<NULL TREE>", f);
        return;
    }
    fputc('<', f);
    fPrint_Leaf(f, n);
    fputc('>', f);
}

// The kind has three bits, so 0 and 5 to 7 can also arrive and take the default.
const char *param_kind_name(int32_t k) {
    switch (k) {
    case PARAMINFO: return "PARAMINFO";
    case TMPLINFO: return "TMPLINFO";
    case TMPLPARAM: return "TMPLPARAM";
    case PARENT: return "PARENT";
    default: return "PARAM";
    }
}

// The letter string of the member's kind drives the line, one column per letter in string order: a
// BITFIELD, "noql", prints name, offset, types and bit layout. The kind has four bits, so 10 to 15
// have no row in the tables; they print as UNKNOWN with no columns.
void print_member(FILE *f, FLD *m) {
    int32_t k = FLD_Kind(m);
    uint32_t w = m->FLD_kind;
    static const char *const access[4] = {"Pb", "Pt", "Pv", "Na"};
    fprintf(f, "\t%lx %-8s %c%c%c%c%c %s ", addr(m), k < 10 ? FLD_Kind_Names[k] : "UNKNOWN", w & 0x40000000 ? 'V' : ' ',
            w & 0x8000 ? 'S' : ' ', w & 0x10000000 ? 'G' : ' ', w & 0x20000000 ? 'I' : ' ', w & 0x80000000 ? 'D' : ' ',
            access[(w >> 22) & 3]);
    // Letters also decide how the unions are read. 'm' and 'q' share one slot and 'n' and 'p'
    // another, and no string in FLD_LETTERS holds both letters of a pair, so a new string must
    // keep them apart.
    for (const char *l = k < 10 ? FLD_LETTERS[k] : ""; *l; l++) {
        switch (*l) {
        case 'l':
            // An FLD_kind of 0x00050301 has kind 1, width 3 and bit position 5 with bit 7 clear,
            // and prints "5:u3:0".
            fprintf(f, "%1d:%c%1d:%1d ", int(FLD_Bitpos(m)), w & 0x80 ? 's' : 'u', int(FLD_Width(m)), int((w >> 24) & 0xF));
            break;
        case 'm':
            if (m->FLD_member) fprintf(f, "%s:TY%1d ", ST_Name_Text(m->FLD_member, "<NULL>"), int(ty_num(m->FLD_member->ST_type)));
            else fputs("no-fld-member ", f);
            break;
        case 'n': fprintf(f, "%10s ", m->FLD_name ? m->FLD_name : "<noname>"); break;
        case 'o': fprintf(f, "%6d ", int(m->FLD_ofst)); break;
        case 'p': fprintf(f, "*%-6d ", int(m->FLD_ptrofst)); break;
        case 'q': fprintf(f, "TY%1d/%1d ", int(ty_num(m->FLD_type)), int(ty_num(m->FLD_usertype))); break;
        default: break;
        }
    }
    fputc('\n', f);
}

}  // namespace

void Print_PARAM(PARAM *p) {
    FILE *f = out();
    uint32_t fl = p->PARAM_flags;
    int32_t k = PARAM_Kind(p);
    fprintf(f, "\t%lx %s %s:", addr(p), param_kind_name(k), p->PARAM_name ? p->PARAM_name : "<noname>");
    if (p->PARAM_type) fprintf(f, " TY%1d", int(TY_Number(p->PARAM_type)));
    // The digits in brackets are the numbers of the set bits from 3 to 7, and "c" stands for bit
    // 12: flags 0x29 print as F0x29(35), since bit 0 belongs to the kind.
    fprintf(f, " F0x%x(%s%s%s%s%s%s)", unsigned(fl), fl & 0x8 ? "3" : "", fl & 0x10 ? "4" : "", fl & 0x20 ? "5" : "",
            fl & 0x40 ? "6" : "", fl & 0x80 ? "7" : "", fl & 0x1000 ? "c" : "");
    switch (k) {
    case PARAMINFO:
        fprintf(f, " E:%s I:%s", ST_Name_Text(p->PARAM_sym, "<NULL>"), ST_Name_Text(p->PARAM_internal, "<NULL>"));
        break;
    case TMPLPARAM: {
        if (p->PARAM_word) fputs(" is_typeparam ", f);
        const ST *v = p->PARAM_sym;
        TCON c;
        // The value bytes are decoded only when the symbol is a constant of exactly the size of a
        // TCON and has bytes. The comma expression makes the copy before c.type is tested, and
        // memcpy avoids relying on the alignment of ST_name. Whatever fails a test is printed by
        // name, which for a constant is "<const>".
        if (v && ST_Class(v) == CLASS_CONST && v->STC_csz == int32_t(sizeof(TCON)) && v->ST_name &&
            (memcpy(&c, v->ST_name, sizeof c), c.type >= BETYPE_I1 && c.type <= BETYPE_R16))
            fprintf(f, "CV:%s ", Targ_Print(nullptr, c));
        else
            fprintf(f, "CV:%s ", ST_Name_Text(v, "<NULL>"));
        break;
    }
    case PARENT: break;
    // TMPLINFO and the kinds without a name of their own come here, where the shared word is read
    // as a line number and not as a symbol.
    default:
        fprintf(f, " T: 0x%lx'%s' ", addr(p->PARAM_sym), ST_Name_Text(p->PARAM_sym, "<NULL>"));
        fprintf(f, " %1d..%1d ", int(p->PARAM_word), int(p->PARAM_end_line));
        break;
    }
    fputc('\n', f);
}

void Print_ST_Line(ST *s) {
    FILE *f = out();
    int32_t cls = ST_Class(s);
    // A label shows "<NULL>" here and not the "<label>" of ST_Name_Text; its number follows at the
    // end of the line.
    const char *name = cls == CLASS_CONST ? "<const>" : cls == CLASS_LABEL ? "<NULL>" : s->ST_name ? s->ST_name : "<NULL>";
    bool user = s->ST_username && cls != CLASS_CONST && cls != CLASS_LABEL;
    fprintf(f, " 0x%lx %s SCP%1d.%1d  \"%s%s%s\",%s,%s,%sTYREC_%1d F0x%x-%x-%x", addr(s), ST_Form_Name(s->ST_flags),
            int(s->ST_scope), int(s->ST_linenum), name, user ? "/" : "", user ? s->ST_username : "",
            Storage_Class_Name(s->ST_flags), ST_Class_Name(cls), i_flag(s->ST_type), int(s->ST_type ? TY_Number(s->ST_type) : -2),
            unsigned(s->ST_flags), unsigned(s->ST_moreflags), unsigned(s->ST_evenmoreflags));
    switch (cls) {
    case CLASS_VAR:
        // The form is tested first because ST_ofst holds a TN number for a register formal and an
        // offset only for the others.
        if (ST_Form(s) == FORM_REG) fprintf(f, ": <Reg_Formal in TN%1d> ", int(s->ST_ofst));
        else if (ST_Form(s) == FORM_CFORM) fprintf(f, "<CF: %lx/%s> ", addr(s->ST_cform), ST_Name_Text(s->ST_cform, "NIL"));
        else
            fprintf(f, ": %s<%s,%1d>%d ", s->ST_moreflags & (1u << 23) ? "near" : "", ST_Name_Text(s->ST_base, "NIL"),
                    int(s->ST_ofst), int(s->ST_type ? s->ST_type->TY_size : 0));
        break;
    case CLASS_FUNC:
        if (s->ST_func_type) fprintf(f, " FTY%1d ", int(TY_Number(s->ST_func_type)));
        if (s->ST_params) {
            // This newline ends the symbol's own line. Each Print_PARAM call ends its line itself,
            // so the function returns without reaching the common newline below.
            fputc('\n', f);
            for (PARAM *p = s->ST_params; p; p = p->PARAM_next) Print_PARAM(p);
            return;
        }
        break;
    case CLASS_CONST:
        fprintf(f, " csz=%1d", int(s->STC_csz));
        fprintf(f, ": <%s,%1d> ", ST_Name_Text(s->ST_base, "NIL"), int(s->ST_ofst));
        break;
    case CLASS_LABEL:
        fprintf(f, "%10d: %s ", int(label_number(s)), s->STL_uname ? s->STL_uname : "");
        break;
    default: break;
    }
    fputc('\n', f);
}

void Dump_Symtab(int32_t n) {
    const char *pu = Primary_Entry_Sym && Primary_Entry_Sym->ST_name ? Primary_Entry_Sym->ST_name : nullptr;
    fprintf(out(), "------- DUMP ST %d (%s) ---------\n", int(n), pu ? pu : "");
    // With 3 global and 2 local symbols, i runs -3, -2, -1, 1, 2: the globals from their first row
    // to their last, then the locals. Index 0 names no symbol and is skipped.
    for (int32_t i = -N_Global_Syms; i <= N_Local_Syms; i++) {
        if (i == 0) continue;
        fprintf(out(), "%4d", int(i));
        Print_ST_Line(ST_From_Index(i));
    }
    FILE *f = to_stdout();
    for (TPDEF *d = Typedef_List; d; d = d->TPDEF_next)
        fprintf(f, "  TPDEF %c%c %s SCP%1d ==> TY%1d\n", d->TPDEF_flags & 2 ? 'N' : ' ', d->TPDEF_flags & 4 ? 'T' : ' ',
                d->TPDEF_name ? d->TPDEF_name : "<noname>", int(d->TPDEF_scope), int(ty_num(d->TPDEF_type)));
    f = to_trace();
    fprintf(f, "------- DUMP LABELS (%s) ---------\n", pu ? pu : "");
    // Labels share the local table and start right after the symbols: with 2 symbols and 3 labels
    // they are rows 3 to 5.
    for (int32_t i = N_Local_Syms + 1; i <= N_Local_Syms + N_Local_Labels; i++) {
        fprintf(f, "%4d", int(i));
        Print_ST_Line(ST_From_Index(i));
    }
    Dump_Symtab_Tail();
}

// Can run outside a unit: without a named primary entry the spill space and scope print as 0, and
// the entries and debug formals are left out.
void Dump_Symtab_Tail() {
    const char *pu = Primary_Entry_Sym && Primary_Entry_Sym->ST_name ? Primary_Entry_Sym->ST_name : nullptr;
    FILE *f = to_stdout();
    fprintf(f, "Cur_Pu = %s. SIZE: Data=%1d Rdata=%1d Stack=%1d Frame=%1d Res_sp=%1d Cur_Pu_Scope=%d\n", pu ? pu : "(null)",
            int(Data_Size), int(Rdata_Size), int(Stack_Size), int(Frame_Size), pu ? int(Reserved_Spill_Space) : 0,
            pu ? int(Cur_Pu_Scope) : 0);
    if (pu) {
        // The list pointer is tested along with the count, so a count without a list prints
        // nothing.
        for (int32_t i = 0; i < Num_Entries && Entry_List; i++)
            fprintf(f, "  Entry point: %s\n", entry_text(Entry_List[i]));
        for (int32_t i = 0; i < Num_Debug_Formals && Debug_Formals; i++)
            fprintf(f, "  Debug Formal: %s\n", entry_text(Debug_Formals[i]));
    }
    fflush(f);
}

void Print_TY_Line(TY *t) {
    FILE *f = out();
    uint16_t fl = t->TY_flags;
    char aq[16] = "";
    // TYF_AQ covers bits 5 and 6, so the shift gives 1 to 3; flags 0x40 print AQ2.
    if (fl & TYF_AQ) snprintf(aq, sizeof aq, "AQ%d", int((fl & TYF_AQ) >> 5));
    fprintf(f, "0x%6lx %s%3d: %c %s%s%s%s%s%s%s%s sz=%-4d:%1d SCP%1d.%1d %s %s", addr(t), i_flag(t), int(TY_Number(t)),
            is_global(t) ? 'G' : 'L', fl & TYF_NEEDED ? "D" : "", t->TY_qual & TQ_VOLATILE ? "V" : "",
            t->TY_qual & TQ_CONST ? "C" : "", fl & TYF_S ? "S" : "", fl & TYF_X ? "X" : "", fl & TYF_STAR ? "*" : "",
            t->TY_u ? "U" : "", aq, int(t->TY_size), int(t->TY_align), int(t->TY_scope), int(t->TY_linenum), "",
            Type_Code_Name(t->TY_fetype));
    if (t->TY_unq) {
        f = to_stdout();
        fprintf(f, " unqTY%1d", int(TY_Number(t->TY_unq)));
        // Brings f back to the trace stream; without this the name and the kind details below
        // would follow the mark to standard output.
        f = to_trace();
    }
    fprintf(f, " \"%s/%s\"", t->TY_name ? t->TY_name : "<noname>", t->TY_username ? t->TY_username : "<nousername>");
    switch (t->TY_kind) {
    case KIND_SCALAR:
        fprintf(f, " SCALAR %-10s \n", Type_Code_Name(t->TY_btype));
        if ((fl & TYF_ENUM) && t->TY_info)
            for (ENUM_CONST *e = TY_enum_consts(t); e; e = e->ENUM_next)
                fprintf(f, "\t ENUM %4d %s\n", int(e->ENUM_val), e->ENUM_name ? e->ENUM_name : "<noname>");
        break;
    case KIND_ARRAY: {
        if (!t->TY_info) {
            fputs(" ARRAY\n", f);
            break;
        }
        TY *e = TY_AR_etype(t);
        fprintf(f, " ARRAY %sTY%1d[", i_flag(e), int(ty_num(e)));
        // The first three words of TY_info hold the element type, the dimension count and the zero
        // offset, and each dimension adds three more. The parts of dimension 1 are therefore words
        // 6 to 8, printed as lower:upper:stride.
        for (intptr_t d = 0; d < TY_AR_ndims(t); d++) {
            if (d) fputc(',', f);
            for (int32_t part = 0; part < 3; part++) {
                if (part) fputc(':', f);
                print_tree(f, TY_AR_bound(t, int32_t(d), part));
            }
        }
        fputs("] z = ", f);
        print_tree(f, TY_AR_zofst(t));
        fputc('\n', f);
        break;
    }
    case KIND_STRUCT:
        if (!t->TY_info) {
            fputc('\n', f);
            break;
        }
        // Words 1 and 2 of TY_info mean class and type for pointers to members, but template and
        // arguments for codes 48 to 51. The type code must be tested before either pair is read;
        // the two ranges do not overlap.
        if (t->TY_fetype == FETYPE_PTRMEM || t->TY_fetype == FETYPE_PTRMEMFUNC)
            fprintf(f, " TY%1d::TY%1d*", int(ty_num(TY_pmem_class(t))), int(ty_num(TY_pmem_type(t))));
        if (t->TY_fetype >= FETYPE_TMPL_INSTANCE && t->TY_fetype <= FETYPE_UNION_TMPL)
            fprintf(f, " TMPL_TY%1d", int(ty_num(TY_tmpl_type(t))));
        fputc('\n', f);
        // The same range is tested again because the argument lines may start only after the
        // type's own line has ended.
        if (t->TY_fetype >= FETYPE_TMPL_INSTANCE && t->TY_fetype <= FETYPE_UNION_TMPL)
            for (PARAM *p = TY_tmpl_args(t); p; p = p->PARAM_next) Print_PARAM(p);
        for (FLD *m = TY_first_fld(t); m; m = m->FLD_next) print_member(f, m);
        break;
    case KIND_POINTER:
        // For a pointer TY_info is itself the pointed-to type, so it is not indexed; if it is
        // null, i_flag and ty_num give an empty text and 0.
        fprintf(f, " %c-> %sTY%1d\n", t->TY_qual & TQ_CONST ? 'C' : ' ', i_flag(TY_pointed(t)), int(ty_num(TY_pointed(t))));
        break;
    case KIND_FUNCTION:
        if (!t->TY_info) {
            fputc('\n', f);
            break;
        }
        fprintf(f, " () %sTY%1d\n", i_flag(TY_ret_type(t)), int(ty_num(TY_ret_type(t))));
        for (PARAM *p = TY_func_params(t); p; p = p->PARAM_next) Print_PARAM(p);
        break;
    case KIND_TMPL_PARAM:
        fprintf(f, " TMPL_PARAM - %s\n", t->TY_name ? t->TY_name : "<noname>");
        break;
    default: fputc('\n', f); break;
    }
}

void Dump_Types(int32_t n) {
    const char *pu = Primary_Entry_Sym && Primary_Entry_Sym->ST_name ? Primary_Entry_Sym->ST_name : nullptr;
    fprintf(out(), "------- DUMP TYPES %d (%s) ---------\n", int(n), pu ? pu : "");
    // Both loops run from the last row of their table to the first, the reverse of the order in
    // Dump_Symtab: with 3 global types, indexes -1, -2, -3 print rows 2, 1, 0.
    for (int32_t i = -1; i >= -N_Global_Types; i--) Print_TY_Line(TY_From_Index(i));
    for (int32_t i = N_Local_Types; i >= 1; i--) Print_TY_Line(TY_From_Index(i));
    fflush(out());
}
