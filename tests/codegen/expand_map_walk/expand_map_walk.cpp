// expand_map_walk: proves the expansion tables against GNU as. Every generic alternative gets a
// case whose operand shapes fail the earlier alternatives and pass it; every macro row is built
// component by component, nested macros and alternatives down to machine instructions. The
// instructions are printed in output mode with the test register assignment, assembled with
// powerpc-linux-gnu-as and read back with objdump -M raw: mnemonic and every field must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/expand/expand_map.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/md/op_map.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "tests/codegen/test_reg_assign.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/support/test_support.h"

namespace {

using irtest::UnitScope;

constexpr const char *LABEL = "L..1";  // defined at address 0 of the walk's source
constexpr int32_t WIDE = 0x12345678;   // a literal that no immediate kind of a machine form holds

// One printed instruction: the row it came from, the position in that row, the machine row made.
struct Line {
    std::string row;
    // Both are 1-based counts for the listing; pos also names the alternative or component in a
    // failure message.
    int pos, count;
    const OPDT *made;
    // The model mask in force when the line was printed. It is shown in the listing only; the
    // choice of assembler mode goes by the flags of the made row.
    uint32_t model;
    std::string text;
};

// judge keeps pointers into lines, so nothing may be appended once judging has begun.
struct Walk {
    std::vector<Line> lines;
    std::vector<std::string> failures;
};

// These operations carry no machine encoding to compare, so print_case leaves them out of the
// block.
bool pseudo(int32_t op) {
    return op == MOP_gprcombine || op == MOP_label || op == MOP_lineno || op == MOP_scope;
}

// True when the descriptor names a single, non-composite register class. The range test has to
// come before the lookup, as it keeps the index inside RClass_Rows.
bool concrete_reg(uint32_t desc) {
    return Desc_Kind(desc) == DESC_REG && Desc_Value(desc) < RCLASS_COUNT &&
           !(RClass_Rows[Desc_Value(desc)].RC_flags & RCF_COMPOSITE);
}

TN *reg_of_class(uint32_t rclass) {
    // Class numbers that cannot be given to a register as they stand are replaced first: 0 and 4
    // become 1, and 5 becomes 3. Size and class below follow the replaced number.
    if (rclass == 0 || rclass == 4) rclass = 1;
    if (rclass == 5) rclass = 3;
    TN *t = Gen_TN(rclass == 2 || rclass == 3 ? 8 : 4, rclass == 3 ? 1 : 0);
    set_tn_class(t, D_REG(rclass));
    return t;
}

// A distinctive value inside an immediate kind.
int32_t inside(uint32_t kind) {
    const IMM_KIND &k = Imm_Kinds[kind];
    // The first candidate within the bounds wins, so the order runs from wide to narrow. A kind of
    // -32768 to 32767 gets 4660, one of 0 to 31 gets 13 and one of 0 to 7 gets 5; a kind that
    // holds none of them falls back to its smallest value.
    for (int32_t v : {WIDE, 4660, -4660, 13, 5})
        if (v >= k.smallest && v <= k.largest) return v;
    return k.smallest;
}

// An operand for a row's descriptor.
TN *operand_for(uint32_t desc) {
    switch (Desc_Kind(desc)) {
    case DESC_REG: return reg_of_class(Desc_Value(desc));
    case DESC_IMM:
        // These two kinds take a symbol instead of a number. LABEL is defined in the source that
        // read_back assembles, so the reference resolves there.
        if (Desc_Value(desc) == 7 || Desc_Value(desc) == 8) return Gen_String_Literal_TN(LABEL, 0);
        return Gen_Literal_TN(inside(Desc_Value(desc)), 4, 0);
    default: return reg_of_class(1);
    }
}

// Gives a made result the class its row states. Null, dummy and literal operands are left alone,
// and so is a result whose descriptor is not concrete, which keeps the class it had.
void note_class(TN *tn, uint32_t desc) {
    if (tn && !(tn->TN_flags & TN_DUMMY) && !TN_Is_Literal(tn) && concrete_reg(desc)) set_tn_class(tn, desc);
}

// The components of a macro row over the mapped slots, in order; none when one does not hold.
std::vector<CGINS *> make_components(const OPDT *row, const INS *ins, std::string *err) {
    // The expansion word packs the index of the first component in its upper half and the number
    // of components in its lower half: 0x00120003 means three components starting at entry 18.
    uint32_t first = OPDT_Expansion(row) >> 16, n = OPDT_Expansion(row) & 0xFFFF;
    std::vector<CGINS *> made;
    for (uint32_t i = 0; i < n; i++) {
        // Validity is tested against the operand slots, so the caller must have run map_operands
        // on the same instruction just before. One failing component discards the whole row, and
        // callers learn of it from err, not from the empty list.
        if (!valid_mapping(int32_t(first + i))) {
            *err += std::string(" component ") + std::to_string(i + 1) + " of " + row->OPDT_name + " does not hold";
            return {};
        }
        CGINS *c = map_instruction(int32_t(first + i), ins, nullptr);
        note_class(c->CGINS_ins->INS_TN, Opdt_Row(c->CGINS_ins->INS_opcode)->OPDT_res);
        made.push_back(c);
    }
    return made;
}

// Expands a made instruction the way expansion re-expands it, collecting the machine ones.
void expand(CGINS *cg, std::vector<CGINS *> *out, std::string *err) {
    // Recursion ends at machine rows, which are appended to out in execution order. Errors are
    // appended to err and the walk goes on, so one case can report several.
    INS *ins = cg->CGINS_ins;
    const OPDT *row = Opdt_Valid_Row(ins->INS_opcode);
    if (!row) {
        *err += std::string(" no valid row for ") + Op_Name(ins->INS_opcode);
        return;
    }
    if (OPDT_Kind(row) == OPP_MACHINE) {
        out->push_back(cg);
        return;
    }
    // A special row is not expanded through the map, so it adds neither an instruction nor an
    // error here.
    if (row->OPDT_props & OPP_SPECIAL) return;
    // Refills the shared slots from this instruction. valid_mapping and map_instruction below read
    // them, so this has to come before either branch.
    map_operands(ins, row);
    if (OPDT_Kind(row) == OPP_GENERIC) {
        uint32_t first = OPDT_Alt_First(row), n = OPDT_Alt_Count(row);
        for (uint32_t i = 0; i < n; i++) {
            // Both tests must pass: the row must exist for the current model and its operand
            // requirements must hold. The first alternative to pass is taken and the loop is left,
            // so the slots overwritten by the recursive call are not read again.
            if (!Opdt_Valid_Row(Op_Map[first + i].opcode) || !valid_mapping(int32_t(first + i))) continue;
            CGINS *made = map_instruction(int32_t(first + i), ins, nullptr);
            note_class(made->CGINS_ins->INS_TN, Opdt_Row(made->CGINS_ins->INS_opcode)->OPDT_res);
            expand(made, out, err);
            return;
        }
        *err += std::string(" no alternative of ") + row->OPDT_name + " holds";
        return;
    }
    std::vector<CGINS *> made = make_components(row, ins, err);
    // Components are made first and expanded after, as nested expansion overwrites the slots.
    for (CGINS *c : made) expand(c, out, err);
}

// Prints the machine instructions of one case under one register assignment; each instruction
// becomes a line that names the alternative or component (1-based) it came from.
using Made = std::vector<std::pair<CGINS *, int>>;
void print_case(const Made &made, const std::string &row, int count, Walk *w) {
    // A block on the stack, just to link the instructions so that registers can be assigned over
    // the whole case at once.
    BB bb{};
    bb.BB_num = 1;
    // The position is kept by instruction pointer because the printing loop walks the linked list
    // and not the made vector.
    std::map<const CGINS *, int> pos;
    for (auto [c, p] : made) {
        if (pseudo(c->CGINS_ins->INS_opcode)) continue;
        Insert_CGINS(&bb, c, nullptr, 0);
        pos[c] = p;
    }
    // Must run before printing, as the text shows the assigned registers. One pass over the case
    // lets a register operand shared by several components be numbered consistently.
    Test_Assign_Registers(bb.BB_firstCG);
    for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next)
        w->lines.push_back({row, pos[c], count, Opdt_Row(c->CGINS_ins->INS_opcode), Cur_Model_Mask, sPrint_CGINS(c, 2)});
}

