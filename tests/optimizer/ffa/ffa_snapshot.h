// The flow-free analysis as a test sees it: a fixture is compiled in process, and right after
// the analysis of each unit (FFA_Observer) its tables are copied into plain containers, together
// with the unit's blocks, instructions and TN flags as they stand then, so that a test compares
// sets by the fixture's TN names and no later phase can disturb what it reads. A table that is
// missing (never made, or already released) reads as empty.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ipawrite/ipawrite.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

struct FfaInsn {
    int32_t cell = 0;            // the cell's number in this snapshot (1 .., walk order of the blocks)
    int32_t opcode = 0;
    std::string name;            // the opcode's name
    int32_t result = 0;          // the result TN's number, 0 for none
    std::vector<int32_t> opnds;  // operand TN numbers (1 for a literal, 0 for none)
    std::vector<int64_t> lits;   // per operand: the literal's value when it has one, else 0
    std::string text;            // "OP_IADD 12 = 10 1"
};

struct FfaBlock {
    int32_t num = 0;         // the final number (index of Opt_BB_Table)
    int32_t rgn = -1;        // the region whose slice holds it
    uint32_t flags = 0;      // BB_flag
    int32_t pe_origin = -1;  // for a PE, the block whose exit it stands for
    int32_t ph_region = -1;  // for a PH, the region it stands for
    int32_t ending = 0;      // BB_ending_type
    std::vector<int32_t> succs, preds;
    std::vector<int32_t> ending_tns;  // TNs the block's ending reads
    std::vector<FfaInsn> insns;
};

struct FfaTn {
    uint32_t flags = 0;
    int32_t size = 0;
    int32_t match = 0;          // the XTN's match TN, 0 without one
    uint32_t xtn_flags = 0;
    int32_t def_opcode = 0;     // the opcode of its defining instruction, 0 without one
    std::set<int32_t> alias;    // the XTN's alias vector (for a call: what it may write)
    std::set<int32_t> ref;      // for a call: what it may read
};

struct FfaRegion {
    int32_t parent = -1;
    uint32_t flags = 0;
    int32_t hdrbbnum = 0, lastbbnum = 0, tncnt = 0;
    std::set<int32_t> Ref, Mod, Inv, Var_Def, Mem_Bivs, Cands, Cands_Mul, Cands_Add, Copy_Cands, Cand_Inv_First,
        Cand_Negated, Copied_Cands;
    std::vector<int32_t> Bivs, Cand_List, Hdr_Steps;
    std::vector<std::string> Hdr_Cells, Copies;  // instruction texts
    std::vector<int32_t> Hdr_Cell_Ids;           // FfaInsn::cell of each header cell, 0 when not in a block
};

struct FfaSnapshot {
    std::string unit;                        // the routine's name
    std::map<std::string, int64_t> names;   // the fixture's TN names
    int32_t opt_last_tn = 0, current_tn = 0, max_tncnt = 0;
    int32_t region_count = 0;
    std::vector<FfaRegion> regions;          // by region number
    std::vector<FfaBlock> blocks;            // by final number
    std::map<int32_t, FfaTn> tns;            // every regular TN of the unit
    std::set<int32_t> Biv_TNs, Biv_Step_Values, Biv_Mem_TNs, Iv_Step_TNs, Iv_Valid_Steps, Iv_Sub_Steps, Volatile_TNs,
        Opt_Ref_TNs, Arith_TNs, Unit_Inv;
    std::map<int32_t, std::vector<int32_t>> Biv_Steps, Biv_Rgns, Cand_Ivs, Cand_Rgns, Iv_Step_Rgns, Use_Lists,
        Iv_Derived, Copy_Targets;
    std::map<int32_t, int32_t> Iv_Incr;     // step -> increment, for the members of Iv_Step_TNs
    int32_t No_Copy_Cands = 0, Max_Rgn_Cands = 0, First_Biv = -1, Last_Biv = -1, Store_Site_Count = 0;
    int32_t Max_Rgn_Copies = 0;
    int32_t Higher_Iterations = 0;  // of the unit's last higher-level candidate search
};

struct FfaRun {
    int status = -1;  // vxcgen's status; -1 when it returned without one
    bool stopped = false;  // the run was ended right after the first unit's analysis
    std::string out, err;
    std::vector<FfaSnapshot> units;  // one per analysed unit, in order
};

// Builds the fixture's IR (and the minimal unit file beside it), runs vxcgen on it with the
// options, and snapshots every unit's tables after the analysis. A bad fixture gives status -2
// and the writer's message in err. With stop_after_analysis the run ends right after the first
// unit's analysis (later phases neither run nor can fail on a unit written only to be analysed).
FfaRun Run_Ffa_Fixture(const std::string &fixture_text, const std::vector<std::string> &options,
                       bool stop_after_analysis = false);
// Writes the fixture's IR and unit file into dir (f.B and f.I beside it) and gives the words of
// the vxcgen command that compiles them with the options (assembly into f.s).
std::vector<std::string> Ffa_Compile_Words(const irw::Output &ir, const ipw::Output &units, vxtest::TempDir &dir,
                                           const std::vector<std::string> &options);
// A fixture already built (ir) compiled by vxcgen in process with the options, the
// flow-sensitive analysis's seam set to `observe` for the run: vxcgen's status (134 for an
// internal stop; -2 with the message in err when no unit file can be made) and its output.
struct SeamRun {
    int status = -1;
    std::string out, err;
};
SeamRun Run_With_Fsa_Seam(const irw::Output &ir, const std::vector<std::string> &options, void (*observe)(int32_t));
// The text of tests/optimizer/ffa/fixtures/NAME.
std::string Ffa_Fixture_Text(const std::string &name);

// The number of the fixture's TN NAME in the unit, 0 when it has none.
int tn(const FfaSnapshot &s, const std::string &name);
// The fixture's name of TN number n ("#n" for one it does not name).
std::string tn_name(const FfaSnapshot &s, int32_t n);
// A set written with the fixture's names, "{i, k}", for messages.
std::string tn_names(const FfaSnapshot &s, const std::set<int32_t> &set);
// The snapshot of the unit called NAME, null when none was taken.
const FfaSnapshot *Ffa_Unit(const FfaRun &run, const std::string &name);
