// Runs vxcgen in the test up to the first unit's global register allocation, then runs the
// unit's code generation from the allocation observer and records the blocks before the run is
// ended by a throw, so that the machine lists are seen while their unit is alive.
#include "tests/codegen/expand/expand_fixtures_run.h"

#include <cstring>
#include <map>
#include <sstream>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/code_generation.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/run/run.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "tests/codegen/test_reg_assign.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/ipawrite/ipawrite.h"
#include "tests/support/irwrite/irwrite.h"
#include "tests/support/test_support.h"

namespace {

struct Recorded {};  // thrown by the observer once the unit is recorded
// Where record_block appends its blocks: the vector of the ExpansionRun being filled. It is set
// just before the run starts and cleared after it, and record_block uses it without a null check,
// so the recording functions must not be called outside that span.
std::vector<RecordedBlock> *Sink = nullptr;

// Opcodes that Record_CGINS never marks as real, whatever CGINS_Is_Real_Insn says of them.
// Gas_Source leaves them out of the assembly source, apart from labels, which it writes under a
// name.
bool pseudo(int32_t op) { return op == MOP_gprcombine || op == MOP_label || op == MOP_lineno || op == MOP_scope; }

}  // namespace

namespace {

// A leaf naming a spill temporary, which carries the spill-home mark (ST_flags bit 0).
bool is_home(const ND *t) {
    if (!t || t->ND_op != TK_ID || !t->ND_val) return false;
    return (static_cast<const ST *>(t->ND_val)->ST_flags & 1u) != 0;
}

}  // namespace

RecordedInsn Record_CGINS(CGINS *c) {
    RecordedInsn r;
    const INS *ins = c->CGINS_ins;
    const ND *tree = ins->INS_AST;
    // Both directions are matched: the tree is either the home's leaf itself or a TO_LET whose
    // first kid is that leaf. The kid count is tested first because ND_Kid is asked for kid 0.
    r.home = is_home(tree) || (tree && tree->ND_op == TO_LET && ND_Kid_Count(tree) > 0 && is_home(ND_Kid(tree, 0)));
    r.opcode = ins->INS_opcode;
    const OPDT *row = Opdt_Row(r.opcode);
    r.name = row && row->OPDT_name ? row->OPDT_name : Op_Name(r.opcode);
    r.flags = c->CGINS_flags;
    r.real = CGINS_Is_Real_Insn(c) && !pseudo(r.opcode);
    if (ins->INS_TN) {
        r.result = ins->INS_TN->TN_number;
        r.result_dummy = (ins->INS_TN->TN_flags & TN_DUMMY) != 0;
    }
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        // A null operand still gets an entry, of kind NONE, so that opnds[k] keeps the machine
        // operand's index. Gas_Source depends on this when it takes a branch target by its
        // position.
        const TN *t = ins->INS_opnd[k];
        RecordedOperand o;
        if (!t) {
        } else if (!TN_Is_Literal(t)) {
            o.kind = RecordedOperand::REG;
            o.value = t->TN_number;
        } else if (t->TN_flags & TN_HAS_VALUE) {
            o.kind = RecordedOperand::VALUE;
            o.value = t->TN_litvalue;
        } else {
            o.kind = RecordedOperand::TEXT;
            o.text = t->TN_litstring ? t->TN_litstring : "";
        }
        r.opnds.push_back(o);
    }
    return r;
}

std::string CGINS_Class_Error(const CGINS *c) {
    const OPDT *row = Opdt_Valid_Row(c->CGINS_ins->INS_opcode);
    // Opcodes without a valid row, or whose row is not a machine row, have no field descriptors to
    // compare with and count as right.
    if (!row || !(row->OPDT_props & OPP_MACHINE)) return "";
    auto wrong = [](uint32_t desc, int32_t reg) {
        // A field that is not a register, or a register number outside the table, is not judged.
        // The range test also has to come before CRDT_Rows is indexed below.
        if (Desc_Kind(desc) != DESC_REG || reg <= 0 || reg >= CRDT_ROW_COUNT) return false;
        uint32_t rclass = Desc_Value(desc);
        if (rclass == 0 || rclass >= RCLASS_COUNT || (RClass_Rows[rclass].RC_flags & RCF_COMPOSITE)) return false;
        // Classes count from 1 but the mask's bits from 0, so class 3 is looked up in bit 2.
        return !((CRDT_Rows[reg].CRDT_classes >> (rclass - 1)) & 1);
    };
    std::string e;
    if (c->CGINS_ins->INS_TN && wrong(row->OPDT_res, c->CGINS_res_reg))
        e += std::string("result: ") + CRDT_Rows[c->CGINS_res_reg].CRDT_name;
    for (int32_t k = 0; k < c->CGINS_ins->INS_nopnds && k < 4; k++)
        if (c->CGINS_ins->INS_opnd[k] && wrong(row->OPDT_opnd[k], c->CGINS_opnd_reg[k]))
            e += (e.empty() ? "" : ", ") + std::string("operand ") + std::to_string(k) + ": " +
                 CRDT_Rows[c->CGINS_opnd_reg[k]].CRDT_name;
    return e;
}

