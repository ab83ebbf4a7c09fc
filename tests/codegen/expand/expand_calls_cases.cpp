// The rows of the call expansion table, worked out by hand: arguments into registers, into stack
// slots and split over both, literal and floating arguments, the register call of each object
// format, the value of a call from its result register, the direct call of an asm callee, the
// call set-up with and without the divide guard.
#include "tests/codegen/expand/expand_calls_cases.h"

#include <cstring>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_map.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_call.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/md/parm_regs.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"

namespace calls {

namespace {

// Finds a register's row in the machine description by its name. The search begins at row 1 and
// skips rows without a name, so a result of 0 can only mean that nothing matched.
int32_t row_named(const char *name) {
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (CRDT_Rows[r].CRDT_name && std::string(CRDT_Rows[r].CRDT_name) == name) return r;
    return 0;
}

// Makes a 4-byte TN tied to one machine register: the flag marks it as such and TN_reg holds the
// index of the register's row. The name must be one the description knows, or TN_reg becomes 0.
TN *bound(const char *row_name) {
    TN *t = Gen_TN(4, 0);
    set_tn_class(t, D_REG(1));
    t->TN_flags |= TN_PARM;
    t->TN_reg = int16_t(row_named(row_name));
    return t;
}

// Makes a function symbol in the unit's memory, cleared first so that fields not set here are
// zero. The name is not copied, so the string must outlive the symbol. The type is read from
// Be_Type_Tbl, which Scope's constructor has to have filled by then.
ST *func(const char *name, int32_t betype, uint32_t bits) {
    ST *s = static_cast<ST *>(pu_alloc(sizeof(ST)));
    memset(s, 0, sizeof(ST));
    s->ST_name = const_cast<char *>(name);
    s->ST_type = Be_Type_Tbl[betype];
    s->ST_moreflags = CLASS_FUNC | bits;
    return s;
}

// A 4-byte integer literal, used for values, slot offsets and argument locations alike.
TN *lit(int32_t v) { return Gen_Literal_TN(v, 4, 0); }
TN *str(const std::string &s) { return Gen_String_Literal_TN(s.c_str(), 0); }
// Results of a call by size and kind: R4 and R8 are integers of 4 and 8 bytes, F8 is an 8-byte
// floating value. Each use makes a new TN.
TN *R4() { return Gen_TN(4, 0); }
TN *R8() { return Gen_TN(8, 0); }
TN *F8() { return Gen_TN(8, 1); }

// A register argument: n the parameter TN's number, where its negation.
INS *push_reg(TN *x, TN *parm) { return Make(OP_PUSHARG, nullptr, {x, lit(parm->TN_number), lit(-parm->TN_number)}); }
// A stack argument carries its offset from sp twice, both times positive, where a register
// argument has a negative second number. push_slot(x, 8) therefore becomes a store of x at sp + 8.
INS *push_slot(TN *x, int32_t n) { return Make(OP_PUSHARG, nullptr, {x, lit(n), lit(n)}); }
// The push that asks for the divide guard is told by the numbers 1 and -1. Its value, 9 in the
// rows, turns up as the operand of the trap call and is never moved to a register or a slot.
INS *guard_push(TN *v) { return Make(OP_PUSHARG, nullptr, {v, lit(1), lit(-1)}); }
INS *initcall() { return Make(OP_INITCALL, nullptr, {}); }
TN *name_of(ST *s) { return Gen_String_Literal_TN(s->ST_name, 0); }
// A call without a value: Make gives it a dummy result, which the expected lines show as "_".
INS *vcall(ST *s) { return Make(OP_VCALL, nullptr, {name_of(s)}, Call_Tree(s)); }
// Writes the location of an argument split in two, as the negated number of the first word's TN, a
// comma, and the place of the second word. A positive b is a stack offset, a negative one another
// register: if the TN of r10 had number 57, split(r10, 16) would be "-57,16".
std::string split(TN *a, int32_t b) { return "-" + std::to_string(a->TN_number) + "," + std::to_string(b); }

using V = std::vector<INS *>;

// Builds the table once. A row holds a function and not its instructions, because the TNs it uses
// exist only after Scope::Setup has filled the Env. The numbers after the expected lines are, in
// order, big_endian, hard_float, object_format, guard and asm_file; those left out keep the
// defaults of Case.
const std::vector<Case> *make_cases() {
    auto *v = new std::vector<Case>{
        // Arguments.
        {"pusharg_register", [](Env &v) { return V{push_reg(v.e->x, v.r[5])}; }, {"MOP_oril r5 = x, 0 [copy]"}},
        {"pusharg_pair_register", [](Env &v) { return V{push_reg(v.e->p, v.rp[5])}; },
         {"MOP_oril r5pH = pH, 0 [copy pair1]", "MOP_oril r5pL = pL, 0 [copy pair2]"}},
        {"pusharg_double_register", [](Env &v) { return V{push_reg(v.e->f, v.fd[2])}; }, {"MOP_fmr f2 = f"}},
        {"pusharg_slot_8", [](Env &v) { return V{push_slot(v.e->x, 8)}; }, {"MOP_st _ = x, sp, 8 [arg]"}},
        {"pusharg_literal_slot", [](Env &) { return V{push_slot(lit(7), 8)}; },
         {"MOP_addi t1 = r0, 7", "MOP_st _ = t1, sp, 8 [arg]"}},
        {"pusharg_float_slot", [](Env &v) { return V{push_slot(v.e->fs, 12)}; }, {"MOP_stfs _ = fs, sp, 12 [arg]"}},
        {"pusharg_double_slot", [](Env &v) { return V{push_slot(v.e->f, 16)}; }, {"MOP_stfd _ = f, sp, 16 [arg]"}},
        {"pusharg_pair_slot", [](Env &v) { return V{push_slot(v.e->p, 8)}; },
         {"MOP_st _ = pH, sp, 8 [arg]", "MOP_st _ = pL, sp, 12 [arg]"}},
        {"pusharg_pair_slot_little_endian", [](Env &v) { return V{push_slot(v.e->p, 8)}; },
         {"MOP_st _ = pL, sp, 8 [arg]", "MOP_st _ = pH, sp, 12 [arg]"}, 0},
        // Under software floating point a double is a word pair.
        {"pusharg_soft_double_slot", [](Env &v) { return V{push_slot(v.e->f, 16)}; },
         {"MOP_st _ = fH, sp, 16 [arg]", "MOP_st _ = fL, sp, 20 [arg]"}, 1, 0},
        {"pusharg_split", [](Env &v) { return V{Make(OP_PUSHARG, nullptr, {v.e->p, lit(0), str(split(v.r[10], 16))})}; },
         {"MOP_oril r10 = pH, 0 [copy]", "MOP_st _ = pL, sp, 16 [arg]"}},
        {"pusharg_split_little_endian",
         [](Env &v) { return V{Make(OP_PUSHARG, nullptr, {v.e->p, lit(0), str(split(v.r[10], 16))})}; },
         {"MOP_oril r10 = pL, 0 [copy]", "MOP_st _ = pH, sp, 16 [arg]"}, 0},
        {"pusharg_split_two_registers",
         [](Env &v) { return V{Make(OP_PUSHARG, nullptr, {v.e->p, lit(0), str(split(v.r[9], -v.r[10]->TN_number))})}; },
         {"MOP_oril r9 = pH, 0 [copy]", "MOP_oril r10 = pL, 0 [copy]"}},
        {"pusharg_split_literal",
         [](Env &v) { return V{Make(OP_PUSHARG, nullptr, {lit(-5), lit(0), str(split(v.r[10], 16))})}; },
         {"MOP_addi r10 = r0, -1", "MOP_addi t1 = r0, -5", "MOP_st _ = t1, sp, 16 [arg]"}},
        {"pusharg_one_operand", [](Env &v) { return V{Make(OP_PUSHARG, nullptr, {v.e->x})}; }, {}},
        // Register calls by object format.
        {"reg_call_eabi", [](Env &v) { return V{Make(MAC_REG_CALL, nullptr, {v.e->x})}; },
         {"MOP_mtctr ctr = x", "MOP_bctrl _ = ctr, 20, 30 [call]"}},
        {"reg_call_qxv", [](Env &v) { return V{Make(MAC_REG_CALL, nullptr, {v.e->x})}; },
         {"MOP_mtctr ctr = x", "MOP_bctrl _ = ctr, 20, 30 [call]"}, 1, 1, OFORM_QXV},
        {"reg_call_aix", [](Env &v) { return V{Make(MAC_REG_CALL, nullptr, {v.e->x})}; },
         {"MOP_oril ep = x, 0 [copy]", "MOP_bl _ = ._ptrgl [call]"}, 1, 1, OFORM_AIX},
        // Calls and their values.
        {"vcall", [](Env &v) { return V{vcall(v.callee)}; }, {"MOP_bl _ = callee [call]"}},
        {"call_int", [](Env &v) { return V{Make(OP_CALL, R4(), {name_of(v.callee)}, Call_Tree(v.callee))}; },
         {"MOP_bl _ = callee [call]", "MOP_oril R = call_r3, 0 [copy]"}},
        {"call_long_long", [](Env &v) { return V{Make(OP_CALL, R8(), {name_of(v.callee)}, Call_Tree(v.callee))}; },
         {"MOP_bl _ = callee [call]", "MOP_oril RH = call_r3pH, 0 [copy pair1]", "MOP_oril RL = call_r3pL, 0 [copy pair2]"}},
        {"call_double", [](Env &v) { return V{Make(OP_CALL, F8(), {name_of(v.dcallee)}, Call_Tree(v.dcallee))}; },
         {"MOP_bl _ = dcallee [call]", "MOP_fmr R = call_f1"}},
        {"call_soft_double", [](Env &v) { return V{Make(OP_CALL, F8(), {name_of(v.dcallee)}, Call_Tree(v.dcallee))}; },
         {"MOP_bl _ = dcallee [call]", "MOP_oril RH = call_r3pH, 0 [copy pair1]", "MOP_oril RL = call_r3pL, 0 [copy pair2]"},
         1, 0},
        // No tree: the call goes through the register that holds the address.
        {"call_through_register", [](Env &v) { return V{Make(OP_CALL, R4(), {v.e->y})}; },
         {"MOP_mtctr ctr = y", "MOP_bctrl _ = ctr, 20, 30 [call]", "MOP_oril R = call_r3, 0 [copy]"}},
        // Through a pointer the callee's tree is a TN leaf, with no type: the result TN says
        // whether the value comes in f1.
        {"call_through_pointer_int",
         [](Env &v) { return V{Make(OP_CALL, R4(), {v.e->y}, Make_Node1(TO_CALL, Make_TN_Node(v.e->y)))}; },
         {"MOP_mtctr ctr = y", "MOP_bctrl _ = ctr, 20, 30 [call]", "MOP_oril R = call_r3, 0 [copy]"}},
        {"call_through_pointer_double",
         [](Env &v) { return V{Make(OP_CALL, F8(), {v.e->y}, Make_Node1(TO_CALL, Make_TN_Node(v.e->y)))}; },
         {"MOP_mtctr ctr = y", "MOP_bctrl _ = ctr, 20, 30 [call]", "MOP_fmr R = call_f1"}},
        {"asm_callee_direct", [](Env &v) { return V{Make(OP_VCALL, nullptr, {name_of(v.asm_callee), v.e->y}, Call_Tree(v.asm_callee))}; },
         {"MOP_bl _ = asm_callee, y [call]"}, 1, 1, OFORM_EABI, 0, 1},
        // Without asm statements in the file, bit 5 changes nothing.
        {"asm_callee_plain_file", [](Env &v) { return V{Make(OP_VCALL, nullptr, {name_of(v.asm_callee), v.e->y}, Call_Tree(v.asm_callee))}; },
         {"MOP_bl _ = asm_callee [call]"}},
        // Call set-up and the divide guard.
        {"initcall_alone", [](Env &) { return V{initcall()}; }, {"OP_NOOP_INITCALL _ = [seq]"}},
        {"guard_word_divisor",
         [](Env &v) {
             // The guard tests y, the argument pushed just before the guard push. Its compare,
             // branch and trap call come out ahead of the call set-up, so the trap is decided
             // before any argument register is written. The branch goes to label 1, past the trap
             // call.
             return V{initcall(), push_reg(v.e->x, v.r[3]), push_reg(v.e->y, v.r[4]), guard_push(lit(9)), vcall(v.callee)};
         },
         {"MOP_cmpi t1 = y, 0", "MOP_bc _ = t1, 5, 2, 1", "MOP_gdiv_trap_call _ = 9", "MOP_label _ = 1",
          "OP_NOOP_INITCALL _ = [seq]", "MOP_oril r3 = x, 0 [copy]", "MOP_oril r4 = y, 0 [copy]", "MOP_bl _ = callee [call]"},
         1, 0, OFORM_EABI, 1},
        {"guard_pair_divisor",
         [](Env &v) {
             // A pair is zero only if both halves are, so the halves are ORed and one compare
             // serves for all 64 bits. With qH = 1 and qL = 0 the OR gives 1 and the trap is
             // skipped, although the low word alone is zero.
             return V{initcall(), push_reg(v.e->p, v.rp[3]), push_reg(v.e->q, v.rp[5]), guard_push(lit(9)), vcall(v.callee)};
         },
         {"MOP_or t1 = qH, qL", "MOP_cmpi t2 = t1, 0", "MOP_bc _ = t2, 5, 2, 1", "MOP_gdiv_trap_call _ = 9",
          "MOP_label _ = 1", "OP_NOOP_INITCALL _ = [seq]", "MOP_oril r3pH = pH, 0 [copy pair1]",
          "MOP_oril r3pL = pL, 0 [copy pair2]", "MOP_oril r5pH = qH, 0 [copy pair1]", "MOP_oril r5pL = qL, 0 [copy pair2]",
          "MOP_bl _ = callee [call]"},
         1, 0, OFORM_EABI, 1},
        {"guard_switch_off",
         [](Env &v) { return V{initcall(), push_reg(v.e->y, v.r[3]), guard_push(lit(9)), vcall(v.callee)}; },
         {"OP_NOOP_INITCALL _ = [seq]", "MOP_oril r3 = y, 0 [copy]", "MOP_bl _ = callee [call]"}, 1, 0},
        {"guard_without_divisor", [](Env &v) { return V{initcall(), guard_push(lit(9)), vcall(v.callee)}; },
         {"OP_NOOP_INITCALL _ = [seq]", "MOP_bl _ = callee [call]"}, 1, 0, OFORM_EABI, 1},
        // The search ends at the call: a push after it is another call's.
        {"guard_after_the_call",
         [](Env &v) { return V{initcall(), push_reg(v.e->y, v.r[3]), vcall(v.callee), guard_push(lit(9))}; },
         {"OP_NOOP_INITCALL _ = [seq]", "MOP_oril r3 = y, 0 [copy]", "MOP_bl _ = callee [call]"}, 1, 0, OFORM_EABI, 1},
    };
    return v;
}

// The unit's parameter TNs as the IR file lists them: per kind the first column, the second
// column and two results.
int32_t make_parm_tns() {
    // Read before the first TN is made, as Parm_Reg_Table has to be told where the run begins. No
    // other TN may be made between the runs below, or the numbers after it would no longer match
    // their registers.
    int32_t first = Current_TN;
    auto run = [](int32_t count, int32_t size, int32_t floating) {
        // Two columns of count TNs and then the two results: 18 for the eight single registers, 10
        // for the four pairs and 28 for each of the two floating kinds.
        for (int32_t i = 0; i < 2 * count + 2; i++) Gen_TN(size, floating);
    };
    run(8, 4, 0);
    run(4, 8, 0);
    // Without hardware floating point the two floating runs are left out, which makes 28 TNs in
    // place of 84. Hard_Float must hold the row's value before this is called.
    if (Hard_Float) {
        run(13, 4, 1);
        run(13, 8, 1);
    }
    return first;
}

}  // namespace

// Makes one IR instruction with as many operand places as it is given operands. Without a tree
// INS_AST is null, which is how the rows build a call whose callee has no symbol.
INS *Make(int32_t opcode, TN *result, std::initializer_list<TN *> opnds, ND *tree) {
    INS *i = Gen_INS(int32_t(opnds.size()));
    i->INS_opcode = int16_t(opcode);
    i->INS_nopnds = int16_t(opnds.size());
    int32_t k = 0;
    for (TN *t : opnds) i->INS_opnd[k++] = t;
    // An instruction without a value still gets a result TN, flagged as a dummy, so that INS_TN is
    // never null.
    if (!result) {
        result = Gen_TN(4, 0);
        result->TN_flags |= TN_DUMMY;
    }
    i->INS_TN = result;
    i->INS_AST = tree;
    // Describe writes this TN as R. Each instruction made replaces it, so in a sequence R stands
    // for the result of the one built last.
    special::Last_Result = result;
    return i;
}

// The call's tree with the callee's symbol as its only kid. It is through this kid that the
// expansion can see the type and the flag bits given to func.
ND *Call_Tree(ST *callee) { return Make_Node1(TO_CALL, Make_Id_Node(callee)); }

// The table is built on the first call and stays for the rest of the run, so references to its
// rows remain valid.
const std::vector<Case> &Cases() {
    static const std::vector<Case> *cases = make_cases();
    return *cases;
}

// Keeps the globals that Setup will overwrite and puts the scope's own basic types in the place of
// the first twelve entries of the table. The types must be there before Setup, whose callee
// symbols take theirs from it.
Scope::Scope() {
    saved_format = Object_Format;
    saved_asm = File_Has_Asm_Stmts;
    saved_hard = Hard_Float;
    saved_sp = Sp_TN;
    saved_pic = PIC_Base_TN;
    saved_ep = Ep_TN;
    // Entry i is both the size and the alignment, in bytes, of basic type i. The length has to
    // agree with the arrays types and saved_types.
    static const int16_t sizes[12] = {0, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 16};
    for (int32_t i = 0; i < 12; i++) {
        // The old pointer is kept before the entry is replaced, since the destructor puts it back.
        saved_types[i] = Be_Type_Tbl[i];
        types[i].TY_kind = KIND_SCALAR;
        types[i].TY_btype = uint8_t(i);
        types[i].TY_size = types[i].TY_align = sizes[i];
        Be_Type_Tbl[i] = &types[i];
    }
}

// Puts the saved globals back, then base is destroyed after this body has run. The types have to
// go back as well, because the table would otherwise point into a scope that no longer exists.
Scope::~Scope() {
    Object_Format = saved_format;
    File_Has_Asm_Stmts = saved_asm;
    Sp_TN = saved_sp;
    PIC_Base_TN = saved_pic;
    Ep_TN = saved_ep;
    Call_Expand_Reset();
    Parm_Reg_Rows_Reset();
    Hard_Float = saved_hard;
    // Reset once Hard_Float has its old value again, in the same order as in Setup, where the
    // floating mode is also settled first.
    Parm_Reg_Lists_Reset();
    for (int32_t i = 0; i < 12; i++) Be_Type_Tbl[i] = saved_types[i];
}

// Prepares a new unit for one row, and may be called again on the same scope. The order matters:
// the base scope first, then the switches, the dedicated TNs, the run of parameter TNs and the
// table read from it, and the symbols last.
void Scope::Setup(const Case &c) {
    // The special scope needs just the name and the two modes from this row, so it gets no build
    // function and no expected lines.
    special::Case sc{c.name, nullptr, {}, c.big_endian, c.hard_float};
    base.Setup(sc);
    Call_Expand_Reset();
    Parm_Reg_Lists_Reset();
    Object_Format = c.object_format;
    File_Has_Asm_Stmts = c.asm_file;
    Divide_Guard_On = c.guard;
    Env &v = env;
    // Clears what an earlier Setup left, the names map included, since its keys are TNs of the
    // unit before.
    v = Env{};
    v.e = &base.env;
    Sp_TN = v.sp = bound("sp");
    PIC_Base_TN = v.pic = bound("rtoc");
    Ep_TN = v.ep = bound("r11");
    int32_t first = make_parm_tns();
    Parm_Reg_Table(first);
    static const char *const pairs[] = {"r3p", "r5p", "r7p", "r9p"};
    // The inner assignment stores the TN in the Env and its value is at once the key of its name.
    // With i = 0 this fills r[3] as "r3", with i = 7 r[10] as "r10"; the lower entries stay null.
    for (int32_t i = 0; i < 8; i++) v.names[v.r[3 + i] = Parm_Reg_Rows[1].entries[i].tn2] = "r" + std::to_string(3 + i);
    // A pair is indexed by its first register, so only 3, 5, 7 and 9 are filled: i = 2 gives
    // rp[7], named "r7p".
    for (int32_t i = 0; i < 4; i++) v.names[v.rp[3 + 2 * i] = Parm_Reg_Rows[2].entries[i].tn2] = pairs[i];
    v.names[v.ret_r3 = Parm_Reg_Rows[1].results[0]] = "ret_r3";
    v.names[v.call_r3 = Parm_Reg_Rows[1].results[1]] = "call_r3";
    v.names[v.ret_r3p = Parm_Reg_Rows[2].results[0]] = "ret_r3p";
    v.names[v.call_r3p = Parm_Reg_Rows[2].results[1]] = "call_r3p";
    // Under software floating point there are no floating TNs to name, and fd, ret_f1 and call_f1
    // stay null. A row with hard_float 0 must not use them.
    if (Hard_Float) {
        for (int32_t i = 0; i < 13; i++) v.names[v.fd[1 + i] = Parm_Reg_Rows[4].entries[i].tn2] = "f" + std::to_string(1 + i);
        v.names[v.ret_f1 = Parm_Reg_Rows[4].results[0]] = "ret_f1";
        v.names[v.call_f1 = Parm_Reg_Rows[4].results[1]] = "call_f1";
    }
    v.names[v.sp] = "sp";
    v.names[v.pic] = "pic";
    v.names[v.ep] = "ep";
    // The last argument sets the bits the call expansion looks at: none for the two plain
    // functions, bit 5 for the asm callee and bit 4 for the PIC callee.
    v.callee = func("callee", BETYPE_I4, 0);
    v.dcallee = func("dcallee", BETYPE_R8, 0);
    v.asm_callee = func("asm_callee", BETYPE_I4, 1u << 5);
    v.pic_callee = func("pic_callee", BETYPE_I4, 1u << 4);
}

CGINS *Expand_Cells(Scope &s, const std::vector<INS *> &list) {
    BB *bb = &s.base.block;
    // Every call starts from an empty chain, so cells of an earlier list are not expanded again.
    bb->BB_firstINSCH = bb->BB_lastINSCH = nullptr;
    for (INS *i : list) {
        INSCH *cell = gen_insch(i, 1, 0);
        cell->INSCH_prev = bb->BB_lastINSCH;
        if (bb->BB_lastINSCH) bb->BB_lastINSCH->INSCH_next = cell;
        else bb->BB_firstINSCH = cell;
        bb->BB_lastINSCH = cell;
    }
    // Expansion starts only when the whole chain is linked. The call set-up looks ahead along
    // INSCH_next for the guard push and the divisor, and would find neither if each cell were
    // expanded as it was added.
    for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next) Expand_CGINS(cell);
    return Expand_Head;
}

// Setup has to come before build, as the row's function takes its operands from the Env that Setup
// fills.
CGINS *Run(const Case &c, Scope &s) {
    s.Setup(c);
    return Expand_Cells(s, c.build(s.env));
}

// Adds the scope's own names to those of the special table, so that parameter registers, results
// and dedicated TNs are printed by name.
std::vector<std::string> Describe(CGINS *first, Scope &s) {
    return special::Describe(first, s.base.env, special::Last_Result, &s.env.names);
}

}  // namespace calls
