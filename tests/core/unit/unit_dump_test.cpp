// One unit built by hand with every ending type, an entry and a labelled block, literal, string,
// dummy, radical, wide, register-bound, loaded, stored and call TNs and bindings of every kind;
// its block dump and TN dump are compared with texts written from the dump formats.
#include <gtest/gtest.h>

#include <string>

#include "core/unit/bb.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "optimizer/flow/removed_blocks.h"
#include "regalloc/shared/grb.h"
#include "tests/core/ir_unit_fixture.h"

namespace {

using irtest::TraceCapture;
using irtest::UnitScope;

// Builds the unit in its constructor and owns the symbols, names, entry and branch list that the
// blocks point to, so it must live until the dump is done. The golden texts depend on the order of
// creation: TNs, blocks and instruction results get their numbers as they are made, and an extra
// one in the middle would shift those after it.
struct HandUnit {
    UnitScope unit;
    // Taken before the constructor body sets the mask; the destructor puts it back.
    uint32_t saved_mask = Cur_Model_Mask;
    ST main_sym = {}, label = {}, table_sym = {};
    // A label's ST_name points to this integer and not to characters; the dump prints it as L7,
    // next to the user name top.
    int32_t label_cell = 7;
    char main_name[5] = "main", label_user[4] = "top", table_name[4] = "tbl";
    BB_ENTRY entry = {};
    // Indexed by block number, so b[1] is BB:1 and slot 0 stays null.
    BB *b[8] = {};
    // The second slot is left null on purpose and prints as "Branch 1 goes to ***nowhere***".
    BB *dests[2] = {};

