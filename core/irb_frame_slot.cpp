// Loads and stores of frame-based homes in IR form, for register allocation's spill code until
// the IR builder's full expression and memory-reference helpers arrive. Stand-in: only a TK_ID
// of a symbol based on Stack_Sym or Frame_Sym is built (the segment's fixed TN and the literal
// offset, kept whole even beyond 16 bits: expansion flags such an access and the large-offset
// rewrite goes through r0); every other tree stops the run, never a wrong displacement.
#include "core/irb_frame_slot.h"

#include <cstdint>
#include <string>

#include "core/bb.h"
#include "core/diag.h"
#include "core/frame_segments.h"
#include "core/ins.h"
#include "core/opcodes.h"
#include "core/symtab.h"
#include "core/tn.h"
#include "core/tree_node.h"
#include "core/tree_types.h"
#include "core/type_codes.h"

namespace {

struct FRAME_ACCESS {
    TN *base;
    TN *offset;
    int16_t load, store;
    int32_t size;     // of the access, at least 4
    bool sign_byte;   // a signed byte: the load is followed by OP_SEXT14
    bool floating;
};

std::string describe(const ND *tree) {
    if (!tree) return "(null)";
    std::string s = Op_Name(tree->ND_op);
    if (tree->ND_op == TK_ID && tree->ND_val) {
        const ST *sym = static_cast<const ST *>(tree->ND_val);
        s += " ";
        s += sym->ST_name ? sym->ST_name : "(unnamed)";
    }
    return s;
}

[[noreturn]] void cannot_build(const char *who, const ND *tree, const char *why) {
    VX_INTERNAL_ERROR("%s: cannot build a frame-slot access for %s: %s", who, describe(tree).c_str(), why);
}

// The fixed TN of the frame segment whose base symbol the home is placed on.
TN *segment_base_tn(const ST *base) {
    for (int32_t n = 1; n <= FRAME_SEG_COUNT; n++)
        if (Frame_Segs[n].base_sym == base && Frame_Segs[n].base_tn) return Frame_Segs[n].base_tn;
    return nullptr;
}

bool model_has(int32_t opcode) { return Opdt_Valid_Row(opcode) != nullptr; }

// The opcodes of an access by the home's machine type, or by its size for other types.
bool access_ops(const TY *type, FRAME_ACCESS *a) {
    int32_t code = BETYPE_BAD;
    if (type->TY_kind == KIND_SCALAR) {
        code = type->TY_btype;
    } else {
        switch (type->TY_size) {
        case 1: code = BETYPE_U1; break;
        case 2: code = BETYPE_U2; break;
        case 4: code = BETYPE_U4; break;
        case 8: code = BETYPE_U8; break;
        default: return false;
        }
    }
    a->size = 4;
    a->sign_byte = false;
    a->floating = code == BETYPE_R4 || code == BETYPE_R8;
    switch (code) {
    case BETYPE_I1:
        a->load = int16_t(model_has(OP_LOADBYTE) ? OP_LOADBYTE : OP_LOADUBYTE);
        a->store = OP_STOREBYTE;
        a->sign_byte = true;
        return true;
    case BETYPE_U1: a->load = OP_LOADUBYTE, a->store = OP_STOREBYTE; return true;
    case BETYPE_I2:
        a->load = int16_t(model_has(OP_LOADHALF) ? OP_LOADHALF : OP_LOADUHALF);
        a->store = OP_STOREHALF;
        return true;
    case BETYPE_U2: a->load = OP_LOADUHALF, a->store = OP_STOREHALF; return true;
    case BETYPE_I4:
    case BETYPE_U4:
    case BETYPE_R4: a->load = OP_LOAD, a->store = OP_STORE; return true;
    case BETYPE_I8:
    case BETYPE_U8:
    case BETYPE_R8: a->load = OP_LOADDOUBLE, a->store = OP_STOREDOUBLE, a->size = 8; return true;
    default: return false;
    }
}

FRAME_ACCESS frame_access(const char *who, const ND *home) {
    if (!home || home->ND_op != TK_ID || !home->ND_val) cannot_build(who, home, "not a frame-based variable");
    const ST *sym = static_cast<const ST *>(home->ND_val);
    const ST *base = sym->ST_base;
    if (!base || (base != Stack_Sym && base != Frame_Sym)) cannot_build(who, home, "not based on the stack or frame");
    if (sym->ST_ofst == ST_OFST_UNASSIGNED) cannot_build(who, home, "no frame offset yet");
    FRAME_ACCESS a{};
    a.base = segment_base_tn(base);
    if (!a.base) cannot_build(who, home, "its frame segment has no base TN");
    const TY *type = Tree_Type(home);
    if (!type || !access_ops(type, &a)) cannot_build(who, home, "no load or store for its type");
    a.offset = Gen_Literal_TN(sym->ST_ofst, 4, 0);
    return a;
}

}  // namespace

TN *Irb_Expr_Into_TN(ND *tree, TN *tn) {
    FRAME_ACCESS a = frame_access("Irb_Expr_Into_TN", tree);
    TN *loaded = tn;
    if (!loaded || a.sign_byte) loaded = Gen_TN(a.size, a.floating);
    loaded->TN_flags |= TN_LOAD;
    Append_INS(Make_INS(tree, a.load, loaded, a.size, 1, 0, 2, a.base, a.offset), 0);
    if (!a.sign_byte) return loaded;
    TN *result = tn ? tn : Gen_TN(4, 0);
    Append_INS(Make_INS(tree, OP_SEXT14, result, 4, 1, 0, 1, loaded), 0);
    return result;
}

void Irb_Store_TN(ND *stmt, TN *value) {
    if (!stmt || stmt->ND_op != TO_LET || ND_Kid_Count(stmt) < 1) cannot_build("Irb_Store_TN", stmt, "not an assignment");
    FRAME_ACCESS a = frame_access("Irb_Store_TN", ND_Kid(stmt, 0));
    TN *dummy = Gen_TN(a.size, 0);
    dummy->TN_flags |= TN_DUMMY | TN_STORE;
    INS *store = Make_INS(stmt, a.store, dummy, a.size, 1, 0, 3, value, a.base, a.offset);
    dummy->TN_def = store;
    Append_INS(store, 0);
}