// opnds may be shorter than the row's operand count when trailing operands were dropped, and
// result may be null for a row without one.
INS *make_ins(int32_t opcode, std::vector<TN *> opnds, TN *result) {
    INS *ins = Gen_INS(int32_t(opnds.size()));
    ins->INS_opcode = int16_t(opcode);
    ins->INS_nopnds = int16_t(opnds.size());
    for (size_t i = 0; i < opnds.size(); i++) ins->INS_opnd[i] = opnds[i];
    ins->INS_TN = result;
    return ins;
}

// The choices for IR slot j that alternative `index` asks for.
std::vector<TN *> choices(const OP_MAP_ENTRY &e, const OPDT *generic, int j) {
    uint32_t row_desc = j < int(OPDT_Opnd_Count(generic)) ? OPDT_Opnd(generic, j) : 0;
    // Decides what an unrestricted immediate becomes: where the generic row asks for kind 7 or 8,
    // or the alternative is a branch, only a label makes sense as the operand.
    bool label = Desc_Kind(row_desc) == DESC_IMM && (Desc_Value(row_desc) == 7 || Desc_Value(row_desc) == 8);
    label = label || (Opdt_Row(e.opcode)->OPDT_props & OPP_BRANCH);
    for (int k = 0; k < e.nopnds; k++) {
        const MAP_SPEC &s = e.opnd[k];
        bool slot = s.src_kind == MAP_SRC_SLOT || s.src_kind == MAP_SRC_SLOT_NEW || s.src_kind == MAP_SRC_LOW ||
                    s.src_kind == MAP_SRC_HIGH;
        // The first mapped operand that reads slot j settles the choices; later uses of the same
        // slot are not looked at.
        if (!slot || s.src_index != j) continue;
        // req_value is a register class for some requirements and an immediate kind for others, so
        // it is bounded before indexing. Only the two literal requirements use ik.
        const IMM_KIND &ik = Imm_Kinds[s.req_value < IMM_KIND_COUNT ? s.req_value : 0];
        switch (s.req_kind) {
        case MAP_REQ_REG: return {reg_of_class(s.req_value)};
        // Both ends of the range are offered because an earlier alternative may accept one of
        // them. If it takes 0 to 100 and this one takes -100 to 100, then 100 is lost to it but
        // -100 still reaches this one.
        case MAP_REQ_LIT_IN: return {Gen_Literal_TN(ik.largest, 4, 0), Gen_Literal_TN(ik.smallest, 4, 0)};
        case MAP_REQ_LIT_HIGH:
            // The bounds are moved to the upper half: 32767 gives 0x7FFF0000 and -32768 gives
            // 0x80000000. The shift is done unsigned because a left shift of a negative signed
            // value is not portable.
            return {Gen_Literal_TN(int32_t(uint32_t(ik.largest) << 16), 4, 0),
                    Gen_Literal_TN(int32_t(uint32_t(ik.smallest) << 16), 4, 0)};
        case MAP_REQ_IMM:
            if (label) return {Gen_String_Literal_TN(LABEL, 0)};
            return {Gen_Literal_TN(WIDE, 4, 0), Gen_String_Literal_TN(LABEL, 0)};
        default: return {reg_of_class(1)};
        }
    }
    // No operand reads this slot. The single null choice keeps the combination count unchanged,
    // and walk_generic strips such nulls from the end of the list; one in the middle stays.
    return {nullptr};
}

