// The hook-script harness: vxcgen's start-up in-process up to the global part, then the
// script's unit reads and hook calls in the given order, the output read back as text.
#include "tests/debuginfo/hook_script/hook_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "codegen/cgins.h"
#include "core/ir/aux_syms.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/run/flags.h"
#include "core/unit/ins.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_header.h"
#include "core/ir/ir_unit.h"
#include "core/md/md_unit_setup.h"
#include "core/support/memory.h"
#include "core/run/outputs.h"
#include "core/run/phase.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "debuginfo/dwarf2/dwarf2_locations.h"
#include "debuginfo/dwarf2/dwarf2_unit.h"
#include "debuginfo/hooks.h"
#include "regalloc/shared/gra.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace hookscript {

namespace {

// The TN and block names of the fixture's units, for the commands that name a TN.
std::vector<irw::UnitNames> Unit_Names;

// Throwing abandons the rest of the script and unwinds to in_process, which turns the message into
// a test failure. Being noreturn, it can end the value-returning readers below without a return
// statement.
[[noreturn]] void bad(const std::string &line, const char *why) {
    throw std::runtime_error("hook script: " + std::string(why) + ": " + line);
}

// Reads decimal only, unlike reg_row, which also accepts 0x and leading-zero forms.
int32_t number(std::istringstream &in, const std::string &line) {
    long long v;
    if (!(in >> v)) bad(line, "number expected");
    return int32_t(v);
}

// Local symbols have positive indices and globals negative ones. Locals are searched first, so a
// local hides a global of the same name, and the first match wins within each range.
ST *symbol(std::istringstream &in, const std::string &line) {
    std::string name;
    if (!(in >> name)) bad(line, "symbol name expected");
    for (int32_t i = 1; i <= N_Local_Syms; i++)
        if (ST *s = ST_From_Index(i); s && s->ST_name && name == s->ST_name) return s;
    for (int32_t i = -1; i >= -N_Global_Syms; i--)
        if (ST *s = ST_From_Index(i); s && s->ST_name && name == s->ST_name) return s;
    bad(line, "no such symbol");
}

// A register by its name in the register table ("r31", "f1", "lr"), or a row number.
int32_t reg_row(std::istringstream &in, const std::string &line) {
    std::string word;
    if (!(in >> word)) bad(line, "register expected");
    for (int32_t row = 0; row < CRDT_ROW_COUNT; row++)
        if (CRDT_Rows[row].CRDT_name && word == CRDT_Rows[row].CRDT_name) return row;
    // Base 0 lets the prefix choose the radix, so "31" and "0x1f" both give row 31. Characters
    // left over after the number make the word an error.
    char *end = nullptr;
    long v = strtol(word.c_str(), &end, 0);
    if (word.empty() || *end) bad(line, "no such register");
    return int32_t(v);
}

// Blocks count from 1 along the BB_next chain of the current unit. The test of k < 1 is needed
// because the loop does not run for 0 or a negative number and would leave bb at First_BB.
BB *block(std::istringstream &in, const std::string &line) {
    int32_t k = number(in, line);
    BB *bb = First_BB;
    for (int32_t i = 1; bb && i < k; i++) bb = bb->BB_next;
    if (!bb || k < 1) bad(line, "no such block");
    return bb;
}

// Instructions count from 1 as well, along the block's INSCH chain; the result is the instruction
// that the chain element points to.
INS *ir_instruction(BB *bb, int32_t k, const std::string &line) {
    INSCH *c = bb->BB_firstINSCH;
    for (int32_t i = 1; c && i < k; i++) c = c->INSCH_next;
    if (!c || k < 1) bad(line, "no such instruction");
    return c->INSCH_ins;
}

// A TN of the current unit by its fixture name; "none" is no TN.
TN *tn_named(std::istringstream &in, const std::string &line) {
    std::string name;
    if (!(in >> name)) bad(line, "TN name expected");
    if (name == "none") return nullptr;
    for (const irw::UnitNames &u : Unit_Names) {
        // The same TN name may occur in several units, so only the names of the unit being held
        // count. The number is checked against Current_TN before TN_Table is indexed, and a failed
        // check leaves the loop for the error below.
        if (!Cur_PU_Name || u.name != Cur_PU_Name) continue;
        auto it = u.tns.find(name);
        if (it == u.tns.end() || it->second <= 1 || it->second >= Current_TN || !TN_Table[it->second]) break;
        return TN_Table[it->second];
    }
    bad(line, "no such TN in the current unit");
}

// The tag a symbol's entry would have: a formal's for storage class FORMAL or ST_flags bit 15.
int32_t tag_of(std::istringstream &in, const ST *s) {
    // A number written after the symbol overrides the choice. Without one, the symbol itself
    // decides between 0x05, DWARF's tag for a formal parameter, and 0x34, its tag for a variable.
    long long tag;
    if (in >> tag) return int32_t(tag);
    return ST_Sclass(s) == SC_FORMAL || (s->ST_flags & (1u << 15)) ? 0x05 : 0x34;
}

// Reads units in file order until the one named, releasing each one passed over.
void read_unit_named(const std::string &name, int32_t &units_left, bool &unit_held, const std::string &line) {
    // Units are read forward only, and the caller's count drops with each read. With units a and
    // b, "unit b" passes over a, and a later "unit a" fails because no units are left.
    while (units_left > 0) {
        // False only before the first read, so pu_release is not called until there is a unit to
        // release.
        if (unit_held) pu_release();
        Aux_Reset();
        Read_PU(-2);
        units_left--;
        unit_held = true;
        if (Cur_PU_Name && name == Cur_PU_Name) return;
    }
    bad(line, "no such unit");
}

// Runs one command per line: the first word picks the branch and the operands are read left to
// right from the same stream. State set by one command, such as the current unit or the tracking
// mode, stays in force for those after it.
void run_script(const std::string &script, int32_t units) {
    // The machine instruction of slots 13 and 16 lives as long as the script.
    std::vector<char> cg_storage(CGINS_Bytes(1));
    // The size comes from CGINS_Bytes at run time, so the record lies in a byte buffer. Commands
    // that use it clear it first, so that no field carries over from an earlier command.
    CGINS *cg = reinterpret_cast<CGINS *>(cg_storage.data());
    // The IR instruction of a "write" command, and the register-copy records of "copy".
    std::vector<char> ins_storage(INS_Bytes(1));
    INS *fake = reinterpret_cast<INS *>(ins_storage.data());
    // The routines' own lists come back when the script ends, before the records go.
    struct COPIES {
        std::vector<std::unique_ptr<PARAM>> records;
        std::vector<std::pair<ST *, PARAM *>> heads;
        ~COPIES() {
            // Undone newest first, because one routine may have been changed twice. If its list
            // was L and two copies p1 and p2 were added, the saved heads are L and p1; restoring
            // p1 and then L ends at L, while the other order would leave p1, which is about to be
            // freed. This also runs when bad() throws.
            for (auto it = heads.rbegin(); it != heads.rend(); ++it) it->first->ST_params = it->second;
        }
    } copies;
    bool unit_held = false;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        // Everything from # on is dropped before the command is read, so the operands of "code"
        // and "text" cannot contain that character either.
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::string cmd;
        if (!(in >> cmd)) continue;
        if (cmd == "unit") {
            std::string name;
            in >> name;
            read_unit_named(name, units, unit_held, line);
        } else if (cmd == "begin_file") {
            Dbg_Hooks.begin_file();
        } else if (cmd == "end_file") {
            Dbg_Hooks.end_file();
        } else if (cmd == "setup" || cmd == "start" || cmd == "entry") {
            ST *s = symbol(in, line);
            int32_t l = number(in, line);
            (cmd == "setup" ? Dbg_Hooks.routine_setup : cmd == "start" ? Dbg_Hooks.routine_start : Dbg_Hooks.routine_entry)(s, l);
        } else if (cmd == "finish") {
            Dbg_Hooks.routine_finish(number(in, line));
        } else if (cmd == "end") {
            Dbg_Hooks.routine_end();
        } else if (cmd == "line") {
            Dbg_Hooks.line(number(in, line));
        } else if (cmd == "block_begin" || cmd == "block_end") {
            // The operands are read in separate statements because C++ does not fix the order in
            // which the arguments of one call are evaluated.
            int32_t scope = number(in, line);
            int32_t l = number(in, line);
            (cmd == "block_begin" ? Dbg_Hooks.block_begin : Dbg_Hooks.block_end)(scope, l);
        } else if (cmd == "label") {
            Dbg_Hooks.label(block(in, line));
        } else if (cmd == "set_loc") {
            DBG_LOC_REC rec{};
            rec.kind = number(in, line);
            rec.reg = reg_row(in, line);
            rec.reg2 = reg_row(in, line);
            rec.offset = number(in, line);
            // With no such hook in the installed set the command has no effect, but its operands
            // have still been read and checked.
            if (Dbg_Hooks.set_loc) Dbg_Hooks.set_loc(&rec);
        } else if (cmd == "reg_location") {
            BB *bb = block(in, line);
            int32_t k = number(in, line);
            memset(cg, 0, cg_storage.size());
            // This form uses a real instruction of the unit, found by block and position, whereas
            // "write" makes one up.
            cg->CGINS_ins = ir_instruction(bb, k, line);
            cg->CGINS_res_reg = int16_t(reg_row(in, line));
            std::string call;
            if (in >> call) {
                if (call != "call") bad(line, "\"call\" expected");
                cg->CGINS_flags |= CGF_CALL;
            }
            if (Dbg_Hooks.reg_location) Dbg_Hooks.reg_location(bb, cg);
        } else if (cmd == "write") {
            // May be null, since the script can say "none". The made-up instruction carries
            // nothing but this TN, and the hook gets no block.
            TN *tn = tn_named(in, line);
            memset(fake, 0, ins_storage.size());
            fake->INS_TN = tn;
            memset(cg, 0, cg_storage.size());
            cg->CGINS_ins = fake;
            cg->CGINS_res_reg = int16_t(reg_row(in, line));
            std::string call;
            if (in >> call) {
                if (call != "call") bad(line, "\"call\" expected");
                cg->CGINS_flags |= CGF_CALL;
            }
            if (Dbg_Hooks.reg_location) Dbg_Hooks.reg_location(nullptr, cg);
        } else if (cmd == "tracking") {
            Debug_Reg_Tracking = number(in, line);
        } else if (cmd == "collecting") {
            Dwarf2_Collecting = number(in, line);
        } else if (cmd == "mdt_setup") {
            MDT_Setup();
        } else if (cmd == "in_tn") {
            ST *s = symbol(in, line);
            TN *tn = tn_named(in, line);
            if (!tn) bad(line, "a TN expected");
            // Bits 8 and 9 of the flags hold the form; they are cleared before FORM_REG goes in so
            // that the old form does not mix with it. ST_ofst then holds the TN's number.
            s->ST_flags = (s->ST_flags & ~0x300u) | (uint32_t(FORM_REG) << 8);
            s->ST_ofst = tn->TN_number;
        } else if (cmd == "copy") {
            ST *routine = symbol(in, line);
            auto p = std::make_unique<PARAM>();
            p->PARAM_internal = symbol(in, line);
            p->PARAM_sym = symbol(in, line);
            p->PARAM_flags = PARAMINFO;
            // The old head is saved before the new record is linked in front of it, so the latest
            // copy comes first in the routine's list. The list only borrows the record:
            // copies.records owns it, and moving the unique_ptr there leaves its address
            // unchanged.
            copies.heads.push_back({routine, routine->ST_params});
            p->PARAM_next = routine->ST_params;
            routine->ST_params = p.get();
            copies.records.push_back(std::move(p));
        } else if (cmd == "location" || cmd == "location_block") {
            ST *s = symbol(in, line);
            (cmd == "location" ? Dwarf2_Put_Location : Dwarf2_Put_Location_Block)(s, tag_of(in, s));
        } else if (cmd == "external_copies") {
            Dwarf2_External_Copies(symbol(in, line));
        } else if (cmd == "loc_lists") {
            Dwarf2_Emit_Loc_Lists();
        } else if (cmd == "inline_begin") {
            int32_t scope = number(in, line);
            int32_t l = number(in, line);
            ST *s = symbol(in, line);
            if (Dbg_Hooks.inline_begin) Dbg_Hooks.inline_begin(scope, l, s);
        } else if (cmd == "no_code") {
            ST *s = symbol(in, line);
            if (Dbg_Hooks.routine_no_code) Dbg_Hooks.routine_no_code(s);
        } else if (cmd == "stmt_label") {
            BB *bb = block(in, line);
            memset(cg, 0, cg_storage.size());
            if (Dbg_Hooks.stmt_label) Dbg_Hooks.stmt_label(bb, cg);
        } else if (cmd == "code") {
            std::string rest;
            // Skips the blanks after the command word and keeps the rest of the line with its
            // inner spacing. "code" puts a tab in front, while "text" writes the line from the
            // first column.
            std::getline(in >> std::ws, rest);
            fprintf(Asm_Out_File, "\t%s\n", rest.c_str());
        } else if (cmd == "text") {
            std::string rest;
            std::getline(in >> std::ws, rest);
            fprintf(Asm_Out_File, "%s\n", rest.c_str());
        } else if (cmd == "mode") {
            Symbolic_Debug_Mode = number(in, line);
        } else {
            bad(line, "unknown command");
        }
    }
}


