// Reading symbols: the global symbol record, the base and offset selectors of the flags word
// (shared with the unit's symbols), and parameter lists. Every string and record goes to the
// reader's current arena.
#include <cstring>

#include "core/ir/ir_fields.h"
#include "core/ir/ir_index.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_reader.h"
#include "core/support/memory.h"
#include "core/ir/symtab.h"

namespace {

// Fills global symbol rows and parameter lists from the IR file, word by word in the file's order.
// Read_Global_ST takes the six head words through Read_ST_Head, then hands the returned flags word
// to Read_ST_Base, because the selector bits are stripped from the row's own flags. What follows
// depends on the symbol's class: names and parameters for variables and functions, a value for
// constants, which are also chained into Literal_Hash. Parameter records and strings go to
// IR_Arena, so the caller decides how long they live.
template <typename T>
T *new_record() {
    return static_cast<T *>(mem_alloc(sizeof(T), IR_Arena));
}

}  // namespace

// ST_flags must be set first, since class and form are read from the row. The base word, if
// present, precedes the offset word: flags 0x02900000 give base selector 9 and offset selector 2,
// so two words are read here.
void Read_ST_Base(uint32_t flags, ST *s) {
    switch ((flags >> 20) & 0xF) {
    case 0: break;
    case 1: s->ST_base = s; break;
    case 2:
        // Functions and labels keep whatever base the row already has.
        if (ST_Class(s) != CLASS_FUNC && ST_Class(s) != CLASS_LABEL) s->ST_base = nullptr;
        break;
    case 3: s->ST_base = Data_Sym; break;
    case 4: s->ST_base = Rdata_Sym; break;
    case 5: s->ST_base = Stack_Sym; break;
    case 6: s->ST_base = Frame_Sym; break;
    case 7: s->ST_base = Formal_Sym; break;
    case 8: s->ST_base = &Bour_Sym; break;
    case 9: s->ST_base = Get_IR_ST("ST_base", 0); break;
    default: IR_FAIL("unknown base selector %1d", int((flags >> 20) & 0xF));
    }
    // The constant form is the one symbol a CFORM symbol's offset selector names; an offset
    // for such a symbol, or a constant form for any other, is a file that contradicts itself.
    int32_t ofst = int32_t((flags >> 24) & 3);
    bool cform = ST_Form(s) == FORM_CFORM;
    if (cform && (ofst == 1 || ofst == 2)) IR_FAIL("ST_ofst: a symbol of form CFORM takes its constant form, not an offset");
    if (!cform && ofst == 3) IR_FAIL("ST_cform: a symbol of form %s has no constant form", ST_Form_Name(s->ST_flags));
    switch (ofst) {
    case 0: break;
    case 1: s->ST_ofst = ST_OFST_UNASSIGNED; break;
    case 2: s->ST_ofst = Get_IR_Word("ST_ofst"); break;
    case 3: s->ST_cform = Get_IR_ST("ST_cform", 0); break;
    }
}

uint32_t Read_ST_Head(ST *s, const char *flags_field) {
    uint32_t flags = uint32_t(Get_IR_Word(flags_field));
    // Bits 20 to 27 are dropped from the row; callers that need the selectors must use the
    // returned word.
    s->ST_flags = flags & ~0x0FF00000u;
    s->ST_scope = uint16_t(Get_IR_Word("ST_scope"));
    s->ST_id_num = Get_IR_Word("ST_id_num");
    s->ST_qxvflags = uint32_t(Get_IR_Word("ST_qxvflags"));
    s->ST_moreflags = uint32_t(Get_IR_Word("ST_moreflags"));
    s->ST_evenmoreflags = uint32_t(Get_IR_Word("ST_evenmoreflags"));
    return flags;
}

void Read_Global_ST(ST *s) {
    uint32_t flags = Read_ST_Head(s, "ST_flags---");
    s->ST_type = Get_IR_TY("ST_type");
    Read_ST_Base(flags, s);
    int32_t cls = ST_Class(s);
    if (cls == CLASS_VAR || cls == CLASS_FUNC) {
        s->ST_name = Get_IR_String("ST_name");
        s->ST_username = Get_IR_String("ST_username");
        if (IR_Flags & 0x80) s->ST_linenum = Get_IR_Word("ST_linenum");
        if (cls == CLASS_FUNC) {
            s->ST_params = Read_Params(0);
            s->ST_func_type = Get_IR_TY("ST_func_type");
        }
    } else if (cls == CLASS_CONST) {
        int32_t bucket = Get_IR_Word("const tab index");
        // The file names the bucket itself, so the range test is what keeps the write to
        // Literal_Hash in bounds.
        if (bucket < 0 || bucket >= LIT_HASH_SIZE) IR_FAIL("const tab index %1d outside 0 to 1013", int(bucket));
        int32_t size = Get_IR_Byte("STC_csz");
        // Sizes up to 254 fit the single byte; 255 announces a full word. A size of 300 is stored
        // as 0xFF and then the word 300.
        if (size == 0xFF) {
            size = Get_IR_Word("STC_csz");
            if (size < 0) IR_FAIL("negative STC_csz %1d", int(size));
        }
        s->STC_csz = size;
        s->ST_name = reinterpret_cast<char *>(Get_IR_Bytes("ST_name", size));
        // Pushed at the head of the chain, so constants read later are found first.
        s->ST_lit_next = Literal_Hash[bucket];
        Literal_Hash[bucket] = s;
    }
}

PARAM *Read_Params(int32_t local) {
    int32_t n = Get_IR_Word("ST_n_params");
    IR_Check_Count(n, "ST_n_params", 4);
    PARAM *first = nullptr, *last = nullptr;
    for (int32_t i = 0; i < n; i++) {
        PARAM *p = new_record<PARAM>();
        p->PARAM_name = Get_IR_String("PARAM_name");
        p->PARAM_flags = uint32_t(Get_IR_Word("PARAM_flags"));
        p->PARAM_type = Get_IR_TY("type");
        switch (PARAM_Kind(p)) {
        case PARAMINFO:
            // In the global form the record ends here; reading the two symbol words anyway would
            // shift everything after it.
            if (local) {
                p->PARAM_sym = Get_IR_ST("external", 1);
                p->PARAM_internal = Get_IR_ST("internal", 1);
            }
            break;
        case TMPLPARAM:
            p->PARAM_word = Get_IR_Word("is_typeparam");
            p->PARAM_sym = Get_IR_ST("cval", 1);
            break;
        case PARENT: break;
        default:
            p->PARAM_word = Get_IR_Word("start_linenum");
            p->PARAM_end_line = Get_IR_Word("end_linenum");
            p->PARAM_sym = Get_IR_ST("template", 1);
            break;
        }
        // Appending at the tail keeps the parameters in file order.
        if (last) last->PARAM_next = p;
        else first = p;
        last = p;
    }
    return first;
}