// Applies the same two tests as the generic branch of expand to whatever map_operands last loaded.
// Returns a 0-based index, or -1 when nothing holds.
int first_valid(const OPDT *generic) {
    uint32_t first = OPDT_Alt_First(generic), n = OPDT_Alt_Count(generic);
    for (uint32_t i = 0; i < n; i++)
        if (Opdt_Valid_Row(Op_Map[first + i].opcode) && valid_mapping(int32_t(first + i))) return int(i);
    return -1;
}

// For each alternative, builds operand sets from its own requirements and tries them until one
// makes this alternative the first that holds. That case is then expanded and printed; an
// alternative that no set can reach is a failure.
void walk_generic(const OPDT *g, Walk *w) {
    uint32_t first = OPDT_Alt_First(g), n = OPDT_Alt_Count(g);
    int nop = int(OPDT_Opnd_Count(g));
    for (uint32_t i = 0; i < n; i++) {
        const OP_MAP_ENTRY &e = Op_Map[first + i];
        // The model loop below may have left the mask at 0x100 for the previous alternative, so it
        // is set again before validity is asked.
        Cur_Model_Mask = 0x200;
        if (!Opdt_Valid_Row(e.opcode)) continue;
        std::vector<std::vector<TN *>> per_slot;
        for (int j = 0; j < nop; j++) per_slot.push_back(choices(e, g, j));
        bool found = false;
        // An alternative hidden on 0x200 by an earlier one of the same shape is reached on 0x100.
        for (uint32_t model : {0x200u, 0x100u}) {
            Cur_Model_Mask = model;
            if (!Opdt_Valid_Row(e.opcode) || !Opdt_Valid_Row(OPDT_Opcode(g))) continue;
            size_t combos = 1;
            for (auto &c : per_slot) combos *= c.size();
            // pick is read as a mixed-radix number with one digit per slot. With 2, 1 and 2
            // choices there are 4 combinations, and pick 3 gives digits 1, 0 and 1.
            for (size_t pick = 0; pick < combos && !found; pick++) {
                std::vector<TN *> opnds;
                size_t rest = pick;
                for (auto &c : per_slot) {
                    opnds.push_back(c[rest % c.size()]);
                    rest /= c.size();
                }
                while (!opnds.empty() && !opnds.back()) opnds.pop_back();
                const OPDT *alt = Opdt_Row(e.opcode);
                // The result takes its class from the alternative and not from the generic row, so
                // that the made instruction gets a register of the kind it needs.
                TN *res = OPDT_Res_Count(g) ? reg_of_class(Desc_Value(alt->OPDT_res)) : nullptr;
                if (res && !concrete_reg(alt->OPDT_res)) set_tn_class(res, D_REG(1));
                INS *ins = make_ins(OPDT_Opcode(g), opnds, res);
                map_operands(ins, g);
                // An operand set that an earlier alternative accepts proves nothing about this
                // one, so it is dropped and the next combination is tried.
                if (first_valid(g) != int(i)) continue;
                found = true;
                CGINS *made = map_instruction(int32_t(first + i), ins, nullptr);
                std::vector<CGINS *> out;
                std::string err;
                expand(made, &out, &err);
                if (!err.empty()) w->failures.push_back(std::string(g->OPDT_name) + " " + std::to_string(i + 1) + ":" + err);
                Made case_made;
                // Every machine instruction of the case carries the alternative's number, even
                // when it came out of a nested macro.
                for (CGINS *c : out) case_made.push_back({c, int(i + 1)});
                print_case(case_made, g->OPDT_name, int(n), w);
            }
            if (found) break;
        }
        if (!found)
            w->failures.push_back(std::string(g->OPDT_name) + " " + std::to_string(i + 1) + "/" + std::to_string(n) +
                                  " " + Op_Name(e.opcode) + ": no case selects this alternative");
    }
}

