// The text form of folding cases (see fold_case.h): a small recursive reader over the tokens of
// the case, the unit set-up with basic types of every machine type, and the table reader.
#include "tests/core/fold/fold_case.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "core/ir/aux_syms.h"
#include "core/ir/aux_types.h"
#include "core/unit/const_nodes.h"
#include "core/run/controls.h"
#include "core/unit/expr_tree.h"
#include "core/fold/fold.h"
#include "core/ir/frame_slots.h"
#include "core/ir/ir_file.h"
#include "core/support/memory.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/support/str_space.h"
#include "core/ir/symtab.h"
#include "core/tcon/tcon.h"
#include "core/tcon/tcon_settings.h"
#include "core/diag/trace.h"
#include "core/unit/tree_types.h"

namespace foldcase {

namespace {

// Turns the text of a folding case into a tree. Begin_Case starts a case by resetting the global
// state; Build_Case then applies the leading settings and hands the rest to node(), which calls
// itself for each kid, takes bottom nodes from leaf() and passes operators to the tree builders. A
// failure puts its message in the READER and returns null through the levels above. Variables
// found by name last until the next Begin_Case, so trees from several Build_Case calls can share
// them.
const char *const Type_Names[12] = {"", "I1", "I2", "I4", "I8", "U1", "U2", "U4", "U8", "R4", "R8", "R16"};
// Indexed by machine type code, in step with Type_Names and the sizes below. Be_Type_Tbl points
// into this array, so its entries must stay in place.
TY Basic[12];
std::map<std::string, ST *> Variables;
// The map sorts by name, so the order of first use has to be kept apart.
std::vector<ST *> Order;

void set_basic_types() {
    static const int32_t sizes[12] = {0, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 16};
    for (int32_t i = 0; i < 12; ++i) {
        Basic[i] = TY{};
        Basic[i].TY_kind = KIND_SCALAR;
        Basic[i].TY_btype = uint8_t(i);
        Basic[i].TY_size = sizes[i];
        // Alignment equals the size but stops at 8: R16 has size 16 and alignment 8.
        Basic[i].TY_align = uint8_t(sizes[i] > 8 ? 8 : sizes[i]);
        Be_Type_Tbl[i] = &Basic[i];
    }
    Comp_Res_Type = &Basic[BETYPE_I4];
}

// A cursor over the text. It holds only a reference, so the string must outlive the reader.
struct READER {
    const std::string &s;
    size_t pos = 0;
    std::string error;

