// The per-unit machine set-up: binding the dedicated TNs to their rows, the frame segments with
// their alternates, the state saved on the first unit and put back after every unit, the
// segment dump, and the frame pointer's overlapping rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/run/controls.h"
#include "core/md/dedicated_regs.h"
#include "core/ir/frame_segments.h"
#include "core/md/md_unit_setup.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

using irtest::TraceCapture;
using irtest::UnitScope;

// The file's and the unit's segment symbols, distinct records.
struct SegmentSymbols {
    // The records are zero-filled and serve only by address: each global below gets its own
    // object, so comparing a segment's base_sym shows exactly which symbol was chosen.
    ST stack = {}, frame = {}, data = {}, rdata = {}, near = {}, near2 = {}, bss = {}, str = {}, cons = {},
       lit = {}, flen = {};
    SegmentSymbols() {
        Stack_Sym = &stack;
        Frame_Sym = &frame;
        Data_Sym = &data;
        Rdata_Sym = &rdata;
        Near_Data_Sym = &near;
        Near_Data2_Sym = &near2;
        Bss_Sym = &bss;
        String_Sym = &str;
        Const_Sym = &cons;
        Literal_Sym = &lit;
        Frame_Len_Sym = &flen;
    }
    // The globals point into this object, so they are set to null before its records go away.
    // Earlier values are not put back.
    ~SegmentSymbols() {
        Stack_Sym = Frame_Sym = Data_Sym = Rdata_Sym = Near_Data_Sym = Near_Data2_Sym = nullptr;
        Bss_Sym = String_Sym = Const_Sym = Literal_Sym = Frame_Len_Sym = nullptr;
    }
};

// A run's machine description as configuration leaves it, restored at the end.
struct MachineScope {
    // Each test declares this first, so its destructor runs last, after the unit and the segment
    // symbols are gone. The resets clear what an earlier test may have left before the register
    // sets are built.
    MachineScope() {
        MDT_Reset();
        MD_Dedicated_Reset();
        Frame_Segments_Reset();
        MD_Init_Register_Sets();
        Symbolic_Debug_Mode = 0;
    }
    ~MachineScope() {
        MDT_Reset();
        // MDT_Restore leaves the frame-pointer row bound to its TN, so the bindings are cleared
        // here; otherwise the next test would start with rows pointing at TNs of a unit that has
        // ended.
        for (CRDT &row : CRDT_Rows) row.CRDT_tn = nullptr;
        Frame_Segments_Reset();
        MD_Init_Register_Sets();
        Symbolic_Debug_Mode = 0;
    }
};

// The dedicated TNs of one unit, numbered from 2 in this order.
void make_dedicated(bool pic) {
    // The order fixes the numbers, Sp_TN as TN2, FP_tn as TN3, Near_Data_TN as TN4 and
    // Near_Data2_TN as TN5, and the expected segment dump prints them. Moving a line here means
    // editing that text.
    Sp_TN = Gen_TN(4, 0);
    FP_tn = Gen_TN(4, 0);
    Near_Data_TN = Gen_TN(4, 0);
    Near_Data2_TN = Gen_TN(4, 0);
    Ep_TN = Gen_TN(4, 0);
    Rp_TN = Gen_TN(4, 0);
    Rp_Actual_TN = Gen_TN(4, 0);
    Ctr_TN = Gen_TN(4, 0);
    Zero_TN = Gen_TN(4, 0);
    // Set to null explicitly because these are globals and could still hold TNs of the unit
    // before.
    Data_TN = Rdata_TN = Zero_I8_TN = Zero_R4_TN = Zero_R8_TN = Arg_TN = PIC_Base_Text_TN = nullptr;
    // Made last, so that choosing pic does not shift the numbers of the other TNs.
    PIC_Base_TN = pic ? Gen_TN(4, 0) : nullptr;
}

// Two TNs can have the same TN_reg, but a row has room for one CRDT_tn. Callers pass owns_row as
// false for the TN that shares a row without being the one recorded there.
void expect_bound(TN *tn, int32_t row, bool owns_row) {
    ASSERT_NE(tn, nullptr);
    EXPECT_EQ(tn->TN_reg, row);
    EXPECT_TRUE(tn->TN_flags & TN_PARM);
    if (owns_row) {
        EXPECT_EQ(CRDT_Rows[row].CRDT_tn, tn) << "row " << row;
    }
}