// Unlike a generic row, a macro needs no search: one operand set is made from its own descriptors,
// and all its components are built from that.
void walk_macro(const OPDT *m, Walk *w) {
    uint32_t count = OPDT_Expansion(m) & 0xFFFF;
    // Chosen from the row's own flags, and it must be set before mapping, since nested rows are
    // looked up under the current mask.
    Cur_Model_Mask = (m->OPDT_flags & 0x200) ? 0x200 : 0x100;
    std::vector<TN *> opnds;
    for (uint32_t i = 0; i < OPDT_Opnd_Count(m); i++) opnds.push_back(operand_for(OPDT_Opnd(m, int32_t(i))));
    TN *res = OPDT_Res_Count(m) ? operand_for(OPDT_Res(m)) : nullptr;
    INS *ins = make_ins(OPDT_Opcode(m), opnds, res);
    map_operands(ins, m);
    std::string made_err;
    std::vector<CGINS *> made = make_components(m, ins, &made_err);
    if (!made_err.empty()) {
        w->failures.push_back(std::string(m->OPDT_name) + ":" + made_err);
        return;
    }
    Made case_made;
    for (uint32_t i = 0; i < count; i++) {
        std::vector<CGINS *> out;
        std::string err;
        // Indexing made by count holds here because make_components returns either exactly that
        // many entries or an error, which has already returned above.
        expand(made[i], &out, &err);
        if (!err.empty()) w->failures.push_back(std::string(m->OPDT_name) + " " + std::to_string(i + 1) + ":" + err);
        for (CGINS *c : out) case_made.push_back({c, int(i + 1)});
    }
    print_case(case_made, m->OPDT_name, int(count), w);
}