namespace {

// Chooses the moment of recording for observe_unit: as a block reaches register binding, or after
// code generation has returned.
bool Before_Binding = false;

// Records the block; every instruction is printed under the test register assignment, and its
// register fields are put back afterwards for the binder.
void record_block(BB *bb) {
    RecordedBlock b;
    b.num = bb->BB_num;
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        b.insns.push_back(Record_CGINS(c));
        int16_t res = c->CGINS_res_reg, opnds[4];
        memcpy(opnds, c->CGINS_opnd_reg, sizeof opnds);
        // Registers per instruction: a long block would use up the register file.
        CGINS *next = c->CGINS_next;
        // With the link cut, the assignment sees a list of one instruction. The link has to be
        // back before the loop's own step reads it, or the walk would end after the first
        // instruction.
        c->CGINS_next = nullptr;
        Test_Assign_Registers(c);
        c->CGINS_next = next;
        // The text and the class check both read the register fields, so they have to come before
        // the saved values are put back.
        b.insns.back().out = sPrint_CGINS(c, CGT_OUTPUT);
        b.insns.back().class_error = CGINS_Class_Error(c);
        c->CGINS_res_reg = res;
        memcpy(c->CGINS_opnd_reg, opnds, sizeof opnds);
    }
    Sink->push_back(b);
}

void record_before_binding(BB *bb, int32_t bound) {
    // A call with a nonzero second argument is ignored, so that a block is recorded in its state
    // ahead of binding and not a second time.
    if (!bound) record_block(bb);
}

void observe_unit() {
    // Cleared before anything else, so that nothing started from here can enter the observer
    // again.
    GRA_Observer = nullptr;
    if (Before_Binding) CG_LRA_Test_Hook = record_before_binding;
    Code_Generation();
    CG_LRA_Test_Hook = nullptr;
    // With the hook in use the blocks are already in Sink, and a second walk would record them
    // twice.
    if (!Before_Binding)
        for (BB *bb = First_BB; bb; bb = bb->BB_next) record_block(bb);
    // Leaves Vxcgen_Main from inside the allocation. By now Sink holds copies of the records,
    // which do not depend on the unit staying alive.
    throw Recorded{};
}

}  // namespace

// The words hold paths inside dir, so the caller must keep dir alive until the run that uses them
// has ended.
std::vector<std::string> Fixture_Vxcgen_Words(const std::string &fixture_text, vxtest::TempDir &dir,
                                              const std::vector<std::string> &extra, std::string *error) {
    irw::Output ir = irw::build(fixture_text);
    if (!ir.ok) {
        *error = "fixture line " + std::to_string(ir.line) + ": " + ir.message;
        return {};
    }
    vxtest::write_file(dir.file("f.B"), std::string(ir.bytes.begin(), ir.bytes.end()));
    // The front end's unit file beside it, for the controls that ask for interprocedural
    // analysis: the minimal one, which leaves every call's effects unknown.
    ipw::Output units = ipw::build_minimal(ir);
    if (!units.ok) {
        *error = "unit file: " + units.message;
        return {};
    }
    vxtest::write_file(dir.file("f.I"), std::string(units.bytes.begin(), units.bytes.end()));
    std::vector<std::string> words = {"vxcgen", "-b", dir.file("f.B"), "-s", dir.file("f.s")};
    words.insert(words.end(), extra.begin(), extra.end());
    return words;
}