// Writes the fixture's IR file, runs body in-process with vxcgen's words and collects the output.
template <typename BODY>
Result in_process(const std::string &fixture, const std::vector<std::string> &flags, BODY body) {
    // Returned as it stands if the fixture does not build, with the failure already reported to
    // the test.
    Result r;
    irw::Output ir = irw::build(fixture);
    if (!ir.ok) {
        ADD_FAILURE() << "fixture line " << ir.line << ": " << ir.message;
        return r;
    }
    // Kept for tn_named, which needs the names while the script runs.
    Unit_Names = ir.units;
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("t.B"), std::string(ir.bytes.begin(), ir.bytes.end()));
    std::vector<std::string> words = {"vxcgen", "-b", dir.file("t.B"), "-s", dir.file("t.s"), "-d", dir.file("t.D")};
    words.insert(words.end(), flags.begin(), flags.end());
    {
        InProcess ip;
        std::string script_error;
        {
            CaptureFd err(2), out(1);
            Argv argv(words);
            try {
                // An exception that leaves the body skips this assignment, so r.status keeps its
                // initial value.
                r.status = exit_status_of([&] { body(argv); });
            } catch (const std::runtime_error &e) {
                script_error = e.what();
            }
            // Pushes buffered assembly text out to t.s, also after a script that stopped early.
            if (Asm_Out_File) fflush(Asm_Out_File);
            r.err = err.text();
            r.out = out.text();
        }
        // Reported once standard output is the test's own again.
        if (!script_error.empty()) ADD_FAILURE() << script_error;
        // The hook set is global to the process, so hooks installed during this run would
        // otherwise still be in place for the next test.
        Install_Null_Hooks();
    }
    r.text = vxtest::read_file(dir.file("t.s"));
    return r;
}

}  // namespace

// Does the start-up steps itself instead of calling Vxcgen_Main, so that the script decides which
// units are read and which hooks are called. Flags come first because the later steps use what
// they set, and the header supplies the unit count that read_unit_named counts down.
Result run(const std::string &fixture, const std::string &script, const std::vector<std::string> &flags) {
    return in_process(fixture, flags, [&](Argv &argv) {
        Parse_Flags(argv.argc(), argv.argv());
        Open_Outputs();
        int32_t units = Read_IR_Header(IR_File_Name);
        if (Suppress_Debug) Install_Null_Hooks();
        run_script(script, units);
    });
}

// Runs the whole of Vxcgen_Main with no script; before_units reaches it through the global
// GRA_Observer and may be null.
Result compile(const std::string &fixture, const std::vector<std::string> &flags, void (*before_units)()) {
    Result r = in_process(fixture, flags, [&](Argv &argv) {
        GRA_Observer = before_units;
        Vxcgen_Main(argv.argc(), argv.argv());
    });
    // Cleared so that a later run in this process does not call this test's function.
    GRA_Observer = nullptr;
    return r;
}

}  // namespace hookscript