// ---- reading the lines back -------------------------------------------------------------------

// Fields of an operand list: registers, numbers, displacement(base), a label at address 0.
std::vector<long long> fields(const std::string &ops) {
    std::vector<long long> out;
    std::istringstream in(ops);
    static const std::map<std::string, long long> bits = {{"lt", 0}, {"gt", 1}, {"eq", 2}, {"so", 3}};
    for (std::string tok; std::getline(in, tok, ',');) {
        while (!tok.empty() && tok[0] == ' ') tok.erase(0, 1);
        // objdump adds the symbol after a branch target; only the number in front of the space is
        // compared.
        tok = tok.substr(0, tok.find(' '));  // "0 <L..1>"
        std::string base;
        size_t paren = tok.find('(');
        // A memory operand yields two fields, displacement first: 8(r3) becomes 8 and 3.
        if (paren != std::string::npos) {
            base = tok.substr(paren + 1, tok.find(')') - paren - 1);
            tok = tok.substr(0, paren);
        }
        for (std::string *t : {&tok, &base}) {
            if (t->empty()) continue;
            std::string s = *t;
            if (bits.count(s)) {
                out.push_back(bits.at(s));
                continue;
            }
            // Register prefixes are dropped so that cr6, r6 and f6 all give 6. The digit test
            // keeps a symbol that merely starts with r or f from being cut.
            if (s.compare(0, 2, "cr") == 0) s = s.substr(2);
            else if ((s[0] == 'r' || s[0] == 'f') && s.size() > 1 && isdigit(uint8_t(s[1]))) s = s.substr(1);
            // Symbols and relocation expressions count as 0. This matches what is read back
            // because LABEL sits at address 0, so its address and both halves of it are zero.
            if (s.find("@") != std::string::npos || s == LABEL || !(isdigit(uint8_t(s[0])) || s[0] == '-')) {
                out.push_back(0);
                continue;
            }
            out.push_back(strtoll(s.c_str(), nullptr, 0));
        }
    }
    return out;
}

// The raw form of an extended mnemonic and its fields.
void to_raw(std::string *m, std::vector<long long> *f) {
    // Applied to the printed side only, as raw objdump output already has base mnemonics. Each
    // braced list is built in full before it is assigned, so reading v inside it is sound.
    std::vector<long long> &v = *f;
    // A left shift by 5 becomes rotate 5 with mask 0 to 26.
    if (*m == "slwi" && v.size() == 3) *m = "rlwinm", v = {v[0], v[1], v[2], 0, 31 - v[2]};
    else if (*m == "srwi" && v.size() == 3) *m = "rlwinm", v = {v[0], v[1], 32 - v[2], v[2], 31};
    else if (*m == "subic" && v.size() == 3) *m = "addic", v[2] = -v[2];
    else if (*m == "mtctr") *m = "mtspr", v = {9, v[0]};
    else if (*m == "mtlr") *m = "mtspr", v = {8, v[0]};
}

struct Disassembled {
    std::string mnemonic;
    std::vector<long long> fields;
};