    void skip() {
        while (pos < s.size() && isspace(static_cast<unsigned char>(s[pos]))) ++pos;
    }
    // Stops before a blank or a parenthesis without taking the parenthesis, so "3)" gives "3" and
    // leaves ")" for expect(). At a parenthesis or the end of the text the result is empty.
    std::string token() {
        skip();
        size_t start = pos;
        while (pos < s.size() && !isspace(static_cast<unsigned char>(s[pos])) && s[pos] != '(' && s[pos] != ')') ++pos;
        return s.substr(start, pos - start);
    }
    bool expect(char c) {
        skip();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        // Only the first error is kept, since failures in the callers that follow from it would
        // hide the cause. Columns count from 1.
        if (error.empty()) error = std::string("expected '") + c + "' at column " + std::to_string(pos + 1);
        return false;
    }
    bool fail(const std::string &why) {
        if (error.empty()) error = why;
        return false;
    }
};

// Each leading star is peeled off by one recursive call, so "**I4" is a pointer to a pointer to
// I4. An unknown name leaves its message in the reader and gives null.
TY *type_of(READER &r, const std::string &name) {
    // "*TYPE": a pointer to the type (the type of a constant address).
    if (!name.empty() && name[0] == '*') {
        TY *pointed = type_of(r, name.substr(1));
        return pointed ? Aux_Pointer_Type(pointed) : nullptr;
    }
    int32_t code = Type_Code(name);
    if (!code) {
        r.fail("unknown type " + name);
        return nullptr;
    }
    // A case's own basic types, or the unit's types when irbuild builds into a unit read from a file.
    return Be_Type_Tbl[code] ? Be_Type_Tbl[code] : &Basic[code];
}

// The first mention of a name fixes its type and class: after "(ID a I4)", "(ID a R4)" still
// yields the I4 symbol. Functions share the name map but are left out of Order.
ST *variable(const std::string &name, TY *type, int32_t cls) {
    auto it = Variables.find(name);
    if (it != Variables.end()) return it->second;
    ST *s = Aux_New_ST();
    s->ST_name = save_str(name.c_str());
    s->ST_type = type;
    s->ST_moreflags = uint32_t(cls);
    s->ST_flags = uint32_t(SC_LOCAL) << 4;
    Variables[name] = s;
    if (cls == CLASS_VAR) Order.push_back(s);
    return s;
}

ND *constant(READER &r, TY *type, const std::string &text) {
    int32_t code = type->TY_btype;
    TCON c;
    if (code == BETYPE_R4 || code == BETYPE_R8 || code == BETYPE_R16) {
        double v = text == "nan" ? __builtin_nan("") : text == "inf" ? __builtin_inf() : text == "-inf" ? -__builtin_inf()
                                                                                                     : strtod(text.c_str(), nullptr);
        Host_To_Targ_Float(&c, code, v);
    } else {
        char *end = nullptr;
        bool neg = !text.empty() && text[0] == '-';
        // Base 0 accepts decimal, 0x and octal forms. The sign is removed before and applied
        // afterwards modulo 2^64, so "-1" becomes all ones.
        uint64_t v = strtoull(text.c_str() + (neg ? 1 : 0), &end, 0);
        if (!end || *end) {
            r.fail("bad constant " + text);
            return nullptr;
        }
        if (neg) v = 0 - v;
        // Eight-byte values are passed as low and high words: 0x100000002 gives 2 and 1. Narrower
        // types keep just the low 32 bits.
        if (code == BETYPE_I8 || code == BETYPE_U8) Host64_To_Targ(&c, code, uint32_t(v), uint32_t(v >> 32));
        else Host_To_Targ(&c, code, int32_t(uint32_t(v)));
    }
    return Make_Const_Node(c);
}

// Reads a leaf's operands but not its closing parenthesis, which node() checks.
ND *leaf(READER &r, const std::string &kind) {
    // With a resolver set these kinds take a name alone; without one, ID and CALL need a type
    // after the name.
    if (Leaf_Resolver && (kind == "ID" || kind == "TN" || kind == "CALL" || kind == "FLD")) {
        std::string why;
        ND *n = Leaf_Resolver(kind, r.token(), &why);
        if (!n) r.fail(why);
        return n;
    }
    if (kind == "C") {
        TY *t = type_of(r, r.token());
        std::string v = r.token();
        return t ? constant(r, t, v) : nullptr;
    }
    if (kind == "TY") {
        std::string name = r.token();
        // Machine types and pointer types are handled here even when a resolver is set; other
        // names go to it. An empty name is no problem, as name[0] is then the null character.
        if (Leaf_Resolver && !Type_Code(name) && name[0] != '*') {
            std::string why;
            ND *n = Leaf_Resolver(kind, name, &why);
            if (!n) r.fail(why);
            return n;
        }
        TY *t = type_of(r, name);
        return t ? Make_Ty_Node(t) : nullptr;
    }
    if (kind == "LABEL") {
        std::string n = r.token();
        ST *s = Aux_New_ST();
        // A label's ST_name points to an int32_t holding its number, not to text, so code that
        // prints names must test for CLASS_LABEL first.
        int32_t *cell = static_cast<int32_t *>(pu_alloc(sizeof(int32_t)));
        *cell = atoi(n.c_str());
        s->ST_name = reinterpret_cast<char *>(cell);
        s->ST_moreflags = CLASS_LABEL;
        ND n0{};
        n0.ND_op = TK_LABEL;
        n0.ND_val = s;
        return Copy_Node(&n0);
    }
    std::string name = r.token();
    TY *t = type_of(r, r.token());
    if (!t) return nullptr;
    if (kind == "ID") return Make_Id_Node(variable(name, t, CLASS_VAR));
    if (kind == "VID") {
        // The type is copied before it is marked volatile; setting the flag on the shared basic
        // type would make every other variable of that type volatile too.
        TY *v = Copy_TY(t);
        v->TY_qual |= TQ_VOLATILE;
        return Make_Id_Node(variable(name, v, CLASS_VAR));
    }
    if (kind == "PTR") return Make_Id_Node(variable(name, Aux_Pointer_Type(t), CLASS_VAR));
    if (kind == "ARR") {
        // A count that is absent, zero or negative becomes 1.
        int32_t n = atoi(r.token().c_str());
        return Make_Id_Node(variable(name, Make_Array_Type(t, n > 0 ? n : 1, 0, 0, 0), CLASS_VAR));
    }
    // The leaf is a call without arguments, wrapped around the function's symbol.
    if (kind == "CALL") return Make_Node1(TO_CALL, Make_Id_Node(variable(name, t, CLASS_FUNC)));
    r.fail("unknown leaf " + kind);
    return nullptr;
}

ND *node(READER &r) {
    if (!r.expect('(')) return nullptr;
    std::string name = r.token();
    // Leaves are tried before operators because their operands are bare words, whereas an
    // operator's kids must each be in parentheses.
    static const char *const Leaves[] = {"C", "TY", "LABEL", "ID", "VID", "PTR", "ARR", "CALL", "TN", "FLD"};
    for (const char *l : Leaves) {
        if (name != l) continue;
        ND *n = leaf(r, name);
        return n && r.expect(')') ? n : nullptr;
    }
    // The mark affects this node alone; its kids still fold unless they carry their own "=".
    bool plain = !name.empty() && name[0] == '=';
    int32_t op = Op_Code(plain ? name.substr(1) : name);
    if (!op) {
        r.fail("unknown operator " + name);
        return nullptr;
    }
    std::vector<ND *> kids;
    for (;;) {
        r.skip();
        if (r.pos >= r.s.size()) {
            r.fail("missing ')'");
            return nullptr;
        }
        if (r.s[r.pos] == ')') {
            ++r.pos;
            break;
        }
        ND *k = node(r);
        if (!k) return nullptr;
        kids.push_back(k);
    }
    size_t n = kids.size();
    // Folding builders are used for one to four kids, so operators with none or more than four are
    // built plainly even without the mark.
    if (plain || n == 0 || n > 4) return Make_NodeN(op, int32_t(n), kids.data());
    switch (n) {
    case 1: return Make_Folded_Node1(op, kids[0]);
    case 2: return Make_Folded_Node2(op, kids[0], kids[1]);
    case 3: return Make_Folded_Node3(op, kids[0], kids[1], kids[2]);
    default: return Make_Folded_Node4(op, kids[0], kids[1], kids[2], kids[3]);
    }
}

bool apply_setting(READER &r, const std::string &word) {
    size_t eq = word.find('=');
    std::string key = word.substr(0, eq);
    // For a word without "=", eq is npos and eq + 1 wraps to 0, so the value is read from the word
    // itself: "xopt" alone acts as "xopt=0".
    int32_t v = atoi(word.c_str() + eq + 1);
    static const std::map<std::string, int32_t> Rows = {
        {"xopt", CTRL_xopt}, {"mopt", CTRL_mopt}, {"space", CTRL_space}, {"fltfold", CTRL_fltfold},
        {"fltacc", CTRL_fltacc}, {"fltedge", CTRL_fltedge}, {"KQ", CTRL_KQ}, {"diag", CTRL_diag}};
    auto it = Rows.find(key);
    if (it != Rows.end()) {
        Control_Table[it->second].current = v;
        // KQ is held both in the control table and in Tcon_Settings. Both are written before the
        // tree types are reset, so the reset sees them agree.
        if (key == "KQ") {
            Tcon_Settings.kq = v;
            Tree_Types_Reset();
        }
        if (key == "fltfold") Tcon_Settings.fltfold = v;
    } else if (key == "lang") {
        IR_Language = v;
    } else if (key == "volatile") {
        Volatile_Type_Seen = v;
    } else if (key == "trace") {
        // "trace=0" leaves the trace as it is; it does not switch it off.
        if (v) Set_Trace(4, 0x40);
    } else if (key == "model") {
        // Read again with base 0 so that the mask can be written in hexadecimal; atoi would stop
        // at the x and give 0.
        Cur_Model_Mask = uint32_t(strtoul(word.c_str() + eq + 1, nullptr, 0));
    } else if (key == "tp") {
        // Uses the text after "=", not v, because the value is a range such as 2x.c10-20.
        Parse_Trace_Flag(("-tp" + word.substr(eq + 1)).c_str());
    } else if (key == "sw") {
        Set_Trace(TK_SWITCH, v);
    } else {
        return r.fail("unknown setting " + word);
    }
    return true;
}

}  // namespace

ND *(*Leaf_Resolver)(const std::string &kind, const std::string &name, std::string *error) = nullptr;

int32_t Type_Code(const std::string &name) {
    // Starts at 1 because slot 0 is the empty name and 0 means not found.
    for (int32_t i = 1; i < 12; i++)
        if (name == Type_Names[i]) return i;
    return 0;
}

int32_t Op_Code(const std::string &name) {
    for (int32_t i = 1; i < OP_NAME_SLOTS; i++)
        if (name == Op_Name(i)) return i;
    return 0;
}

// Ends the previous case. pu_release gives back the unit's memory, so trees built earlier must not
// be used after this call, and emptying Variables keeps a name from finding an old symbol.
void Begin_Case() {
    pu_release();
    Init_Controls();
    Tcon_Settings_Reset();
    Trace_Reset();
    Tree_Types_Reset();
    Aux_Reset();
    set_basic_types();
    IR_Language = 3;
    Volatile_Type_Seen = 0;
    Cur_Model_Mask = 0;
    Fold_Runaway_Count = 0;
    Variables.clear();
    Order.clear();
    Init_Tree_Statics();
}

// Resets nothing itself: a second call keeps the settings and variables of the first, so "(ID x
// I4)" built twice refers to one symbol.
ND *Build_Case(const std::string &text, std::string *error) {
    READER r{text, 0, std::string()};
    for (;;) {
        r.skip();
        if (r.pos >= text.size() || text[r.pos] == '(') break;
        // A stray ")" ends the loop too: its token is empty, which is no known setting, so the
        // failure stops what would otherwise repeat without moving on.
        if (!apply_setting(r, r.token())) break;
    }
    // Must run after the settings, which can set trace bits and switches, and before the first
    // node is folded.
    Init_Fold_Traces();
    ND *tree = r.error.empty() ? node(r) : nullptr;
    r.skip();
    // Text left over after a complete tree is an error here, whereas Build_Tree accepts it.
    if (tree && r.pos != text.size()) r.fail("text after the tree at column " + std::to_string(r.pos + 1));
    if (!r.error.empty()) {
        *error = r.error;
        return nullptr;
    }
    return tree;
}

// The position moves only on success and stops right after the tree, so a caller can read several
// trees in a row from one text.
ND *Build_Tree(const std::string &text, size_t *pos, std::string *error) {
    READER r{text, *pos, std::string()};
    ND *tree = node(r);
    if (!r.error.empty()) {
        *error = r.error;
        return nullptr;
    }
    *pos = r.pos;
    return tree;
}

std::string Prefix(const ND *tree) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    fPrint_Tree(f, tree);
    // The buffer and length of a memory stream are reliable only after a flush or close, so the
    // file is closed before they are read.
    fclose(f);
    std::string s(buf, len);
    free(buf);
    size_t a = s.find_first_not_of(" \n"), b = s.find_last_not_of(" \n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

const std::vector<ST *> &Case_Variables() { return Order; }

// Writes the error only on failure. A bad row ends the reading but returns the rows before it, so
// callers must check the message and not just whether rows came back.
std::vector<TABLE_ROW> Read_Table(const std::string &path, std::string *error) {
    std::vector<TABLE_ROW> rows;
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return rows;
    }
    std::string line;
    int n = 0;
    auto trim = [](const std::string &x) {
        // The carriage return is trimmed at the end so that files with CRLF line ends read the
        // same.
        size_t a = x.find_first_not_of(" \t"), b = x.find_last_not_of(" \t\r");
        return a == std::string::npos ? std::string() : x.substr(a, b - a + 1);
    };
    while (std::getline(in, line)) {
        // Skipped lines count as well, so that a row's number matches its line in the file.
        ++n;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        size_t p1 = t.find('|');
        size_t p2 = p1 == std::string::npos ? p1 : t.find('|', p1 + 1);
        if (p2 == std::string::npos) {
            *error = path + ":" + std::to_string(n) + ": a row needs 'CASE | expected | note'";
            return rows;
        }
        // Only the first two bars separate fields, so a note may contain more: "a | b | c | d" has
        // the note "c | d".
        rows.push_back({path, n, trim(t.substr(0, p1)), trim(t.substr(p1 + 1, p2 - p1 - 1)), trim(t.substr(p2 + 1))});
    }
    return rows;
}

}  // namespace foldcase