// Copies the words out of the set, so a snapshot keeps its values when the live set is changed
// afterwards.
std::vector<uint32_t> words(const BV *set) { return std::vector<uint32_t>(set->words, set->words + 3); }

// The constructor reads the live machine state, so writing Snapshot() at any point captures that
// moment. Sets and counts are appended in a fixed order, which lets == compare two snapshots
// element by element.
struct Snapshot {
    std::vector<std::vector<uint32_t>> sets;
    std::vector<int32_t> counts;
    uint16_t fp_flags;
    Snapshot() {
        for (const BV &s : MD_Run_Sets) sets.push_back(words(&s));
        for (int k = 0; k < REG_KIND_COUNT; k++)
            for (int j = 0; j < 3; j++) {
                sets.push_back(words(&MD_Kind_Sets[k][j]));
                counts.push_back(MD_Kind_Counts[k][j]);
            }
        for (const RCLASS &c : RClass_Rows) sets.push_back(words(c.RC_set));
        // Only the flags of the frame-pointer row are kept. Its CRDT_tn is left out on purpose,
        // because the restore does not undo that binding and the comparison would fail.
        fp_flags = CRDT_Rows[MD_Dedicated.fp].CRDT_flags;
    }
    bool operator==(const Snapshot &o) const { return sets == o.sets && counts == o.counts && fp_flags == o.fp_flags; }
};

TEST(MdtSetup, BindsEveryDedicatedTnAndPicBaseTakesTheRtocRow) {
    MachineScope machine;
    SegmentSymbols syms;
    {
        UnitScope unit;
        make_dedicated(true);
        MDT_Setup();
        expect_bound(Sp_TN, 85, true);
        expect_bound(FP_tn, 35, true);
        expect_bound(Ep_TN, 26, true);
        expect_bound(Rp_TN, 89, true);
        expect_bound(Rp_Actual_TN, 89, false);  // same row as Rp_TN: the row keeps Rp_TN
        EXPECT_EQ(CRDT_Rows[89].CRDT_tn, Rp_TN);
        expect_bound(Near_Data_TN, 87, true);
        // With a PIC base both TNs have register row 86, but the row records PIC_Base_TN. The next
        // unit has no PIC base, and there Near_Data2_TN owns the same row.
        expect_bound(Near_Data2_TN, 86, false);
        expect_bound(PIC_Base_TN, 86, true);
        expect_bound(Ctr_TN, 34, true);
        EXPECT_FALSE(Zero_TN->TN_flags & TN_PARM);  // row 0: no register
        EXPECT_EQ(Zero_TN->TN_reg, 0);
        // The first set-up must leave the saved-state flag on; the restore after each unit depends
        // on that saved copy.
        EXPECT_EQ(MDT_State_Saved, 1);
        MDT_Restore();
    }
    {
        UnitScope unit;
        make_dedicated(false);
        MDT_Setup();
        expect_bound(Near_Data2_TN, 86, true);
        MDT_Restore();
    }
    {
        // A unit with none of the optional TNs.
        UnitScope unit;
        // make_dedicated is not called in this unit, so segments 1 and 12 must end up with no base
        // TN rather than one from an earlier unit.
        MDT_Reset();
        MDT_Setup();
        EXPECT_EQ(Frame_Segs[1].base_tn, nullptr);
        EXPECT_EQ(Frame_Segs[12].base_tn, nullptr);
        MDT_Restore();
    }
}

TEST(MdtSetup, WhatAUnitNarrowsLeavesNoTraceAfterTheRestore) {
    MachineScope machine;
    SegmentSymbols syms;
    // Taken before the first set-up, so both units below are compared with the state that
    // configuration left.
    Snapshot before;
    {
        UnitScope unit;
        make_dedicated(false);
        MDT_Setup();
        BV_Clear_Bit(&MD_Run_Sets[0], 3);
        BV_Clear_Bit(&MD_Run_Sets[1], 40);
        BV_Clear_Bit(RClass_Rows[1].RC_set, 35);
        BV_Clear_Bit(&MD_Kind_Sets[0][2], 35);
        // The count goes down together with the bit cleared above, as the two describe the same
        // set. The restore has to bring back both.
        MD_Kind_Counts[0][2]--;
        BV_Set_Bit(&MD_Kind_Sets[1][0], 13);
        // Only two flags of this row are cleared. The cast is needed because ~ works on int and
        // the field is 16 bits wide.
        CRDT_Rows[MD_Dedicated.fp].CRDT_flags &= uint16_t(~(CRF_ALLOC | CRF_PRESERVED));
        // Shows that the edits are visible to Snapshot at all; without this the equality after the
        // restore could hold for a snapshot that compares nothing useful.
        EXPECT_FALSE(Snapshot() == before);
        MDT_Restore();
        EXPECT_TRUE(Snapshot() == before);
        // The restore keeps the unit's binding of the frame-pointer row.
        EXPECT_EQ(CRDT_Rows[35].CRDT_tn, FP_tn);
    }
    {
        UnitScope unit;
        make_dedicated(false);
        MDT_Setup();  // the state is not saved again
        BV_Clear_Bit(&MD_Run_Sets[0], 7);
        MDT_Restore();
        // Compared with the snapshot from before the first unit, so the copy saved then must have
        // survived the changes of both units.
        EXPECT_TRUE(Snapshot() == before);
    }
}