// Returns one entry per source line, in order, which lets compare match by index. When the
// assembler fails, the list is empty and error holds its output.
std::vector<Disassembled> read_back(const std::vector<Line *> &lines, bool pwr, std::string *error) {
    vxtest::TempDir dir;
    std::string src = std::string(LABEL) + ":\n";
    for (Line *l : lines) src += "\t" + l->text + "\n";
    vxtest::write_file(dir.file("walk.s"), src);
    vxtest::RunResult a = vxtest::run({"powerpc-linux-gnu-as", pwr ? "-mpwr" : "-mppc", "-o", dir.file("walk.o"),
                                       dir.file("walk.s")});
    std::vector<Disassembled> out;
    if (a.status != 0) {
        *error = a.out + a.err;
        return out;
    }
    std::vector<std::string> argv = {"powerpc-linux-gnu-objdump", "-d"};
    if (pwr) argv.insert(argv.end(), {"-m", "powerpc:common", "-M", "pwr,raw"});
    else argv.insert(argv.end(), {"-M", "raw"});
    argv.push_back(dir.file("walk.o"));
    vxtest::RunResult d = vxtest::run(argv);
    std::istringstream in(d.out);
    for (std::string l; std::getline(in, l);) {
        // An instruction line is address, colon, tab, encoded bytes, tab, text. Headings and label
        // lines lack one of these tabs and are skipped.
        size_t t1 = l.find(":\t");
        if (t1 == std::string::npos) continue;
        size_t t2 = l.find('\t', t1 + 2);
        if (t2 == std::string::npos) continue;
        std::string rest = l.substr(t2 + 1);
        // An instruction without operands has no separator; the whole rest is then the mnemonic
        // and the field list stays empty.
        size_t sp = rest.find_first_of(" \t");
        Disassembled x{rest.substr(0, sp), {}};
        if (sp != std::string::npos) x.fields = fields(rest.substr(rest.find_first_not_of(" \t", sp)));
        out.push_back(x);
    }
    return out;
}

void compare(std::vector<Line *> &group, bool pwr, std::vector<std::string> *failures) {
    if (group.empty()) return;
    std::string error;
    std::vector<Disassembled> got = read_back(group, pwr, &error);
    if (!error.empty()) {
        // Name the refused lines: line 1 of the source is the label.
        std::istringstream in(error);
        for (std::string msg; std::getline(in, msg);) {
            size_t at = msg.find("walk.s:");
            if (at == std::string::npos) continue;
            size_t n = size_t(atoi(msg.c_str() + at + 7));
            if (n >= 2 && n - 2 < group.size()) {
                Line *l = group[n - 2];
                failures->push_back(l->row + " " + std::to_string(l->pos) + " " + l->made->OPDT_name + ": " + l->text +
                                    ": " + msg.substr(at));
            }
        }
        // Added even if no message could be tied to a line, so a refusal cannot go unreported.
        // There is no object to read back, so the rest of the group is not compared.
        failures->push_back("the assembler refused the walk");
        return;
    }
    for (size_t i = 0; i < group.size(); i++) {
        Line *l = group[i];
        std::string text = l->text;
        size_t tab = text.find('\t');
        std::string m = text.substr(0, tab);
        std::vector<long long> want = tab == std::string::npos ? std::vector<long long>{} : fields(text.substr(tab + 1));
        // Must come before the comparison, or a printed slwi would differ from the rlwinm read
        // back for the same word.
        to_raw(&m, &want);
        if (i >= got.size()) {
            failures->push_back(l->row + ": " + text + ": nothing read back");
            continue;
        }
        std::vector<long long> have = got[i].fields;
        // bcctr and bclr read back with the hint field too.
        if ((m == "bcctr" || m == "bclr") && have.size() > want.size()) have.resize(want.size());
        // The field lists must agree in length as well as in value, so an operand missing on
        // either side fails too.
        if (got[i].mnemonic != m || have != want) {
            std::string h, wv;
            for (long long x : have) h += std::to_string(x) + " ";
            for (long long x : want) wv += std::to_string(x) + " ";
            failures->push_back(l->row + " " + std::to_string(l->pos) + " " + l->made->OPDT_name + ": " + text +
                                " reads back as " + got[i].mnemonic + " " + h + "(want " + m + " " + wv + ")");
        }
    }
}

