// The local part of a program unit: its symbol, label, entry and type tables, and the node
// sequences that carry the unit's trees (local array types store their bound trees in the same
// node array, before the unit's own trees). Every index is checked against what it may name.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/ir/ir_fields.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_index.h"
#include "core/ir/ir_reader.h"
#include "core/ir/ir_unit.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/unit/tn.h"


namespace {

constexpr int32_t NODE_SEQUENCE_END = -55;
constexpr int32_t MAX_OPERATOR = 1152;

struct SAVED_PARAMS {
    ST *routine;
    PARAM *params;
};

void restore_params(void *block) {
    SAVED_PARAMS *saved = static_cast<SAVED_PARAMS *>(block);
    saved->routine->ST_params = saved->params;
}

template <typename T>
T *unit_rows(int64_t n) {
    return static_cast<T *>(pu_alloc(size_t(n) * sizeof(T)));
}

void read_local_symbol(ST *s) {
    uint32_t flags = Read_ST_Head(s, "ST_flags|class");
    s->ST_name = Get_IR_String("ST_name");
    s->ST_username = Get_IR_String("ST_username");
    // Line numbers are there when the file says symbols carry them, as for global symbols.
    if (IR_Flags & 0x80) s->ST_linenum = Get_IR_Word("ST_linenum");
    s->ST_type = Get_IR_TY("ST_type");
    int32_t cls = ST_Class(s);
    if (cls == CLASS_VAR) {
        Read_ST_Base(flags, s);
        s->STV_copy_TN = IR_Unit_TN(Get_IR_Word("STV_copy_TN"), 1, "STV_copy_TN");
    } else if (cls == CLASS_FUNC) {
        s->ST_func_type = Get_IR_TY("ST_func_type");
        Read_ST_Base(flags, s);
    }
}

void read_label(ST *s) {
    int32_t value = Get_IR_Word("STL_val");
    int32_t *cell = static_cast<int32_t *>(pu_alloc(sizeof(int32_t)));
    // A negative value carries the number -value and a user name.
    *cell = value < 0 ? int32_t(0u - uint32_t(value)) : value;
    s->ST_name = reinterpret_cast<char *>(cell);
    if (value < 0) s->STL_uname = Get_IR_String("STL_uname");
    s->ST_flags = uint32_t(Get_IR_Word("STL_flags"));
    s->ST_id_num = Get_IR_Word("ST_id_num");
    s->ST_qxvflags = uint32_t(Get_IR_Word("STL_qxvflags"));
    s->ST_moreflags = (uint32_t(Get_IR_Word("STL_moreflags")) & ~0xFu) | CLASS_LABEL;
    s->ST_evenmoreflags = uint32_t(Get_IR_Word("STL_evenmoreflags"));
    s->ST_ofst = Get_IR_Word("STL_ofst");
}

// The eleven constant leaves whose symbol holds a target constant.
bool constant_leaf(int32_t op) {
    return op == TK_INT_CONST || op == TK_REAL_CONST || op == TK_DOUBLE_CONST ||
           (op >= TK_I1_CONST && op <= TK_U8_CONST) || op == TK_QUAD_CONST;
}

void read_leaf_value(ND *n, uint32_t header) {
    int32_t op = n->ND_op;
    if (op == TO_TY) {
        n->ND_val = Get_IR_TY("ND_ty");
    } else if (op == TO_FLD) {
        n->ND_val = IR_FLD(Get_IR_Word("ND_fld"), "ND_fld");
    } else if (op == TK_PRAGMA) {
        char *text = Get_IR_String("pragma");
        if (!text) IR_FAIL("TK_PRAGMA leaf without a string");
        n->ND_val = text;
    } else if (op == TO_TN) {
        n->ND_val = IR_Unit_TN(Get_IR_Word("ND_tn"), 0, "ND_tn");
    } else if (header == TO_NIL || header == TO_STAR || header == TO_NOOP) {
        // These carry nothing.
    } else if (op == TK_SID || (op >= TK_SINT_CONST && op <= TK_SLOG_CONST) || op == TK_SLABEL || op == TO_INSCH) {
        // Their value is no symbol, and the file can only give a symbol index.
        IR_FAIL("leaf %s cannot be written in an IR file", Op_Name(op));
    } else {
        int32_t index = Get_IR_Word("ND_dec");
        if (index == 0) {
            if (op == TK_ID || op == TK_LABEL || constant_leaf(op)) IR_FAIL("%s leaf without a symbol", Op_Name(op));
            return;
        }
        ST *s = IR_ST(index, 0, "ND_dec");
        if (op == TK_LABEL && (index <= N_Local_Syms || index > N_Local_Syms + N_Local_Labels))
            IR_FAIL("TK_LABEL leaf names symbol %1d, not a label of the unit", int(index));
        if (constant_leaf(op)) {
            TCON c;
            bool whole = index < 0 && ST_Class(s) == CLASS_CONST && s->STC_csz == int32_t(sizeof(TCON)) && s->ST_name;
            if (whole) memcpy(&c, s->ST_name, sizeof c);
            if (!whole || c.type < BETYPE_I1 || c.type > BETYPE_R16)
                IR_FAIL("%s leaf names symbol %1d, not a global constant of 24 value bytes", Op_Name(op), int(index));
        }
        n->ND_val = s;
    }
}

}  // namespace