TEST(MdtSetup, FramePointerUnitsUseTheAlternatesUntilTheRestore) {
    MachineScope machine;
    SegmentSymbols syms;
    {
        UnitScope unit;
        make_dedicated(false);
        Symbolic_Debug_Mode = 0x18;
        MDT_Setup();
        // The test makes the exchange itself after the set-up. Segments 1, 3 and 5 have alternates
        // and move to the frame symbols; segment 4 has none and stays on the stack symbol.
        Swap_Frame_Segments();
        for (int32_t seg : {1, 3, 5}) {
            EXPECT_EQ(Frame_Segs[seg].base_sym, Frame_Sym) << seg;
            EXPECT_EQ(Frame_Segs[seg].base_tn, FP_tn) << seg;
            EXPECT_EQ(Frame_Segs[seg].offset_var, SZV_FRAME) << seg;
        }
        EXPECT_EQ(Frame_Segs[4].base_sym, Stack_Sym);
        EXPECT_EQ(Frame_Segs[3].deferred_sym, Frame_Len_Sym);
        MDT_Restore();
        // The test set 0x18, and the restore must have dropped the 0x10 bit so that it does not
        // reach the next unit. The other bit is not checked.
        EXPECT_EQ(Symbolic_Debug_Mode & 0x10, 0);
    }
    {
        UnitScope unit;
        make_dedicated(false);
        MDT_Setup();
        // The unit before ended with the segments exchanged, so this also shows that the exchange
        // does not carry over.
        for (int32_t seg : {1, 3, 5}) {
            EXPECT_EQ(Frame_Segs[seg].base_sym, Stack_Sym) << seg;
            EXPECT_EQ(Frame_Segs[seg].base_tn, Sp_TN) << seg;
            EXPECT_EQ(Frame_Segs[seg].offset_var, SZV_STACK) << seg;
        }
        // One element more than the segment count, because segments are numbered from 1. The
        // copies are whole arrays so that memcmp covers all rows at once.
        FRAME_SEG rows[FRAME_SEG_COUNT + 1], alts[FRAME_SEG_COUNT + 1];
        memcpy(rows, Frame_Segs, sizeof rows);
        memcpy(alts, Frame_Seg_Alts, sizeof alts);
        Swap_Frame_Segments();
        EXPECT_NE(memcmp(rows, Frame_Segs, sizeof rows), 0);
        // The exchange is its own inverse: after two calls both the rows and the alternates must
        // be byte for byte what they were.
        Swap_Frame_Segments();
        EXPECT_EQ(memcmp(rows, Frame_Segs, sizeof rows), 0);
        EXPECT_EQ(memcmp(alts, Frame_Seg_Alts, sizeof alts), 0);
        MDT_Restore();
    }
}

TEST(MdtSetup, NearDataRowsKeepWhatTheyHadWithoutTheirTn) {
    MachineScope machine;
    SegmentSymbols syms;
    UnitScope unit;
    make_dedicated(false);
    MDT_Setup();
    TN *first_near = Frame_Segs[12].base_tn;
    EXPECT_EQ(first_near, Near_Data_TN);
    // Without the TN, running the segment set-up again must leave row 12 with the base TN it
    // already had instead of writing null over it.
    Near_Data_TN = nullptr;
    Setup_Frame_Segments();
    EXPECT_EQ(Frame_Segs[12].base_tn, first_near);
    EXPECT_EQ(Frame_Segs[12].offset_var, SZV_NEAR_DATA);
    Init_Frame_Segments();
    EXPECT_EQ(Frame_Segs[9].base_sym, String_Sym);
    EXPECT_EQ(Frame_Seg_Alts[1].base_sym, Frame_Sym);
    MDT_Restore();
}