struct expand_map_walk : ::testing::Test {
    UnitScope unit{10};
    // Read when the fixture is constructed, before SetUp or a walk can change the mask.
    uint32_t saved_model = Cur_Model_Mask;
    TN *saved_ded[CRDT_ROW_COUNT];
    void SetUp() override {
        CGINS_Reset();
        Emit_Counts_Reset();
        Configure_Reset();
        TN_Class_Free();
        Object_Format = OFORM_EABI;
        Expand_BB = nullptr;
        Expand_Late = 0;
        set_tn_class(Gen_Literal_TN(0, 4, 0), D_IMM(0));  // every literal shares number 1 and {1, 0}
        // The dedicated registers of the classes, bound as expansion binds them.
        for (int32_t r = 0; r < CRDT_ROW_COUNT; r++) saved_ded[r] = CRDT_Rows[r].CRDT_tn;
        for (int32_t c = 1; c < RCLASS_COUNT; c++) {
            int32_t r = RClass_Rows[c].RC_scratch;
            // Skips classes without a scratch register and registers already bound. Two classes
            // that share a scratch register therefore share one operand.
            if (r <= 0 || CRDT_Rows[r].CRDT_tn) continue;
            TN *t = Gen_TN(4, 0);
            t->TN_flags |= TN_PARM;
            t->TN_reg = int16_t(r);
            CRDT_Rows[r].CRDT_tn = t;
        }
    }
    void TearDown() override {
        // The register table is global, so the old bindings go back for whatever test runs next.
        for (int32_t r = 0; r < CRDT_ROW_COUNT; r++) CRDT_Rows[r].CRDT_tn = saved_ded[r];
        Cur_Model_Mask = saved_model;
        TN_Class_Free();
        Configure_Reset();
        CGINS_Reset();
        Emit_Counts_Reset();
    }

    Walk run_walk() {
        Walk w;
        for (const OPDT &g : Generic_Rows)
            if (!(g.OPDT_props & OPP_SPECIAL)) walk_generic(&g, &w);
        for (const OPDT &m : Macro_Rows)
            if (!(m.OPDT_props & OPP_SPECIAL)) walk_macro(&m, &w);
        return w;
    }

    // Assembles the lines: rows of the POWER model alone with -mpwr, the others with -mppc.
    std::vector<std::string> judge(Walk &w) {
        // The lists point into w.lines and keep walk order. The split goes by the machine row that
        // was made, so one case may have lines in both groups.
        std::vector<Line *> ppc, pwr;
        for (Line &l : w.lines) ((l.made->OPDT_flags & 0x200) ? ppc : pwr).push_back(&l);
        // Starts from the walk's own failures, so unreachable alternatives and expansion errors
        // are reported together with the mismatches.
        std::vector<std::string> failures = w.failures;
        compare(ppc, false, &failures);
        compare(pwr, true, &failures);
        return failures;
    }
};

}  // namespace

TEST_F(expand_map_walk, EveryAlternativeAndComponentAgreesWithGnuAs) {
    vxtest::require_tool("powerpc-linux-gnu-as");
    Walk w = run_walk();
    for (const Line &l : w.lines) {
        std::string text = l.text;
        for (char &c : text)
            if (c == '\t') c = ' ';
        printf("%s %d/%d %s 0x%x: %s\n", l.row.c_str(), l.pos, l.count, l.made->OPDT_name, l.model, text.c_str());
    }
    std::vector<std::string> failures = judge(w);
    for (const std::string &f : failures) ADD_FAILURE() << f;
    // A floor on the amount of work: a walk that produced few or no lines would otherwise pass
    // without failures.
    EXPECT_GT(w.lines.size(), 300u);
}

// The walk sees an operand printed in the wrong field: subfic with the old format 4.
TEST_F(expand_map_walk, CatchesAnOperandInTheWrongField) {
    vxtest::require_tool("powerpc-linux-gnu-as");
    OPDT *sfi = const_cast<OPDT *>(Opdt_Row(MOP_sfi));
    uint32_t saved = sfi->OPDT_form;
    // Replaces only the lower half of the form word and keeps the upper half.
    sfi->OPDT_form = (saved & 0xFFFF0000u) | 4;
    Walk w = run_walk();
    // The row is shared by other tests, so it is restored before any assertion can leave the
    // function. judge may run afterwards because the lines already hold the wrongly formatted
    // text.
    sfi->OPDT_form = saved;
    std::vector<std::string> failures = judge(w);
    ASSERT_FALSE(failures.empty());
    bool named = false;
    // Any failure would make the list non-empty; the name ties at least one of them to the altered
    // row.
    for (const std::string &f : failures) named = named || f.find("subfic") != std::string::npos;
    EXPECT_TRUE(named) << failures[0];
}
