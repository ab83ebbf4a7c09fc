// The dump of alias analysis ("-tr8") and the trace texts of its records. Records are named by a
// per-unit id in hex, given in the order they are first printed, so a record that several TNs
// share shows the same id and the dump reads the same from run to run.
#include <cstdint>
#include <unordered_map>

#include "core/diag/trace.h"
#include "core/ir/symtab.h"
#include "core/md/opcodes.h"
#include "core/support/bitvec.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/alias/alias_state.h"

namespace {

// XTN and AR records draw their ids from this one map, so the sequence is shared: if the first TN
// printed has an XTN with an AR, the XTN shows @1 and the AR @2.
std::unordered_map<const void *, uint32_t> ids;

uint32_t id_of(const void *p) {
    auto it = ids.find(p);
    if (it != ids.end()) return it->second;
    // The number is taken before the insertion below enlarges the map, so ids start at 1 and 0 is
    // never handed out.
    uint32_t n = uint32_t(ids.size()) + 1;
    ids[p] = n;
    return n;
}

// Leaves the line open; the caller supplies the line break, which is why the later labels in
// Alias_Dump begin with one.
void vec_line(FILE *f, const char *label, const BV *v) {
    fputs(label, f);
    Alias_Print_Members(f, v, "TN");
}

}  // namespace

// Restarts numbering at 1. Without it, a record placed at an address that an earlier record had
// used would be shown under the earlier id.
void Alias_Dump_Reset_Ids() { ids.clear(); }

// Members 3 and 7 with the word "TN" come out as [TN3:TN7:]. A missing vector prints NULL_bv_ptr,
// which keeps it distinct from an empty one, printed as [].
void Alias_Print_Members(FILE *f, const BV *v, const char *word) {
    if (!v) {
        fputs("NULL_bv_ptr", f);
        return;
    }
    fputc('[', f);
    BV copy = *v;
    // Each search resumes one past the last hit, since searching from i again would find the same
    // bit; a negative result ends the list.
    for (int32_t i = BV_Find_Next(&copy, 0); i >= 0; i = BV_Find_Next(&copy, i + 1)) fprintf(f, "%s%d:", word, int(i));
    fputc(']', f);
}

void Alias_Print_TN(FILE *f, const char *pre, const TN *tn, const char *post) {
    if (!tn) {
        fprintf(f, "%sTN=NULL%s", pre, post);
        return;
    }
    fprintf(f, "%sTN%d=[", pre, int(tn->TN_number));
    // Each bit is paired with its text here, so the order of the rows, not the bit values, sets
    // the order of the output.
    static const struct {
        uint32_t bit;
        const char *name;
    } names[] = {{TN_LIT, "literal:"}, {TN_HAS_VALUE, "lit_value:"}, {TN_DUMMY, "dummy:"}, {TN_LOAD, "load:"},
                 {TN_STORE, "store:"}, {TN_VOLATILE, "volatile:"}, {TN_INVARIANT, "invariant:"},
                 {TN_FIXED_LOC, "fixed_loc:"}, {TN_ARG, "arg:"}, {TN_CALL, "call:"}, {TN_RADICAL, "radical:"},
                 {TN_PARM, "parm_reg:"}, {TN_HAS_XTN, "has_xtn:"}, {TN_FLOAT, "float:"},
                 {TN_ALIAS_MARK, "kap_temp:"}, {TN_DESTROYED, "destroyed:"}};
    for (auto &n : names)
        if (tn->TN_flags & n.bit) fputs(n.name, f);
    fprintf(f, "sz=%d:", int(tn->TN_size));
    if (tn->TN_def) fprintf(f, "INS=%s:", Op_Name(tn->TN_def->INS_opcode));
    // TN_xtn is read only for a TN that is not a literal and carries TN_HAS_XTN; anything else
    // prints XTN=0. Alias_Dump applies the same two tests before it follows the pointer.
    const XTN *x = (!TN_Is_Literal(tn) && (tn->TN_flags & TN_HAS_XTN)) ? tn->TN_xtn : nullptr;
    if (x) {
        fprintf(f, "XTN=[@%x]", unsigned(id_of(x)));
        if (x->XTN_ar)
            fprintf(f, ":AR%d:XAR%d", int(x->XTN_ar->AR_num), x->XTN_ar->AR_xar ? int(x->XTN_ar->AR_xar->XAR_num) : 0);
    } else {
        fputs("XTN=0", f);
    }
    fprintf(f, "]%s", post);
}

