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
TN *Irb_Var_Home_TN(ND *leaf);
TN *Irb_Copy_To_Var_Home(TN *value, TY *type);
int32_t Narrowing_Extension_Op(int32_t betype);  // OP_SEXT14 / OP_SEXT24 / OP_ZEXT14 / OP_ZEXT24, or 0