ND *IR_Node(int32_t index, int32_t minus_one_is_none, const char *field) {
    if (index == -1 && minus_one_is_none) return nullptr;
    if (index < 1 || index >= PU_Next_Node) IR_FAIL("%s: tree node %1d was not read", field, int(index));
    return &PU_Nodes[index];
}

int32_t Read_Tree_Node(int32_t first) {
    int32_t i = first;
    for (;;) {
        uint32_t header = uint32_t(Get_IR_Word("ND header"));
        if (int32_t(header) == NODE_SEQUENCE_END) break;
        if (i > PU_Numast) IR_FAIL("more tree nodes than numast %1d", int(PU_Numast));
        ND *n = &PU_Nodes[i];
        int32_t op = int32_t(header & 0xFFFF);
        int32_t kids = int32_t((header >> 16) & 0x7FFF);
        if (op > MAX_OPERATOR) IR_FAIL("tree operator %1d above %1d", int(op), int(MAX_OPERATOR));
        n->ND_op = int16_t(op);
        n->ND_header = uint32_t(kids) << 1 | (header >> 31);
        if (kids > 0) {
            int32_t kid0 = Get_IR_Word("ND_kid0");
            if (kid0 < 1 || int64_t(kid0) + kids - 1 > PU_Numast)
                IR_FAIL("ND_kid0 %1d with %1d kids outside the %1d nodes", int(kid0), int(kids), int(PU_Numast));
            n->ND_val = &PU_Nodes[kid0];
        } else {
            read_leaf_value(n, header);
        }
        i++;
    }
    PU_Next_Node = i;
    return i;
}

// After the unit's own sequence: every kid range names nodes that were read, and no tree
// contains itself (shared subtrees are allowed).
void Check_Unit_Trees() {
    int32_t n = PU_Next_Node;
    for (int32_t i = 1; i < n; i++) {
        int32_t kids = ND_Kid_Count(&PU_Nodes[i]);
        if (kids == 0) continue;
        int64_t kid0 = static_cast<ND *>(PU_Nodes[i].ND_val) - PU_Nodes;
        if (kid0 + kids - 1 >= n) IR_FAIL("node %1d: kids %1d..%1d were not read", int(i), int(kid0), int(kid0 + kids - 1));
    }
    // Depth-first walk with an explicit stack: 1 on the path, 2 done.
    std::vector<uint8_t> state(size_t(n), 0);
    std::vector<std::pair<int32_t, int32_t>> stack;  // node, next kid
    for (int32_t root = 1; root < n; root++) {
        if (state[size_t(root)]) continue;
        stack.push_back({root, 0});
        state[size_t(root)] = 1;
        while (!stack.empty()) {
            auto &[node, next] = stack.back();
            const ND *nd = &PU_Nodes[node];
            if (next >= ND_Kid_Count(nd)) {
                state[size_t(node)] = 2;
                stack.pop_back();
                continue;
            }
            int32_t kid = int32_t(static_cast<ND *>(nd->ND_val) - PU_Nodes) + next;
            next++;
            if (state[size_t(kid)] == 1) IR_FAIL("tree node %1d contains itself", int(kid));
            if (state[size_t(kid)] == 0) {
                state[size_t(kid)] = 1;
                stack.push_back({kid, 0});
            }
        }
    }
}