    HandUnit() {
        Cur_Model_Mask = 0x200;  // machine rows print by name
        // The plain TNs are made in number order from TN2 to TN10, since TN1 is the number under
        // which literals print.
        TN *t2 = Gen_TN(4, 0);
        TN *t3 = Gen_TN(4, 0);
        t3->TN_flags |= TN_RADICAL;
        TN *t4 = Gen_TN(8, 0);
        TN *t5 = Gen_TN(16, 1);
        TN *t6 = Gen_TN(4, 0);
        t6->TN_flags |= TN_DUMMY;
        TN *t7 = Gen_TN(4, 0);
        t7->TN_flags |= TN_PARM;
        // Register index 1 prints as r3, so this is not the machine's own register number.
        t7->TN_reg = 1;
        TN *t8 = Gen_TN(4, 0);
        t8->TN_flags |= TN_LOAD;
        // The second argument is the memory TN, shown as MTN2. The same ipa number field prints as
        // IU5 on a load and as CU2 on the call TN below.
        Gen_XTN(t8, t2)->XTN_ipa_num = 5;
        TN *t9 = Gen_TN(4, 0);
        t9->TN_flags |= TN_STORE;
        Gen_XTN(t9, t2);
        TN *t10 = Gen_TN(4, 0);
        t10->TN_flags |= TN_CALL;
        // A call has no memory TN, so null is passed and no MTN appears in its line.
        XTN *cx = Gen_XTN(t10, nullptr);
        cx->XTN_flags = XTN_VIRTCALL;
        cx->XTN_ipa_num = 2;
        // Literals take no new number: all four print as TN1, and the literal list shows them in
        // the order made here. The one made last, 787, also appears in the TN1 place of the first
        // list.
        TN *lit5 = Gen_Literal_TN(5, 4, 0);
        TN *litm3 = Gen_Literal_TN(-3, 4, 0);
        TN *hi = Gen_String_Literal_TN("hi", 0);
        TN *litop = Gen_Literal_TN(MOP_addi, 4, 0);

        main_sym.ST_name = main_name;
        entry = {&main_sym, 10, 20};
        label.ST_moreflags = CLASS_LABEL;
        label.ST_name = reinterpret_cast<char *>(&label_cell);
        label.STL_uname = label_user;
        label.ST_flags = 1u << 7;
        table_sym.ST_name = table_name;

        b[1] = New_BB();
        b[1]->BB_flag = BBF_ENTRY;
        b[1]->BB_entry = &entry;
        // With no result TN given, the instruction gets the next free number, 11. The 2 is the
        // operand count and must match the operands that follow it.
        Append_INS(Make_INS(nullptr, OP_IADD, nullptr, 4, 0, 0, 2, t2, lit5), 0);        // TN11
        Append_INS(Make_INS(nullptr, OP_PLACEHOLDER, nullptr, 4, 0, 0, 0), 0);           // TN12
        // The last two arguments are live on entry and live on exit. Register 35 prints as r31,
        // and 0 prints as a convention not yet specified. The dump lists the bindings in the
        // reverse order of these calls.
        Build_GRB(t2, 35, b[1], 1, 1);
        Build_GRB(t3, 1, b[1], 1, 0);
        Build_GRB(t4, 0, b[1], 0, 1);
        Fall_Into_New_BB();
        b[2] = Current_BB;
        b[2]->BB_label = &label;
        Append_INS(Make_INS(nullptr, OP_MACHINE, nullptr, 4, 0, 0, 2, litop, t2), 0);    // TN13
        Append_INS(Make_INS(nullptr, OP_COPY, nullptr, 8, 0, 0, 1, t4), 0);              // TN14
        // The later blocks are made before the branches, because the ending of BB:2 already needs
        // b[3] and b[4]. BB:7 gets no contents: it counts towards the BB_Count of 8 but is not
        // printed.
        for (int32_t i = 3; i <= 7; i++) b[i] = New_BB();
        TN *t11 = TN_Table[11];

        // Making a block also makes it current, so the current block is now b[7] and has to be set
        // back before BB:2 can be ended.
        Set_Current_BB(b[2]);
        // Comparison code 4 prints as the less-than sign in "(TN2 < 5) ? BB:3  else  BB:4".
        End_BB_With_LOGIF_TNs(t2, 4, lit5, b[3], b[4]);

        b[3]->BB_ending_type = BB_VARGOTO;
        BB_vargoto(b[3]) = t11;
        // The count must match the length of dests; the dump visits both slots.
        BB_vargoto_cnt(b[3]) = 2;
        dests[0] = b[4];
        BB_vargoto_branches(b[3]) = dests;
        BB_vargoto_listvar(b[3]) = &table_sym;

        Set_Current_BB(b[4]);
        Append_INS(Make_INS(nullptr, OP_IADD, nullptr, 4, 0, 0, 2, t8, t10), 0);         // TN15
        b[4]->BB_ending_type = BB_RETURN;
        BB_return_tn(b[4]) = t4;
        BB_return_addr(b[4]) = t7;

        Set_Current_BB(b[5]);
        b[5]->BB_nest = 2;
        b[5]->BB_flag = BBF_I;
        Append_INS(Make_INS(nullptr, OP_ILT, nullptr, 4, 0, 0, 2, t9, t6), 0);           // TN16
        Append_INS(Make_INS(nullptr, OP_BAND, nullptr, 4, 0, 0, 2, hi, litm3), 0);       // TN17
        b[5]->BB_ending_type = BB_DOHEAD;
        // Target and tail are the same block here, and the dump prints it twice: "BB:6
        // (TAIL=BB:6)".
        BB_goto(b[5]) = b[6];
        BB_dotail(b[5]) = b[6];
        b[5]->BB_exit[2].word = b[5]->BB_exit[3].word = b[5]->BB_exit[5].word = BB_EXIT_UNUSED;

        Set_Current_BB(b[6]);
        // Printed in hexadecimal as TB:1f.
        b[6]->BB_tb = 0x1f;
        // The result goes into the existing t3, so no number is used up and TN17 stays the last
        // one.
        Append_INS(Make_INS(nullptr, OP_IADD, t3, 4, 1, 0, 2, litm3, t5), 0);            // fresh, into TN3r
        // No branch target is set for this block, which is why its line says NOWHERE.
        b[6]->BB_ending_type = BB_DOTAIL;
        BB_doivar_tn(b[6]) = t2;
    }
    ~HandUnit() { Cur_Model_Mask = saved_mask; }
};

// Stops before the section on dead blocks, so that each test can add the ending it expects. A TN
// whose size is not 4 carries it in brackets, as in TN4(8), and the dummy TN prints as $TN6.
const char *const Golden_Blocks =
    "BB_Count =  8\n"
    "---------------------------------------\n"
    "BB:1  /1   (nest_lev  0)  0x00000001/00000000,\t\n"
    "  --> BB:2\n"
    "Entrypoint: main\t Lines 10..20\n"
    "Global TNs:\n"
    "TN4 is live on exit in \"As-Yet-Unspecified-Register-Convention\"\n"
    "TN3 is live on entry in \"r3\"\n"
    "TN2 is live on entry and exit in \"r31\"\n"
    " TN11 :- OP_IADD(TN2, 5)\n"
    " TN12 :- OP_PLACEHOLDER()\n"
    "\n"
    "---------------------------------------\n"
    "BB:2  /2   (nest_lev  0)  0x00000000/00000000,\tA L7  /     top\n"
    "  --> (TN2 < 5) ? BB:3  else  BB:4\n"
    "Global TNs:\n"
    " TN13 :- OP_MACHINE(MOP_addi:787, TN2)\n"
    " TN14(8) :- OP_COPY(TN4(8))\n"
    "\n"
    "---------------------------------------\n"
    "BB:3  /3   (nest_lev  0)  0x00000000/00000000,\t\n"
    "2 listed destinations\n"
    "list_var: tbl\n"
    "Branch 0 to BB:4\n"
    "Branch 1 goes to ***nowhere***\n"
    "Condition tn: TN11\n"
    "Global TNs:\n"
    "\n"
    "---------------------------------------\n"
    "BB:4  /4   (nest_lev  0)  0x00000000/00000000,\t\n"
    " RetVal: TN4(8) RetAddr: TN7\n"
    "Global TNs:\n"
    " TN15 :- OP_IADD(TN8, TN10)\n"
    "\n"
    "---------------------------------------\n"
    "BB:5  /5   (nest_lev  2)I 0x00000004/00000000,\t\n"
    "  --> BB:6 (TAIL=BB:6)\n"
    "Global TNs:\n"
    " TN16 :- OP_ILT(TN9, $TN6 )\n"
    " TN17 :- OP_BAND(\"hi\", -3)\n"
    "\n"
    "---------------------------------------\n"
    "BB:6  /6   (nest_lev  0)  0x00000000/00000000,\t TB:1f\n"
    "  --> NOWHERE (BB_doivar_tn=TN2)\n"
    "Global TNs:\n"
    " TN3r :- OP_IADD(-3, TN5(16))\n"
    "\n";

// The unit is built before the capture starts, so the compared text is that of Dump_BBs alone.
TEST(UnitDump, BlocksOfEveryEndingType) {
    HandUnit u;
    TraceCapture t;
    Dump_BBs();
    EXPECT_EQ(t.text(), std::string(Golden_Blocks) + "THERE ARE NO DEAD BASIC BLOCKS\n");
}

TEST(UnitDump, RemovedBlocksAreListedAsDead) {
    HandUnit u;
    BB dead = {};
    // A number that none of the unit's blocks has, so the dead block is easy to tell apart in the
    // text.
    dead.BB_id = dead.BB_num = 9;
    dead.BB_ending_type = BB_GOTO;
    BB_goto(&dead) = u.b[1];
    Dead_BBs = &dead;
    TraceCapture t;
    Dump_BBs();
    // The list head is cleared before the comparison, because it points to a local block that ends
    // with this test.
    Dead_BBs = nullptr;
    EXPECT_EQ(t.text(), std::string(Golden_Blocks) +
                            "THE FOLLOWING BASIC BLOCKS ARE DEAD:\n"
                            "---------------------------------------\n"
                            "BB:9  /9   (nest_lev  0)  0x00000000/00000000,\t\n"
                            "  --> BB:1\n"
                            "Global TNs:\n"
                            "\n");
}

// Numbered TNs come first, then the literals. TN11 to TN17, the results of instructions, also show
// the instruction that defines them, while the hand-made TNs show size and flags.
TEST(UnitDump, EveryTnOfTheUnit) {
    HandUnit u;
    TraceCapture t;
    Print_All_TNs();
    EXPECT_EQ(t.text(),
              "----------  TNs -------------\n"
              "TN1::787(TN1) sz4 LIT HAS_VALUE\n"
              "TN2::sz4\n"
              "TN3::sz4 RADICAL\n"
              "TN4::sz8\n"
              "TN5::sz16 FLOAT\n"
              "TN6::sz4 DUMMY\n"
              "TN7:<<r3>>:sz4 PARM \"r3\"\n"
              "TN8::sz4 LOAD MTN2 IU5\n"
              "TN9::sz4 STORE MTN2\n"
              "TN10::sz4 CALL VIRTCALL CU2\n"
              "TN11::sz4 TN11 :- OP_IADD(TN2, 5)\n"
              "TN12::sz4 TN12 :- OP_PLACEHOLDER()\n"
              "TN13::sz4 TN13 :- OP_MACHINE(MOP_addi:787, TN2)\n"
              "TN14::sz8 TN14(8) :- OP_COPY(TN4(8))\n"
              "TN15::sz4 TN15 :- OP_IADD(TN8, TN10)\n"
              "TN16::sz4 TN16 :- OP_ILT(TN9, $TN6 )\n"
              "TN17::sz4 TN17 :- OP_BAND(\"hi\", -3)\n"
              "---------- Literal  TNs -------------\n"
              "TN1::5(TN1) sz4 LIT HAS_VALUE\n"
              "TN1::-3(TN1) sz4 LIT HAS_VALUE\n"
              "TN1::hi(TN1) sz4 LIT\n"
              "TN1::787(TN1) sz4 LIT HAS_VALUE\n");
}

}  // namespace