TEST(MdtSetup, FramePointerRelatives) {
    MachineScope machine;
    SegmentSymbols syms;
    // Two overlapping rows are saved and put back.
    BV *no = CRDT_Rows[35].CRDT_non_overlap;
    // A bit cleared in the non-overlap set makes that row a relative of the frame-pointer row,
    // here rows 53 and 36. This has to happen before MDT_Setup, which is where the relatives are
    // collected.
    BV_Clear_Bit(no, 53);
    BV_Clear_Bit(no, 36);
    {
        UnitScope unit;
        MDT_Setup();
        uint16_t f53 = CRDT_Rows[53].CRDT_flags;
        CRDT_Rows[53].CRDT_flags = 0;
        CRDT_Rows[36].CRDT_flags = 0;
        CRDT_Rows[37].CRDT_flags = 0;  // not a relative: stays changed
        MDT_Restore();
        EXPECT_EQ(CRDT_Rows[53].CRDT_flags, f53);
        // The original value was not kept for row 36, so only its return from zero is tested,
        // whereas row 53 is compared exactly.
        EXPECT_NE(CRDT_Rows[36].CRDT_flags, 0);
        EXPECT_EQ(CRDT_Rows[37].CRDT_flags, 0);
    }
    // Drops the saved state so that the next MDT_Setup collects the relatives afresh. The register
    // sets are built again as well, which is why rows 53 and 36 are cleared a second time below to
    // make three with row 37.
    MDT_Reset();
    MD_Init_Register_Sets();
    // A third one stops the run.
    BV_Clear_Bit(no, 53);
    BV_Clear_Bit(no, 36);
    BV_Clear_Bit(no, 37);
    UnitScope unit;
    // The message text is searched for in what was captured, so internal text must be switched on
    // while the first stop runs.
    mdtest::ShowInternalText show;
    auto r = mdtest::run_stopping([] { MDT_Setup(); });
    EXPECT_NE(r.err.find("More than 2 relatives of FP -- must upgrade"), std::string::npos) << r.err;
    // The stop cut the set-up short, so the state is reset before it is tried again.
    MDT_Reset();
    // Turns the text off inside the call; the destructor of show later puts back the word it
    // saved. This run looks only at the exit status, in its low byte.
    auto quiet = mdtest::run_stopping([] {
        Trace_State.word4 &= ~4u;
        MDT_Setup();
    });
    EXPECT_EQ(quiet.status & 0xFF, 25);
    // Row 37 was set to 0 earlier and is not covered by the restore, so its flags are written back
    // by hand for the tests that follow.
    CRDT_Rows[37].CRDT_flags = 0x240D;
}

