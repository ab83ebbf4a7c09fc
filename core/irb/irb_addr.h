// The IR builder's memory references and leaves: the address description of a tree, the base,
// index and displacement operands of a memory access, loads and stores with their opcodes by
// type, and the TNs of leaves, constants, labels and register variables.
#pragma once
#include <cstdint>

struct INS;
struct ND;
struct TN;
struct TY;

// An address description: a symbol part, a base part and a constant offset, or a small-data name.
struct IRB_ADDR {
    int32_t offset;
    const char *small_data_name;  // null when none
    ND *sym_part;                 // null when none
    ND *base_part;                // null when none
};
struct IRB_MEM_OPERANDS {
    TN *base;      // null when none
    TN *second;    // the displacement literal or the index TN
    int32_t scale; // 0 when none
};
struct IRB_MEM_OPCODES {
    int32_t load_op, store_op, load_scaled_op, store_scaled_op, is_float, size;
};

// While one lives, the address descriptions of frame and stack slots name one leaf per base
// symbol instead of making one each: the allocators' loads and stores of homes come by the
// thousand, and trees are never changed once built. Inside one unit's work only.
struct Irb_Shared_Base_Leaves {
    Irb_Shared_Base_Leaves();
    ~Irb_Shared_Base_Leaves();
};

IRB_ADDR Gen_Base_Addr(ND *tree);
IRB_ADDR Irb_Addr_Info(ND *tree);
IRB_MEM_OPERANDS Irb_Mem_Addr(ND *tree, int32_t access_op);
IRB_MEM_OPCODES determine_opcodes_and_size(ND *tree);
TN *Irb_Mem_Access(ND *tree, TN *target);
TN *Irb_Store_To_Mem(ND *source, ND *target, TN *value, TN *match);
TN *Irb_Store_TN(ND *source, ND *target, TN *value);
TN *Irb_Tree_To_TN(ND *tree, TN *target, int32_t flag);
TN *Irb_Expr_Into_TN(ND *tree, TN *target);
TN *Irb_Addr_To_TN(ND *addr, TN *target, TN **out_base, TN **out_disp);
TN *Irb_Const_To_TN(ND *leaf, TN *target);
TN *Irb_Label_Address(ND *label, TN *target);
TN *Irb_Load_Address(ND *tree, TN *operand, TN *target);
TN *Irb_Load_High_Half(TN *operand, TN **low_part);
INS *Irb_Add_Lit_Address(int32_t value, ND *tree, TN *target);
int32_t Irb_Is_Reg_Var(const ND *tree);
TN *Irb_Reg_Var_TN(const ND *tree);
// The value of an integer constant leaf of at most 32 bits; false for any other tree.
bool Irb_Int_Const(const ND *n, int32_t *value);
TN *Irb_Var_Home_TN(ND *leaf);
// The home TN that an assignment to the tree must write because reads of the tree take it (a
// register variable other than a register parameter), else null: the assignment is a store.
TN *Irb_Assign_Home_TN(ND *target);
TN *Irb_Copy_To_Var_Home(TN *value, TY *type);
int32_t Narrowing_Extension_Op(int32_t betype);  // OP_SEXT14 / OP_SEXT24 / OP_ZEXT14 / OP_ZEXT24, or 0

// Shared by the builder's files.
struct ST;
// Every loaded or stored TN gets an XTN (set when alias information is wanted).
extern int32_t Irb_Loads_Get_XTNs;
constexpr int32_t IRB_DISP_MIN = -32768, IRB_DISP_MAX = 32767;  // the load/store displacement field
inline bool Irb_Disp_Fits(int32_t offset) { return offset >= IRB_DISP_MIN && offset <= IRB_DISP_MAX; }
// The low 16 bits sign-extended: the displacement that pairs with the rounded high half.
inline int32_t Irb_Low_Half(int32_t value) { return int32_t(int16_t(uint16_t(uint32_t(value) & 0xFFFFu))); }
// Builds a new instruction into the target or a new TN (never a value-numbered one) and appends it.
INS *Irb_Append(ND *tree, int32_t opcode, TN *target, int32_t size, int32_t nopnds, TN *const *opnds);
TN *Irb_Append_TN(ND *tree, int32_t opcode, TN *target, int32_t size, TN *a, TN *b = nullptr, TN *c = nullptr);
// The value of a tree: leaves through Irb_Tree_To_TN, all others through Irb_Expr.
TN *Irb_Value(ND *tree);
// Marks the symbol as named by a built operand (ST_moreflags bit 22: the file trailer declares it).
void Irb_Note_Sym_Named(ST *sym);
constexpr uint32_t STM_NAMED_BY_CODE = 1u << 22;
// ST_flags bit 7: the variable's address is taken, so it is no register variable.
constexpr uint32_t STF_ADDR_TAKEN = 1u << 7;
// The OP_LOADADDR row when the model has it, else OP_UADD.
int32_t Irb_Load_Addr_Op();
int32_t Irb_Model_Has(int32_t opcode);
// Under trace kind 6 bit 0x200: the function's name and the tree it handles.
void Irb_Trace_Tree(const char *who, const ND *tree);
// A loaded, stored, argument or call TN's XTN: made matching the TN itself when it has none, its
// empty match set to the TN otherwise; XTN flag bit 1 marks it.
void Irb_Give_XTN(TN *tn);
// The index multiplied by the scale (an immediate when it fits, else a loaded literal).
TN *Irb_Scale_Index(ND *tree, TN *index, int32_t scale);
// 1 when the tree is addressable and its address is a constant: members, elements and substrings
// with constant indexes of a dereferenced constant pointer (Gen_Base_Addr then gives only an offset).
int32_t Irb_Addr_Is_Constant(const ND *tree);