// The local form of an array type: its bound trees come from the unit's node array.
void Read_Local_Array(TY *t, TY *etype, int32_t dims) {
    t->TY_info = static_cast<void **>(pu_alloc(size_t(3 + 3 * int64_t(dims)) * sizeof(void *)));
    TY_AR_etype(t) = etype;
    TY_AR_ndims(t) = dims;
    Read_Tree_Node(PU_Next_Node);
    // 0 is an unknown bound, as in the global form.
    auto bound = [](const char *field) {
        int32_t index = Get_IR_Word(field);
        return index == 0 ? nullptr : IR_Node(index, 0, field);
    };
    TY_AR_zofst(t) = bound("TY_zofst");
    for (int32_t d = 0; d < dims; d++) {
        TY_AR_bound(t, d, 0) = bound("f_bnd");
        TY_AR_bound(t, d, 1) = bound("t_bnd");
        TY_AR_bound(t, d, 2) = bound("stride");
    }
}

void Read_Local_Symtab() {
    int32_t s = Get_IR_Word("N_Local_Syms");
    int32_t l = Get_IR_Word("N_Local_Labels");
    int32_t e = Get_IR_Word("num entries");
    int32_t t = Get_IR_Word("N_Local_Types");
    int32_t f = Get_IR_Word("N_Local_Flds");
    // Each record takes at least this many bytes, so a count cannot ask for more than the file.
    IR_Check_Count(s, "N_Local_Syms", 28);
    IR_Check_Count(l, "N_Local_Labels", 28);
    IR_Check_Count(e, "num entries", 4);
    IR_Check_Count(t, "N_Local_Types", 24);
    IR_Check_Count(f, "N_Local_Flds", 8);
    if (e < 1) IR_FAIL("num entries %1d: a unit has at least one entry point", int(e));
    if (int64_t(s) + l >= INT32_MAX) IR_FAIL("too many local symbols and labels");
    Local_ST = unit_rows<ST>(int64_t(s) + l + 1);
    Local_TY = unit_rows<TY>(int64_t(t) + 1);
    Local_FLD = unit_rows<FLD>(int64_t(f) + 1);
    N_Local_Syms = s;
    N_Local_Labels = l;
    N_Local_Types = t;
    N_Local_Flds = f;
    IR_Init_Fld_Marks(0);
    Stack_Sym = Get_IR_ST("Stack_Sym", 0);
    Frame_Sym = Get_IR_ST("Frame_Sym", 0);
    Formal_Sym = Get_IR_ST("Formal_Sym", 0);
    Frame_Len_Sym = Get_IR_ST("Frame_Len_Sym", 0);
    Stack_Size = Get_IR_Word("Stack_Size");
    Frame_Size = Get_IR_Word("Frame_Size");
    Formal_Size = Get_IR_Word("Formal_Size");
    Frame_Len = Get_IR_Word("Frame_Len");
    Reg_Save_Sym = Get_IR_ST("Reg_Save_Buf", 1);
    PARAM *params = Read_Params(1);
    for (int32_t i = 1; i <= s; i++) read_local_symbol(&Local_ST[i]);
    Read_IR_Marker(-61);
    for (int32_t i = s + 1; i <= s + l; i++) read_label(&Local_ST[i]);
    Read_IR_Marker(-62);
    Num_Entries = e;
    Entry_List = unit_rows<ST *>(e);
    for (int32_t i = 0; i < e; i++) Entry_List[i] = Get_IR_ST("Entry_point", 0);
    if (ST_Class(Entry_List[0]) != CLASS_FUNC) IR_FAIL("the first entry point is not a function symbol");
    ST *entry = Entry_List[0];
    if (entry >= Global_ST && entry < Global_ST + N_Global_Syms) {
        // The unit's list dies with the unit; the routine's own list comes back then.
        SAVED_PARAMS *saved = static_cast<SAVED_PARAMS *>(malloc(sizeof(SAVED_PARAMS)));
        if (!saved) VX_FATAL_ERROR("Out of memory in Read_Local_Symtab");
        *saved = SAVED_PARAMS{entry, entry->ST_params};
        pu_mark(saved, restore_params);
    }
    entry->ST_params = params;
    Primary_Entry_Sym = Entry_List[0];
    Read_IR_Marker(-90);
    for (int32_t i = 1; i <= t; i++) Read_TY(i, &Local_TY[i], 0);
    Read_IR_Marker(-63);
}