// Segments 1, 3 and 5 are followed by an "Alternate:" block because they are the ones with a
// frame-pointer form. The TN numbers come from the order in make_dedicated and the register rows
// from the bindings made in the same set-up.
const char *const Golden_Segments =
    "Local Variables (segment 1):\n\tbase is Stack_Sym\n\ttn is TN2\n\t\tTN is always bound to reg 85 => \"sp\"\n"
    "\tfirst offset is 24\n\tcurrent offset is Stack_Size\n\tdeferred offset is (null)\n\t\tAlloc via INCR\n\n"
    "Alternate:\n"
    "Local Variables (segment 1):\n\tbase is Frame_Sym\n\ttn is TN3\n\t\tTN is always bound to reg 35 => \"r31\"\n"
    "\tfirst offset is 24\n\tcurrent offset is Frame_Size\n\tdeferred offset is (null)\n\t\tAlloc via INCR\n\n"
    "Local Static Variables (segment 2):\n\tbase is Data_Sym\n\ttn is (TN is NULL)\n"
    "\tfirst offset is 0\n\tcurrent offset is Data_Size\n\tdeferred offset is (null)\n\t\tAlloc via INCR\n\n"
    "Formal Arguments (segment 3):\n\tbase is Stack_Sym\n\ttn is TN2\n\t\tTN is always bound to reg 85 => \"sp\"\n"
    "\tfirst offset is 56\n\tcurrent offset is Stack_Size\n\tdeferred offset is Frame_Len_Sym\n\t\tAlloc via INCR\n\n"
    "Alternate:\n"
    "Formal Arguments (segment 3):\n\tbase is Frame_Sym\n\ttn is TN3\n\t\tTN is always bound to reg 35 => \"r31\"\n"
    "\tfirst offset is 56\n\tcurrent offset is Frame_Size\n\tdeferred offset is Frame_Len_Sym\n\t\tAlloc via INCR\n\n"
    "Actual Arguments (segment 4):\n\tbase is Stack_Sym\n\ttn is TN2\n\t\tTN is always bound to reg 85 => \"sp\"\n"
    "\tfirst offset is 56\n\tcurrent offset is Stack_Size\n\tdeferred offset is (null)\n\t\tAlloc via INCR\n\n"
    "Compiler-Generated Temporary Variables (segment 5):\n\tbase is Stack_Sym\n\ttn is TN2\n"
    "\t\tTN is always bound to reg 85 => \"sp\"\n"
    "\tfirst offset is 24\n\tcurrent offset is Stack_Size\n\tdeferred offset is (null)\n\t\tAlloc via INCR\n\n"
    "Alternate:\n"
    "Compiler-Generated Temporary Variables (segment 5):\n\tbase is Frame_Sym\n\ttn is TN3\n"
    "\t\tTN is always bound to reg 35 => \"r31\"\n"
    "\tfirst offset is 24\n\tcurrent offset is Frame_Size\n\tdeferred offset is (null)\n\t\tAlloc via INCR\n\n"
    "Return Address (segment 6):\n\tbase is (null)\n\ttn is (TN is NULL)\n"
    "\tfirst offset is 0\n\tcurrent offset is (null)\n\tdeferred offset is (null)\n\t\tunique item (no allocation)\n\n"
    "Local Data (segment 7):\n\tbase is Data_Sym\n\ttn is (TN is NULL)\n"
    "\tfirst offset is 0\n\tcurrent offset is Data_Size\n\tdeferred offset is (null)\n\t\tAlloc via INCR\n\n"
    "Local Read-Only Data (segment 8):\n\tbase is Rdata_Sym\n\ttn is (TN is NULL)\n"
    "\tfirst offset is 0\n\tcurrent offset is Rdata_Size\n\tdeferred offset is (null)\n\t\tAlloc via INCR\n\n"
    "Read-Only String Data (segment 9):\n\tbase is String_Sym\n\ttn is (TN is NULL)\n"
    "\tfirst offset is 0\n\tcurrent offset is String_Size\n\tdeferred offset is (null)\n\t\tAlloc via INCR\n\n"
    "Read-Only CONST Data (segment 10):\n\tbase is Const_Sym\n\ttn is (TN is NULL)\n"
    "\tfirst offset is 0\n\tcurrent offset is Const_Size\n\tdeferred offset is (null)\n\t\tAlloc via INCR\n\n"
    "Read-Only Literal Data (segment 11):\n\tbase is Const_Sym\n\ttn is (TN is NULL)\n"
    "\tfirst offset is 0\n\tcurrent offset is Const_Size\n\tdeferred offset is (null)\n\t\tAlloc via INCR\n\n"
    "unknown (segment 12):\n\tbase is Near_Data_Sym\n\ttn is TN4\n\t\tTN is always bound to reg 87 => \"r13\"\n"
    "\tfirst offset is 0\n\tcurrent offset is Near_Data_Size\n\tdeferred offset is (null)\n\t\tAlloc via INCR\n\n"
    "unknown (segment 13):\n\tbase is Near_Data2_Sym\n\ttn is TN5\n\t\tTN is always bound to reg 86 => \"rtoc\"\n"
    "\tfirst offset is 0\n\tcurrent offset is Near_Data2_Size\n\tdeferred offset is (null)\n\t\tAlloc via INCR\n\n";

TEST(MdtSetup, SegmentDumpUnderTr24) {
    MachineScope machine;
    SegmentSymbols syms;
    UnitScope unit;
    make_dedicated(false);
    // MDT_Setup writes the dump itself when this switch is on. The switch is turned off before the
    // comparison, because an EXPECT failure does not end the test and later set-ups must not dump.
    Trace_State.dump_bbs[24] = 1;
    TraceCapture cap;
    MDT_Setup();
    Trace_State.dump_bbs[24] = 0;
    EXPECT_EQ(cap.text(), Golden_Segments);
    MDT_Restore();
}

}  // namespace