// With a newline as post, this gives two lines: post is written once after the bracketed part and
// again after the vectors, and pre is repeated to indent the second line.
void Print_XTN(FILE *f, const char *pre, const XTN *x, const char *post) {
    if (!x) {
        fprintf(f, "%sXTN=NULL%s", pre, post);
        return;
    }
    fprintf(f, "%sXTN=[", pre);
    // The index of a name is its bit number in XTN_flags, so the order here must follow the flag
    // bits and the loop bound must equal the number of names. Flags of 5 print "wrtn_out:arg:".
    static const char *const flag_names[] = {"wrtn_out:", "ld_st:", "arg:", "call:", "vdne:",
                                             "tdne:",     "ptrref:", "vol:", "const:"};
    for (int32_t i = 0; i < 9; i++)
        if (x->XTN_flags & (1u << i)) fputs(flag_names[i], f);
    if (x->XTN_match) fprintf(f, "match=TN%d:", int(x->XTN_match->TN_number));
    else fputs("match=0:", f);
    if (x->XTN_ar) fprintf(f, "AR%d:", int(x->XTN_ar->AR_num));
    else fputs("AR=NULL:", f);
    if (!x->XTN_alias) fputs("ALIASvec=0:", f);
    fprintf(f, "@%x]%s", unsigned(id_of(x)), post);
    if (x->XTN_flags & XTN_CALL || x->XTN_ref) {
        // The pointers are compared, not the contents: one shared vector prints once as REF/MOD,
        // while two separate vectors with equal members still print as REF and MOD.
        if (x->XTN_ref == x->XTN_alias) {
            fprintf(f, "%sREF/MODvec=", pre);
            Alias_Print_Members(f, x->XTN_alias, "TN");
        } else {
            fprintf(f, "%sREFvec=", pre);
            Alias_Print_Members(f, x->XTN_ref, "TN");
            fprintf(f, "%sMODvec=", pre);
            Alias_Print_Members(f, x->XTN_alias, "TN");
        }
    } else {
        fprintf(f, "%sALIASvec=", pre);
        Alias_Print_Members(f, x->XTN_alias, "TN");
    }
    fputs(post, f);
}

void Print_AR(FILE *f, const char *pre, const AR *ar, const char *post) {
    if (!ar) {
        fprintf(f, "%sAR=NULL%s", pre, post);
        return;
    }
    fprintf(f, "%sAR%d=[", pre, int(ar->AR_num));
    if (ar->AR_flags & AR_HAS_VAR_SUB) fputs("has_var_sub:", f);
    if (ar->AR_flags & AR_VEC_DONE) fputs("vec_done:", f);
    if (ar->AR_flags & AR_FN_ARG) fputs("fn_arg:", f);
    if (ar->AR_flags & AR_TO_BYTE) fputs("to_byte:", f);
    // The bits under AR_B_SZ are used unshifted as a byte count. Zero means that no byte range is
    // known, so the offset is left out too.
    if (ar->AR_flags & AR_B_SZ) fprintf(f, "b_sz=%d:b_ofst=%d:", int(ar->AR_flags & AR_B_SZ), int(ar->AR_b_ofst));
    if (ar->AR_xar) fprintf(f, "XAR%d:", int(ar->AR_xar->XAR_num));
    else fputs("XAR=0:", f);
    if (ar->AR_thrd) fprintf(f, "thrd=AR%d:", int(ar->AR_thrd->AR_num));
    else fputs("thrd=0:", f);
    if (ar->AR_spat_bits) {
        fputs("spat_bits=", f);
        // Position 0 is printed first, so bits 0 and 2 set give 1010000000000000.
        for (int32_t i = 0; i < 16; i++) fputc((ar->AR_spat_bits >> i) & 1 ? '1' : '0', f);
        fprintf(f, ":spat_cnt=%d", int(ar->AR_spat_cnt));
    }
    fprintf(f, "@%x]%s", unsigned(id_of(ar)), post);
}