// There are three outcomes. A bad fixture gives err alone, with status still -1. A run that ends
// early gives its exit status with expanded false. A recorded unit gives expanded true, and status
// stays -1 because the throw skips the assignment.
ExpansionRun Run_Fixture_Expansion(const std::string &fixture_text, const std::vector<std::string> &extra,
                                   bool before_binding) {
    ExpansionRun run;
    vxtest::TempDir dir;
    std::vector<std::string> words = Fixture_Vxcgen_Words(fixture_text, dir, extra, &run.err);
    if (words.empty()) return run;
    {
        InProcess ip;
        CaptureFd out(1), err(2);
        Sink = &run.blocks;
        Before_Binding = before_binding;
        GRA_Observer = observe_unit;
        Argv argv(words);
        try {
            run.status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
        } catch (const Recorded &) {
            run.expanded = true;
        }
        // Needed for a run that ended before global allocation, where the observer never cleared
        // itself. Sink would otherwise go on pointing into this call's local result.
        GRA_Observer = nullptr;
        Sink = nullptr;
        // The captured texts are read while the capture objects still exist, which is why this
        // stands inside the inner scope.
        run.out = out.text();
        run.err = err.text();
    }
    return run;
}

std::string Expand_Fixture_Text(const std::string &name) {
    return vxtest::read_file(std::string(VX_SOURCE_DIR) + "/tests/codegen/expand/" + name);
}

std::string Gas_Source(const std::vector<RecordedBlock> &blocks, std::vector<std::string> *where) {
    std::string src;
    where->clear();
    for (const RecordedBlock &b : blocks) {
        src += "L.." + std::to_string(b.num) + ":\n";
        where->push_back("BB:" + std::to_string(b.num) + " label");
        // A local label is a number in the list; the assembler needs a name for it.
        std::map<int32_t, std::string> local;
        // The block's labels are collected before any line is written, because a branch may stand
        // ahead of its label. The map is made anew for each block, so a target that is no label of
        // this block stays as printed.
        for (const RecordedInsn &i : b.insns)
            if (i.opcode == MOP_label && !i.opnds.empty())
                local[i.opnds[0].value] = "L.local." + std::to_string(i.opnds[0].value);
        for (size_t k = 0; k < b.insns.size(); k++) {
            const RecordedInsn &i = b.insns[k];
            std::string line = i.out;
            if (i.opcode == MOP_label) {
                if (i.opnds.empty() || !local.count(i.opnds[0].value)) continue;
                line = local[i.opnds[0].value] + ":";
            } else if (!i.real) {
                continue;
            } else {
                // The target is operand 3 of a conditional branch and operand 0 of an
                // unconditional one; -1 means there is no target to rename.
                int32_t target = i.opcode == MOP_bc ? 3 : i.opcode == MOP_b ? 0 : -1;
                if (target >= 0 && target < int32_t(i.opnds.size()) && i.opnds[target].kind == RecordedOperand::VALUE &&
                    local.count(i.opnds[target].value)) {
                    // Keeps the printed line up to its last comma, or up to the tab for MOP_b, and
                    // replaces the rest. Target 7 then reads L.local.7.
                    size_t comma = i.opcode == MOP_b ? line.find('\t') : line.rfind(',');
                    line = line.substr(0, comma + 1) + local[i.opnds[target].value];
                }
                line = "\t" + line;
            }
            // Each line added to the source has one entry in where, so the assembler's line n
            // belongs to entry n - 1. The index k counts skipped records too and is thus the
            // position in the recorded block.
            src += line + "\n";
            where->push_back("BB:" + std::to_string(b.num) + " " + i.name + " (" + std::to_string(k) + ")");
        }
    }
    return src;
}

std::string Gas_Messages(const std::string &source) {
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("raw.s"), source);
    vxtest::RunResult t = vxtest::run({std::string(VX_SOURCE_DIR) + "/tests/support/gas-compat", dir.file("raw.s")});
    // The failure is returned as a message, since callers read an empty result as success.
    if (t.status != 0) return "gas-compat failed: " + t.err;
    vxtest::write_file(dir.file("in.s"), t.out);
    vxtest::RunResult a = vxtest::run({"powerpc-linux-gnu-as", "-mppc", "-o", dir.file("in.o"), dir.file("in.s")});
    std::string msg = a.out + a.err;
    // A failing status without text must not look like success either, so it gets a message of its
    // own.
    if (a.status != 0 && msg.empty()) msg = "powerpc-linux-gnu-as failed without a message";
    return msg;
}