// Like Print_XTN, writes post twice, so the overlap vector and the chain of ARs get a line of
// their own.
void Print_XAR(FILE *f, const char *pre, const XAR *x, const char *post) {
    if (!x) {
        fprintf(f, "%sXAR=NULL%s", pre, post);
        return;
    }
    fprintf(f, "%sXAR%d=[", pre, int(x->XAR_num));
    // Indexed by bit number in XAR_flags, as in Print_XTN.
    static const char *const flag_names[] = {"noncntig:", "has_cnst:", "adr_tkn:", "xtrn:",
                                             "voltl:",    "argtmp:",   "ref_fml:", "hidn_fml:"};
    for (int32_t i = 0; i < 8; i++)
        if (x->XAR_flags & (1u << i)) fputs(flag_names[i], f);
    fprintf(f, "ndims=%d:", int(x->XAR_ndims));
    const ST *s = x->XAR_st;
    // Only a variable is shown by name; another symbol shows its class number, and a missing
    // symbol shows 0.
    if (s && ST_Class(s) == CLASS_VAR)
        fprintf(f, "ST=[%s%s]", ST_Name_Text(s, ""), (s->ST_flags & 0x80) ? ":adr_tkn" : "");
    else
        fprintf(f, "ST=[CLASS=%d]", s ? int(ST_Class(s)) : 0);
    fprintf(f, "TY=[%d]:", x->XAR_type ? int(TY_Number(x->XAR_type)) : 0);
    fprintf(f, "map=[%d,%d]:", int(x->XAR_map_start), int(x->XAR_map_len));
    fprintf(f, "sig=%d", int(x->XAR_sig));
    fprintf(f, "]%s", post);
    fprintf(f, "%*s>>XAR_vec=", 6, "");
    Alias_Print_Members(f, x->XAR_vector, "XAR");
    fputs(" ARs=", f);
    for (const AR *a = x->XAR_ar; a; a = a->AR_thrd) fprintf(f, "AR%d:", int(a->AR_num));
    fputs(post, f);
}

// Walks TN to XTN to AR to XAR, so a record that several TNs share is printed again under each of
// them and is recognised by its id or number.
void Alias_Dump() {
    ALIAS_UNIT &u = Alias_Unit;
    FILE *f = Trace_File;
    fprintf(f, "\n-tr%d dump, TN's, XTN's, and alias vectors after Alias Analysis\n", 8);
    fprintf(f, "Current PU=%s\n", u.pu_name);
    fprintf(f, "control_alias  = %d\n", int(control_alias));
    fprintf(f, "control_callmod= %d\n", int(control_callmod));
    fprintf(f, "control_defvol = %d\n", int(control_defvol));
    fprintf(f, "alias_processing_order= %d\n", int(alias_processing_order));
    vec_line(f, "all_any_loads_vec= ", u.all_any_loads_vec);
    vec_line(f, "\nall_adr_loads_vec= ", u.all_adr_loads_vec);
    vec_line(f, "\nall_ptr_loads_vec= ", u.all_ptr_loads_vec);
    vec_line(f, "\nall_ext_loads_vec= ", u.all_ext_loads_vec);
    vec_line(f, "\nall_fml_loads_vec= ", u.all_fml_loads_vec);
    vec_line(f, "\nall_vol_loads_vec= ", u.all_vol_loads_vec);
    vec_line(f, "\nall_rad_args_vec = ", u.all_rad_args_vec);
    vec_line(f, "\nall_arg_temps_vec= ", u.all_arg_temps_vec);
    vec_line(f, "\ncomplete_vec     = ", u.complete_vec);
    vec_line(f, "\nbase_call_vec    = ", u.base_call_vec);
    vec_line(f, "\nbase_ptr_vec     = ", u.base_ptr_vec);
    vec_line(f, "\nbase_adr_vec     = ", u.base_adr_vec);
    // Ends the line that the last vec_line left open.
    fputc('\n', f);
    for (int32_t i = 2; i < Current_TN; i++) {
        TN *tn = TN_Table[i];
        if (!tn || TN_Is_Literal(tn)) continue;
        Alias_Print_TN(f, "", tn, "\n");
        if ((tn->TN_flags & TN_HAS_XTN) && tn->TN_xtn) {
            Print_XTN(f, "  ", tn->TN_xtn, "\n");
            if (tn->TN_xtn->XTN_ar) {
                Print_AR(f, "    ", tn->TN_xtn->XTN_ar, "\n");
                Print_XAR(f, "    ", tn->TN_xtn->XTN_ar->AR_xar, "\n");
            }
        }
    }
    // Pushes the dump out of the stream's buffer, so that it survives if the process later ends
    // abnormally.
    fflush(f);
}
