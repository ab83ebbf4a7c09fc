// The unit part of the fixture writer: program units with their local symbols, labels, entry
// points, local array types, trees, blocks, instructions, block contents, TNs, dedicated TNs,
// debug formals and assembler strings. A unit's TNs are numbered as the reader expects them:
// the fixture's dedicated TNs from 2, then the parameter block, then the other TNs in the order
// they are declared; literal TNs count down from -1. Trees are nested prefix expressions laid
// out breadth first so that every node's kids are contiguous; equal kid lists share one range.
#include <algorithm>
#include <map>
#include <set>

#include "tests/support/irwrite/irwrite_text.h"

namespace irw {

using namespace text;

namespace {

// Collects the unit lines of a fixture into Unit records and later turns those records into a flat
// run of output fields. unit_line parses one raw line at a time into the newest unit and keeps
// most references as plain names, so a name may be used before its declaration; a call line is the
// exception, since it looks up its argument and result TNs at once. layout_units then gives each
// unit a fresh UnitWriter, which numbers TNs, symbols, blocks, instructions and tree nodes before
// it writes the words that refer to them. The shared cur_line is moved along in both phases so
// that a failure names the fixture line at fault.
constexpr int32_t NODE_END = -55, CONTROLS_END = -44;
// A name's position here is the number kept in Tn::dedicated and the index into Unit::dedicated.
// The same names label the seventeen words that layout writes near the end of a unit, in this
// order, so reordering the table changes the file.
const char *const dedicated_names[17] = {"Zero_TN", "Zero_I8_TN", "Zero_R4_TN", "Zero_R8_TN", "FP_tn", "Ep_TN",
                                         "Sp_TN", "Arg_TN", "Rp_TN", "Rp_Actual_TN", "Data_TN", "Near_Data_TN",
                                         "Near_Data2_TN", "Rdata_TN", "Ctr_TN", "PIC_Base_TN", "PIC_Base_Text_TN"};
// The position is the ending number that Block::ending holds and that the switch in layout tests:
// 1 for goto up to 6 for dotail. unit_line also passes these numbers as literals, so the table,
// the parser and the switch must change together.
const char *const ending_names[7] = {"none", "goto", "logif", "vargoto", "return", "dohead", "dotail"};
// Positions are the values packed into the symbol's flag word. Two are also used as bare numbers
// elsewhere: 2 (formal) decides the by-value flag, and 6 (static) marks a unit or a callee as
// static.
const char *const sclass_names[] = {"bad", "local", "formal", "saved", "common", "extern", "static", "defined"};
const char *const form_names[] = {"mem", "cform", "reg", "radical"};
// Position 9, "sym", is the one selector that makes local_symbol write an additional ST_base word;
// the others live in the flag word alone.
const char *const base_names[] = {"keep", "self", "none", "data", "rdata", "stack", "frame", "formal", "bour", "sym"};
// The position goes into the low bits of ST_moreflags. local_symbol branches on 3 (var) and 4
// (func), and labels are written with 6 (label) directly.
const char *const class_names[] = {"0", "new", "unk", "var", "func", "const", "label"};
// The parameter block: per kind, its first-column count and its start in the block.
const int parm_count[5] = {0, 8, 4, 13, 13};
// A kind's run holds its first column, a second column of the same length and two results, that is
// 2 * count + 2 TNs. With the counts 8, 4, 13 and 13 the runs take 18, 10, 28 and 28, which gives
// the starts 0, 18, 28 and 56 and a total of 84. Index 0 is unused because kinds count from 1.
const int parm_start[5] = {0, 0, 18, 28, 56};

// Maps a word to its position in a name table, falling back to a plain number so that a fixture
// can write values the table has no name for. Such a number is returned without a check against
// the table's size, which is why tn's dedicated= tests for 0..16 afterwards. An empty word or an
// unknown name fails, with WHAT in the message.
template <size_t N>
int pick(const char *const (&names)[N], const std::string &v, const char *what) {
    for (size_t i = 0; i < N; i++)
        if (v == names[i]) return int(i);
    // The cast matters: isdigit is undefined for a negative char, which a byte above 127 can be.
    if (!v.empty() && (isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-')) return int(number(v));
    fail(std::string("unknown ") + what + " '" + v + "'");
}

// Looks the name up linearly in op_names and accepts a number for a code without a name. Unlike
// pick it takes no leading '-', so a negative code fails as an unknown operator.
int op_code(const std::string &name) {
    for (int i = 0; i < op_name_count; i++)
        if (name == op_names[i].name) return op_names[i].code;
    if (!name.empty() && isdigit(static_cast<unsigned char>(name[0]))) return int(number(name));
    fail("unknown operator '" + name + "'");
}

// A tree as written: an operator and kids, or a leaf with its value word.
struct Expr {
    // An empty operator stands for "no tree" in an array bound, and layout then writes index 0 for
    // it.
    std::string op;
    std::vector<Expr> kids;
    std::string leaf;  // the leaf's name or value, empty for none
    bool quoted = false;
    bool flag = false;  // bit 31 of the header ("!" after the operator)
    // Serializes the whole subtree, flag and quoting included, so that two trees have equal keys
    // when they would be written alike. add_tree joins the keys of a node's kids to find a kid
    // list it has already laid out. Leaving a field out of the key would merge lists that differ
    // in that field.
    std::string key() const {
        std::string k = "(" + op + (flag ? "!" : "") + " " + (quoted ? "\"" + leaf + "\"" : leaf);
        for (const Expr &e : kids) k += " " + e.key();
        return k + ")";
    }
};

void skip_blanks(const std::string &s, size_t &i) {
    while (i < s.size() && isspace(static_cast<unsigned char>(s[i]))) i++;
}

Expr parse_expr(const std::string &s, size_t &i) {
    skip_blanks(s, i);
    if (i >= s.size() || s[i] != '(') fail("tree: '(' expected in " + s);
    i++;
    skip_blanks(s, i);
    Expr e;
    while (i < s.size() && !isspace(static_cast<unsigned char>(s[i])) && s[i] != '(' && s[i] != ')') e.op += s[i++];
    // The mark is taken off the name so that op_code can find the operator; the flag itself
    // reaches bit 31 of the node's header in write_nodes.
    if (!e.op.empty() && e.op.back() == '!') {
        e.flag = true;
        e.op.pop_back();
    }
    for (;;) {
        skip_blanks(s, i);
        // Reached as well when a quoted leaf has no closing quote: the scan below then runs to the
        // end of the text and steps past it.
        if (i >= s.size()) fail("tree: unbalanced parentheses");
        if (s[i] == ')') {
            i++;
            break;
        }
        if (s[i] == '(') {
            e.kids.push_back(parse_expr(s, i));
            continue;
        }
        if (!e.kids.empty() || !e.leaf.empty()) fail("tree: a leaf takes one value and no kids");
        // Text between quotes is taken literally, without backslash escapes, so blanks and
        // parentheses may stand in it.
        if (s[i] == '"') {
            size_t j = ++i;
            while (i < s.size() && s[i] != '"') i++;
            e.leaf = s.substr(j, i - j);
            e.quoted = true;
            i++;
        } else {
            while (i < s.size() && !isspace(static_cast<unsigned char>(s[i])) && s[i] != ')' && s[i] != '(') e.leaf += s[i++];
        }
    }
    return e;
}

struct LSym {
    std::string name;
    // The numbers are positions in the tables above: a plain local is a var with storage class
    // local, form mem and base self. ofst tells which offset follows: 0 keep, 1 unassigned, 2 the
    // number in ofst_value, 3 the symbol named by cform.
    int cls = 3, sclass = 1, form = 0, base = 1, ofst = 2;
    uint32_t flags = 0, more = 0, evenmore = 0, qxv = 0;
    int64_t scope = 0, id = 0, line = 0, ofst_value = 0;
    // Names, resolved when the unit is laid out. A non-empty parm holds a specification for
    // parm_tn; it makes the symbol's name usable as a TN and replaces ofst_value with that TN's
    // number.
    std::string type, base_sym, cform, copy_tn, func_type, parm;
    bool null_name = false, has_user = false;
    bool byref = false;  // a formal passed by reference: no value-parameter flag
    std::string stname, user;
};

// Labels share one index space with the local symbols and follow them there. number is the value
// written for the label, by default its position from 1, and it is written negated when has_user
// says that a user name follows.
struct Label {
    std::string name;
    int64_t number = 0;
    bool has_user = false;
    std::string user;
    uint32_t flags = 0, more = 0, evenmore = 0, qxv = 0;
    int64_t id = 0, ofst = 0;
};

// One array type, filled by an ltype line and the ldim lines after it. bounds holds 1 + 3 * dims
// entries once parsing is done, and layout relies on that order to name each bound word.
struct LType {
    std::string name;
    int64_t size = 0, align = 0, scope = 0, line = 0, fetype = 0;
    std::string of;
    std::vector<Expr> bounds;  // zofst, then lo, hi, stride per dimension; op "" = none
    size_t dims = 0;
};

struct Tn {
    std::string name;
    // has_value tells a numeric literal from a string literal, whose characters are in text.
    // has_def is cleared by def=none and keeps write_tn from looking for a defining instruction.
    bool literal = false, has_value = true, is_float = false, has_def = true;
    int64_t value = 0, size = 4, reg = -1;
    uint32_t flags = 0;
    // def names an instruction, while share and match name other TNs. A non-empty share takes
    // precedence over new_xtn when the TN is written, since the two produce different words.
    std::string text, def, share, match;
    bool new_xtn = false;
    int64_t xtn_flags = 0, ipa = 0;
    int dedicated = -1;
    int line = 0;
    // A literal whose value is a parameter TN's number (negated with parm_negate), known only
    // once the unit's TNs are numbered.
    std::string parm_value;
    bool parm_negate = false;
};

// The result and the operands stay names until layout. name is optional and serves cell lines and
// a TN's def=; a cell refers to the instruction by its position in Unit::ins.
struct Ins {
    std::string name, result, sym, op;
    std::vector<std::string> opnds;
    bool has_tree = false, unique = false;
    Expr tree;
    int line = 0;
};

// One occurrence of an instruction in a block. Several cells may point at the same instruction,
// which is how a value-numbered instruction appears in more than one place. ins is a position in
// Unit::ins and stays valid because that vector only grows.
struct Cell {
    size_t ins;
    int64_t line = 0, zone = 0;
};

struct Block {
    std::string name, entry, label;
    int ending = 0;
    uint32_t flags = 0, more = 0;
    // An entry_line or end_line of -1 means not given; layout then writes first or last in its
    // place.
    int64_t first = 0, last = 0, branch = 0, entry_line = -1, end_line = -1;
    // The slots depend on the ending. goto: the target. logif: two targets, then two compared TNs.
    // vargoto: the selector TN, then the targets. return: up to three TNs. dohead: the goto, then
    // the tail block. dotail: the loop variable's TN, then the goto.
    std::vector<std::string> exits;  // per ending, by name
    int64_t cond = 0;
    std::string list;
    std::vector<Cell> cells;
    int line = 0;
};

// One PARAM of the unit's own list for its routine (the local form, which stands for the
// routine's list while the unit is read): a PARAMINFO names its external and internal symbols,
// the other kinds carry what the global form carries.
struct UParam {
    int64_t kind = 1;
    uint32_t flags = 0;
    bool name_null = true;
    std::string name, type, external, internal, sym;
    // One slot for two attributes: start= for a template record and typeparam= for a template
    // parameter. The kind decides under which name layout writes it.
    int64_t word = 0, end_line = 0;
};

struct Unit {
    std::string name;
    int line = 0;
    int64_t species = 0, scope = 1, argsize = 0, flags = 0, spill = 0, spillofst = 0, debug = 0;
    int64_t stack = 0, frame = 0, formalsize = 0, framelen = 0;
    // INT64_MIN marks a count the fixture did not give, which layout then computes. A given value
    // is written as it stands, even when it disagrees with the unit's contents.
    int64_t numast = INT64_MIN, entries_count = INT64_MIN;
    bool soft_float = false;
    std::string regsave;
    std::vector<int64_t> controls;
    std::vector<LSym> syms;
    std::vector<Label> labels;
    std::vector<std::string> entries;
    std::vector<LType> types;
    std::vector<Block> blocks;
    std::vector<Ins> ins;
    std::vector<Tn> tns;
    std::vector<std::string> debug_formals;
    std::vector<UParam> params;
    // The flag is true for a null string, which comes from an unquoted none; the text is second.
    std::vector<std::pair<bool, std::string>> asm_strings;
    bool asm_set = false;
    // TN names from a "dedicated" line. They win over a TN that claims the same slot with its own
    // dedicated= attribute.
    std::string dedicated[17];
};

// Cuts "(...)" groups out of a line so the tokenizer sees one word "\x01N" for each.
std::string cut_groups(const std::string &raw, std::vector<std::string> &groups) {
    // For "ins a = OP_ADD b tree=(TK_ID v)" the result ends in "tree=\x010" and groups[0] is
    // "(TK_ID v)". Without this step the blanks inside a tree would split it into several tokens.
    std::string out;
    for (size_t i = 0; i < raw.size();) {
        // A comment starts at '#' only outside quotes and groups, since both are consumed whole
        // below.
        if (raw[i] == '#') break;
        if (raw[i] == '"') {
            size_t j = raw.find('"', i + 1);
            while (j != std::string::npos && raw[j - 1] == '\\') j = raw.find('"', j + 1);
            // An unclosed quote takes the rest of the line, and the tokenizer gets to see it as it
            // is.
            if (j == std::string::npos) j = raw.size() - 1;
            out += raw.substr(i, j - i + 1);
            i = j + 1;
            continue;
        }
        if (raw[i] != '(') {
            out += raw[i++];
            continue;
        }
        int depth = 0;
        size_t j = i;
        bool in_str = false;
        for (; j < raw.size(); j++) {
            if (raw[j] == '"') in_str = !in_str;
            if (in_str) continue;
            if (raw[j] == '(') depth++;
            if (raw[j] == ')' && --depth == 0) break;
        }
        if (j >= raw.size()) fail("unbalanced parentheses");
        groups.push_back(raw.substr(i, j - i + 1));
        out += "\x01" + std::to_string(groups.size() - 1);
        i = j + 1;
    }
    return out;
}

// Turns a marker word back into a tree. A value that was not written in parentheses has no marker
// and fails here, so attributes such as zofst= and tree= cannot take a bare word.
Expr group_expr(const std::string &v, const std::vector<std::string> &groups) {
    if (v.size() < 2 || v[0] != '\x01') fail("a tree in parentheses expected");
    size_t k = size_t(number(v.substr(1)));
    size_t i = 0;
    return parse_expr(groups.at(k), i);
}

// "10..20" gives 10 and 20, while "10" gives 10 twice. So lines=10 sets the first and the last
// line alike.
std::pair<std::string, std::string> range(const std::string &v) {
    size_t d = v.find("..");
    if (d == std::string::npos) return {v, v};
    return {v.substr(0, d), v.substr(d + 2)};
}


// The call form plays the front end's call sequence: OP_INITCALL, one OP_PUSHARG per argument
// (value, the literal n, the "where" literal w) and OP_CALL or OP_VCALL, as consecutive
// instructions and cells. Arguments go where the SVR4 convention puts them, except that the
// parameter rows give floating values thirteen registers; an 8-byte value is never split.
constexpr uint32_t TN_DUMMY_FLAG = 1u << 2, TN_ARG_FLAG = 1u << 8, TN_CALL_FLAG = 1u << 9;
constexpr int64_t XTN_ARG_FLAG = 0x04;

// The first TN of that name, or null. The pointer goes into u.tns and is dead after the next
// push_back there, so use it before another TN is added.
Tn *find_tn(Unit &u, const std::string &name) {
    for (Tn &n : u.tns)
        if (n.name == name) return &n;
    return nullptr;
}

// A literal the form needs, declared once per unit under a name no fixture can write.
std::string call_literal(Unit &u, const std::string &key, const std::function<void(Tn &)> &fill) {
    std::string name = "call#" + key;
    // FILL runs for the first use of a key only; later uses get the same name back. The key must
    // therefore determine the literal's contents completely.
    if (!find_tn(u, name)) {
        Tn n;
        n.name = name;
        n.literal = true;
        n.line = cur_line;
        fill(n);
        u.tns.push_back(n);
    }
    return name;
}

std::string number_literal(Unit &u, int64_t v) {
    return call_literal(u, std::to_string(v), [&](Tn &n) { n.value = v; });
}

// The name carries the current number of TNs, which grows with each one added, so no two dummies
// of a unit collide. The count is read before the push.
std::string dummy_tn(Unit &u, int64_t size) {
    Tn n;
    n.name = "call.dummy" + std::to_string(u.tns.size());
    n.size = size;
    n.flags = TN_DUMMY_FLAG;
    n.line = cur_line;
    u.tns.push_back(n);
    return n.name;
}

// The TN that carries a pushed address: ARG (and DUMMY, as every push result) with an XTN of its
// own, which alias analysis fills with the argument's region.
std::string arg_tn(Unit &u) {
    Tn n;
    n.name = "call.arg" + std::to_string(u.tns.size());
    n.flags = TN_DUMMY_FLAG | TN_ARG_FLAG;
    n.new_xtn = true;
    n.xtn_flags = XTN_ARG_FLAG;
    n.line = cur_line;
    u.tns.push_back(n);
    return n.name;
}

// An address argument "TN=&VAR" or "TN=(TREE)": the value TN that holds the address, and the
// argument's tree, (TO_ADDR (TK_ID VAR)) for the short form.
bool address_arg(const std::string &arg, std::string &value, Expr &tree, bool &by_ref) {
    // Returns false for an argument without '=', which is a plain value. Otherwise "a=&x" yields
    // the value a and the tree (TO_ADDR (TK_ID x)); "a=@x" yields the same tree and sets by_ref,
    // which changes only how the argument appears in the call's own tree.
    by_ref = false;
    size_t eq = arg.find('=');
    if (eq == std::string::npos) return false;
    value = arg.substr(0, eq);
    // For a side that is all blanks the search returns npos, and npos + 1 is 0, so the text is
    // erased whole and the emptiness test below catches it.
    value.erase(value.find_last_not_of(" \t") + 1);
    std::string what = arg.substr(eq + 1);
    what.erase(0, what.find_first_not_of(" \t"));
    if (value.empty() || what.empty()) fail("call: an address argument is TN=&VAR, TN=@VAR or TN=(TREE)");
    if (what[0] == '&' || what[0] == '@') {
        // '@': the variable passed by reference, as the call's tree shows it (TO_REF).
        by_ref = what[0] == '@';
        std::string var = what.substr(1);
        if (var.empty()) fail(std::string("call: '") + what[0] + "' names no variable");
        Expr id;
        id.op = "TK_ID";
        id.leaf = var;
        tree = Expr{};
        tree.op = "TO_ADDR";
        tree.kids.push_back(id);
        return true;
    }
    size_t i = 0;
    tree = parse_expr(what, i);
    skip_blanks(what, i);
    if (i != what.size()) fail("call: text after the argument's tree: " + what.substr(i));
    return true;
}

// An argument's size and floating flag: a TN, a formal (by its type's name) or a number.
std::pair<int64_t, bool> arg_shape(Unit &u, std::string &arg) {
    // ARG is rewritten in place here: the number 7 becomes the name of a literal TN, and the
    // caller uses that name as the operand. A number counts as a 4-byte integer whatever its
    // value.
    if (!arg.empty() && (isdigit(static_cast<unsigned char>(arg[0])) || arg[0] == '-')) {
        arg = number_literal(u, number(arg));
        return {4, false};
    }
    if (const Tn *n = find_tn(u, arg)) return {n->size, n->is_float};
    // A formal qualifies only with a parm=, since without one its name stands for no TN. Its size
    // comes from the type's name alone: I8, U8 and R8 take 8 bytes, and other names 4.
    for (const LSym &s : u.syms)
        if (s.name == arg && !s.parm.empty()) {
            bool fl = s.type == "R4" || s.type == "R8";
            return {s.type == "I8" || s.type == "U8" || s.type == "R8" ? 8 : 4, fl};
        }
    fail("call: unknown argument '" + arg + "'");
}

// Expands one call line into instructions and cells of the newest block. It parses the callee and
// arguments, emits OP_INITCALL, then one OP_PUSHARG per argument with its place by the register
// rules, and last the call itself. The tree of the whole call grows alongside, one kid per
// argument after the callee. The TNs and formals named as arguments must be declared on earlier
// lines.
void call_line(Unit &u, const std::vector<Token> &t, const std::vector<std::string> &groups) {
    if (u.blocks.empty()) fail("call outside a block");
    size_t i = 1;
    std::string result;
    // unit_line has turned a lone " = " into the token "\x02", so its presence as the third token
    // tells a call with a result from one without.
    if (t.size() > 3 && t[2].value == "\x02" && t[1].key.empty()) {
        result = t[1].value;
        i = 3;
    }
    if (i >= t.size() || !t[i].key.empty()) fail("call [RESULT =] CALLEE(ARG, ...) [line=N] [zone=N]");
    const std::string &target = t[i].value;
    size_t open = target.find('\x01');
    if (open == std::string::npos || open == 0) fail("call: CALLEE(ARG, ...) expected");
    std::string callee = target.substr(0, open);
    std::string list = groups.at(size_t(number(target.substr(open + 1))));
    // The group still has its outer parentheses; they are dropped before the list is cut at
    // commas.
    list = list.substr(1, list.size() - 2);
    std::vector<std::string> args;
    for (size_t s = 0;;) {
        size_t c = list.find(',', s);
        std::string a = list.substr(s, c == std::string::npos ? std::string::npos : c - s);
        a.erase(0, a.find_first_not_of(" \t"));
        a.erase(a.find_last_not_of(" \t") + 1);
        // An empty piece is accepted only when it is the whole list, as in f(). Both "a,,b" and
        // "a," fail.
        if (!a.empty()) args.push_back(a);
        else if (c != std::string::npos || !args.empty()) fail("call: an empty argument");
        if (c == std::string::npos) break;
        s = c + 1;
    }
    // Shared by the whole sequence: emit changes only its instruction position, so the
    // instructions of the call all carry the same line and zone.
    Cell cell;
    bool init_tree = false;
    for (size_t k = i + 1; k < t.size(); k++) {
        if (t[k].key == "line") cell.line = number(t[k].value);
        else if (t[k].key == "zone") cell.zone = number(t[k].value);
        else if (t[k].key.empty() && t[k].value == "inittree") init_tree = true;
        else fail("unknown call attribute '" + t[k].key + t[k].value + "'");
    }
    if (cell.line > 65535 || cell.line < 0) fail("IR lines are 16 bits: " + std::to_string(cell.line));
    // Adds the instruction to the unit and a cell for it to the last block in one step, which
    // keeps the sequence consecutive in both. note_call depends on that order when it searches
    // forward from OP_INITCALL for the call.
    auto emit = [&](Ins n) {
        n.line = cur_line;
        cell.ins = u.ins.size();
        u.ins.push_back(n);
        u.blocks.back().cells.push_back(cell);
    };

    Expr tree;
    tree.op = "TO_CALL";
    Expr head;
    std::string callee_opnd;
    // A callee written *NAME is a call through a pointer: its operand is the TN that holds the
    // address, and the tree's head is a TO_TN instead of the routine's TK_ID.
    if (callee[0] == '*') {
        callee_opnd = callee.substr(1);
        bool formal = std::any_of(u.syms.begin(), u.syms.end(),
                                  [&](const LSym &f) { return f.name == callee_opnd && !f.parm.empty(); });
        if (!formal && !find_tn(u, callee_opnd)) fail("call: unknown TN '" + callee_opnd + "'");
        head.op = "TO_TN";
        head.leaf = callee_opnd;
    } else {
        // The quote at the front of the key keeps a routine's name apart from the keys of numeric
        // literals. Repeated calls of one routine share its string literal.
        callee_opnd = call_literal(u, "\"" + callee, [&](Tn &n) {
            n.has_value = false;
            n.text = callee;
        });
        head.op = "TK_ID";
        head.leaf = callee;
    }
    // The callee has to be the first kid; note_call reads it from there.
    tree.kids.push_back(head);

    // The argument list: values, and addresses with their trees.
    std::vector<std::string> values(args.size());
    // These vectors run parallel to args: the TN that is pushed, the address tree if there is one,
    // and whether the argument is an address or passed by reference.
    std::vector<Expr> addr_trees(args.size());
    std::vector<bool> is_addr(args.size()), by_ref(args.size());
    for (size_t k = 0; k < args.size(); k++) {
        bool ref = false;
        is_addr[k] = address_arg(args[k], values[k], addr_trees[k], ref);
        by_ref[k] = ref;
        if (!is_addr[k]) values[k] = args[k];
    }

    Ins init;
    init.op = "OP_INITCALL";
    init.result = dummy_tn(u, 4);
    emit(init);
    // A position rather than a pointer, since u.ins grows with the pushes below. The tree is
    // attached after the loop, when the arguments are known.
    size_t init_at = u.ins.size() - 1;

    int gpr = 0, fpr = 0;  // the next of r3-r10 and of f1-f13
    int64_t next_slot = 8;
    // Rounds the next free offset up to the argument's own size, with at least 4 bytes. After a
    // 4-byte value at 8 the next offset is 12; an 8-byte value then goes to (12 + 7) / 8 * 8 = 16
    // and leaves 24.
    auto stack_slot = [&](int64_t size) {
        int64_t slot = size < 4 ? 4 : size;
        next_slot = (next_slot + slot - 1) / slot * slot;
        int64_t at = next_slot;
        next_slot += slot;
        return at;
    };
    for (size_t k = 0; k < args.size(); k++) {
        // A copy, because arg_shape may replace it with a literal's name. From here on the copy is
        // what the operand and the tree use.
        std::string a = values[k];
        auto shape = arg_shape(u, a);
        if (is_addr[k] && (shape.first != 4 || shape.second)) fail("call: an address is a 4-byte integer TN");
        int64_t size = shape.first;
        // kind is the parameter kind of parm_count: 1 for a 4-byte integer, 2 for an 8-byte one, 3
        // and 4 for a 4- and an 8-byte floating value. entry counts from 0, and -1 means that the
        // argument goes to the stack at disp.
        int kind = 0, entry = -1;
        int64_t disp = 0;
        // With softfloat this test fails for floating values, and they fall through to the integer
        // kinds by their size. Kinds 3 and 4 share one counter, as they draw on the same
        // registers.
        if (shape.second && !u.soft_float) {
            kind = size == 8 ? 4 : 3;
            if (fpr < parm_count[kind]) entry = fpr++;
            else disp = stack_slot(size);
        } else if (size == 8) {
            kind = 2;
            // An 8-byte integer starts at an even position. After one 4-byte argument gpr is 1,
            // becomes 2, gives entry 1 (the second pair, r5 and r6) and leaves 4; the skipped r4
            // stays empty.
            gpr += gpr % 2;
            if (gpr < 8) {
                entry = gpr / 2;
                gpr += 2;
            } else {
                gpr = 8;  // later integers go to the stack too
                disp = stack_slot(8);
            }
        } else {
            kind = 1;
            if (gpr < 8) entry = gpr++;
            else disp = stack_slot(size);
        }
        Ins push;
        push.op = "OP_PUSHARG";
        // Each push needs a result TN of its own. An address gets one with its own XTN, so that
        // its tree can be tied to the argument.
        push.result = is_addr[k] ? arg_tn(u) : dummy_tn(u, size);
        if (is_addr[k]) {
            push.has_tree = true;
            push.tree = addr_trees[k];
        }
        push.opnds.push_back(a);
        if (entry >= 0) {
            // Names the entry's second-column TN, for instance "p1.1b" for the first integer
            // argument. number_tns enters the same names into tn_index, so the spelling has to
            // agree in both places.
            std::string parm = "p" + std::to_string(kind) + "." + std::to_string(entry + 1) + "b";
            // The TN's number is not known while parsing, so the literal records the name and
            // write_tn fills in the value. The second literal is the same number negated: a
            // negative "where" says register, whereas a stack argument gives its displacement in
            // both operands.
            push.opnds.push_back(call_literal(u, parm, [&](Tn &n) { n.parm_value = parm; }));
            push.opnds.push_back(call_literal(u, "-" + parm, [&](Tn &n) {
                n.parm_value = parm;
                n.parm_negate = true;
            }));
        } else {
            push.opnds.push_back(number_literal(u, disp));
            push.opnds.push_back(number_literal(u, disp));
        }
        Expr val;
        // By reference, the variable's TK_ID is taken out from under TO_ADDR, giving (TO_REF
        // (TK_ID x)). Other arguments, plain addresses included, appear as (TO_VAL (TO_TN a)).
        if (by_ref[k]) {
            val.op = "TO_REF";
            val.kids.push_back(addr_trees[k].kids[0]);
        } else {
            val.op = "TO_VAL";
            Expr leaf;
            leaf.op = "TO_TN";
            leaf.leaf = a;
            val.kids.push_back(leaf);
        }
        tree.kids.push_back(val);
        emit(push);
    }
    // The front end's source tree of the whole call, where the analyses read the callee.
    if (init_tree) {
        // Given only on request with the word inittree; otherwise the tree hangs on the call
        // instruction alone.
        u.ins[init_at].has_tree = true;
        u.ins[init_at].tree = tree;
    }

    Ins call;
    call.op = result.empty() ? "OP_VCALL" : "OP_CALL";
    call.opnds.push_back(callee_opnd);
    call.has_tree = true;
    call.tree = tree;
    if (result.empty()) {
        // A call without a result still writes a result word, so it gets a dummy TN.
        call.result = dummy_tn(u, 4);
    } else {
        // Looked up after the pushes have added their TNs, so the pointer stays valid for the
        // change of flags. A literal cannot be written to and is refused.
        Tn *r = find_tn(u, result);
        if (!r || r->literal) fail("call: unknown result TN '" + result + "'");
        r->flags |= TN_CALL_FLAG;
        call.result = result;
    }
    emit(call);
}

}  // namespace

struct UnitPart {
    std::vector<Unit> units;
};

// Defined here because UnitPart is an incomplete type in the header; deleting it where only the
// declaration is visible would not run the destructors of its members.
void UnitPartDeleter::operator()(UnitPart *p) const { delete p; }
UnitPartPtr new_unit_part() { return UnitPartPtr(new UnitPart); }
size_t unit_count(const UnitPart &u) { return u.units.size(); }

// Parses one line of the unit part. The first word chooses the directive; "unit" opens a unit, and
// the others add to the newest one, so they fail before the first unit. Within a unit, ins, cell
// and call need a block before them, and ldim needs an ltype. An unknown directive fails rather
// than being skipped.
void unit_line(UnitPart &part, const std::string &raw) {
    std::vector<std::string> groups;
    std::string line = cut_groups(raw, groups);
    // "ins RESULT = OP ...": the lone '=' is no key=value pair.
    size_t eq = line.find(" = ");
    // Done after the groups are cut, so an " = " inside a call's argument list is left alone. Only
    // the first one on the line is replaced.
    if (eq != std::string::npos) line.replace(eq, 3, " \x02 ");
    std::vector<Token> t = tokenize(line);
    // A blank line, or one that holds just a comment, leaves no tokens.
    if (t.empty()) return;
    const std::string &w = t[0].value;
    if (w == "unit") {
        if (t.size() < 2) fail("unit NAME ...");
        Unit u;
        u.name = t[1].value;
        u.line = cur_line;
        for (size_t i = 2; i < t.size(); i++) {
            const std::string &k = t[i].key, &v = t[i].value;
            if (k.empty() && v == "softfloat") u.soft_float = true;
            else if (k == "species") u.species = number(v);
            else if (k == "scope") u.scope = number(v);
            else if (k == "argsize") u.argsize = number(v);
            else if (k == "flags") u.flags = number(v);
            else if (k == "spill") u.spill = number(v);
            else if (k == "spillofst") u.spillofst = number(v);
            else if (k == "debug") u.debug = number(v);
            else if (k == "stack") u.stack = number(v);
            else if (k == "frame") u.frame = number(v);
            else if (k == "formalsize") u.formalsize = number(v);
            else if (k == "framelen") u.framelen = number(v);
            else if (k == "numast") u.numast = number(v);
            else if (k == "entries") u.entries_count = number(v);
            else if (k == "regsave") u.regsave = v;
            else fail("unknown unit attribute '" + k + v + "'");
        }
        part.units.push_back(u);
        return;
    }
    if (part.units.empty()) fail("'" + w + "' outside a unit");
    Unit &u = part.units.back();
    // Requires the second token to be a bare word, so that a forgotten name is reported instead of
    // an attribute being taken for it.
    auto need_name = [&]() {
        if (t.size() < 2 || !t[1].key.empty()) fail(w + " needs a name");
        return t[1].value;
    };
    if (w == "local" || w == "formal") {
        LSym s;
        s.name = need_name();
        // Changes the defaults to storage class formal, form reg and base none. They are set
        // before the attributes are read, so sclass=, form= and base= can still override them.
        if (w == "formal") {
            s.sclass = 2;
            s.form = 2;
            s.base = 2;
        }
        for (size_t i = 2; i < t.size(); i++) {
            const std::string &k = t[i].key, &v = t[i].value;
            if (k.empty() && v == "byref") s.byref = true;
            else if (k == "class") s.cls = pick(class_names, v, "class");
            else if (k == "sclass") s.sclass = pick(sclass_names, v, "storage class");
            else if (k == "form") s.form = pick(form_names, v, "form");
            else if (k == "type") s.type = v;
            else if (k == "functype") s.func_type = v;
            else if (k == "copy") s.copy_tn = v;
            else if (k == "parm") s.parm = v;
            else if (k == "flags") s.flags = uint32_t(number(v));
            else if (k == "more") s.more = uint32_t(number(v));
            else if (k == "evenmore") s.evenmore = uint32_t(number(v));
            else if (k == "qxv") s.qxv = uint32_t(number(v));
            else if (k == "scope") s.scope = number(v);
            else if (k == "id") s.id = number(v);
            else if (k == "line") s.line = number(v);
            else if (k == "name") {
                // Quoting decides: name=none gives a null string, and name="none" gives a symbol
                // called none.
                s.null_name = !t[i].quoted && v == "none";
                s.stname = v;
            } else if (k == "user") {
                s.has_user = t[i].quoted || v != "none";
                s.user = v;
            } else if (k == "base") {
                // "sym:x" selects the base "sym" and keeps x as the symbol whose index is written;
                // a selector without a colon leaves base_sym empty.
                size_t colon = v.find(':');
                s.base = pick(base_names, v.substr(0, colon), "base selector");
                if (colon != std::string::npos) s.base_sym = v.substr(colon + 1);
            } else if (k == "ofst") {
                if (v == "keep") s.ofst = 0;
                else if (v == "unassigned") s.ofst = 1;
                else if (v.compare(0, 6, "cform:") == 0) {
                    s.ofst = 3;
                    s.cform = v.substr(6);
                } else {
                    s.ofst = 2;
                    s.ofst_value = number(v);
                }
            } else fail("unknown local attribute '" + k + v + "'");
        }
        // Without a name= the symbol is written under its fixture name. A null name is left alone,
        // or name=none would have no effect.
        if (s.stname.empty() && !s.null_name) s.stname = s.name;
        u.syms.push_back(s);
    } else if (w == "label") {
        Label l;
        l.name = need_name();
        // Counts the labels before this one, so the first gets 1. num= changes the written value
        // but not the index by which other records refer to the label.
        l.number = int64_t(u.labels.size()) + 1;
        for (size_t i = 2; i < t.size(); i++) {
            const std::string &k = t[i].key, &v = t[i].value;
            if (k == "num") l.number = number(v);
            else if (k == "user") {
                l.has_user = true;
                l.user = v;
            } else if (k == "flags") l.flags = uint32_t(number(v));
            else if (k == "more") l.more = uint32_t(number(v));
            else if (k == "evenmore") l.evenmore = uint32_t(number(v));
            else if (k == "qxv") l.qxv = uint32_t(number(v));
            else if (k == "id") l.id = number(v);
            else if (k == "ofst") l.ofst = number(v);
            else fail("unknown label attribute '" + k + v + "'");
        }
        u.labels.push_back(l);
    } else if (w == "entry") {
        for (size_t i = 1; i < t.size(); i++) u.entries.push_back(t[i].value);
    } else if (w == "ltype") {
        LType y;
        y.name = need_name();
        for (size_t i = 2; i < t.size(); i++) {
            const std::string &k = t[i].key, &v = t[i].value;
            if (k == "of") y.of = v;
            else if (k == "size") y.size = number(v);
            else if (k == "align") y.align = number(v);
            else if (k == "scope") y.scope = number(v);
            else if (k == "line") y.line = number(v);
            else if (k == "fetype") y.fetype = number(v);
            else if (k == "zofst") {
                // Slot 0 belongs to zofst. The check before the loop's end and the one after it
                // make sure the slot exists even when zofst= is absent, because ldim appends its
                // triples behind it and layout treats the first entry as TY_zofst.
                if (y.bounds.empty()) y.bounds.push_back(Expr{});
                y.bounds[0] = group_expr(v, groups);
            } else fail("unknown ltype attribute '" + k + v + "'");
        }
        if (y.bounds.empty()) y.bounds.push_back(Expr{});
        u.types.push_back(y);
    } else if (w == "ldim") {
        if (u.types.empty()) fail("ldim outside an ltype");
        LType &y = u.types.back();
        // A bound that is absent or written as 0 stays an empty Expr and becomes tree index 0.
        Expr b[3];
        for (size_t i = 1; i < t.size(); i++) {
            const std::string &k = t[i].key;
            int at = k == "lo" ? 0 : k == "hi" ? 1 : k == "stride" ? 2 : -1;
            if (at < 0) fail("ldim lo=(TREE) hi=(TREE) stride=(TREE)");
            if (t[i].value != "0") b[at] = group_expr(t[i].value, groups);
        }
        // The order lo, hi, stride is what layout counts on when it labels the words f_bnd, t_bnd
        // and stride.
        for (const Expr &e : b) y.bounds.push_back(e);
        y.dims++;
    } else if (w == "tn" || w == "lit") {
        Tn n;
        n.name = need_name();
        n.line = cur_line;
        n.literal = w == "lit";
        for (size_t i = 2; i < t.size(); i++) {
            const std::string &k = t[i].key, &v = t[i].value;
            if (k.empty() && v == "float") n.is_float = true;
            else if (k == "size") n.size = number(v);
            else if (k == "value") n.value = number(v);
            else if (k == "str") {
                // str= turns the TN's contents into text: write_tn then leaves the value bit clear
                // and writes a string in place of a number.
                n.has_value = false;
                n.text = v;
            } else if (k == "flags") n.flags = uint32_t(number(v));
            else if (k == "reg") n.reg = number(v);
            else if (k == "def") {
                // def=none sets has_def to false, so the TN gets no defining instruction even if
                // some instruction writes it. Another value names the instruction and bypasses the
                // search.
                n.def = v;
                n.has_def = v != "none";
            } else if (k == "xtn") {
                n.new_xtn = true;
                n.xtn_flags = number(v);
            } else if (k == "match") n.match = v;
            else if (k == "ipa") n.ipa = number(v);
            else if (k == "share") n.share = v;
            else if (k == "dedicated") {
                n.dedicated = pick(dedicated_names, v, "dedicated TN");
                // Needed because pick lets plain numbers through, and the number has to fit the
                // seventeen slots.
                if (n.dedicated < 0 || n.dedicated > 16) fail("dedicated TN outside 0..16");
            } else fail("unknown TN attribute '" + k + v + "'");
        }
        u.tns.push_back(n);
    } else if (w == "dedicated") {
        for (size_t i = 1; i < t.size(); i++) u.dedicated[pick(dedicated_names, t[i].key, "dedicated TN")] = t[i].value;
    } else if (w == "block") {
        Block b;
        b.name = need_name();
        b.line = cur_line;
        for (size_t i = 2; i < t.size(); i++) {
            const std::string &k = t[i].key, &v = t[i].value;
            // Refuses a second ending on one line, since each ending gives the slots of exits its
            // own meaning and would overwrite those of the first.
            auto ending = [&](int e) {
                if (b.ending) fail("a block has one ending");
                b.ending = e;
            };
            if (k == "entry") {
                b.entry = v;
                // Bit 0 is what layout tests before it writes the entry's name and lines. flags=
                // is or-ed in below, so the bit survives in whichever order the two attributes
                // stand.
                b.flags |= 1;
            } else if (k == "lines") {
                auto r = range(v);
                b.first = number(r.first);
                b.last = number(r.second);
            } else if (k == "branchline") b.branch = number(v);
            else if (k == "entrylines") {
                auto r = range(v);
                b.entry_line = number(r.first);
                b.end_line = number(r.second);
            } else if (k == "label") b.label = v;
            else if (k == "flags") b.flags |= uint32_t(number(v));
            else if (k == "more") b.more = uint32_t(number(v));
            else if (k == "ending") b.ending = pick(ending_names, v, "ending");
            else if (k == "return") {
                // Takes up to three TNs: value, second value and return address. "return=a"
                // becomes a, 0, 0, and an entry of 0 is written as the number 0, which stands for
                // no TN.
                ending(4);
                std::vector<std::string> parts;
                size_t s = 0;
                for (size_t c; (c = v.find(',', s)) != std::string::npos; s = c + 1) parts.push_back(v.substr(s, c - s));
                parts.push_back(v.substr(s));
                parts.resize(3, "0");
                b.exits = parts;
            } else if (k == "goto" && b.ending == 5) b.exits[0] = v;
            else if (k == "goto" && b.ending == 6) b.exits[1] = v;
            else if (k == "goto") {
                // A goto= after dohead or dotail on the same line was taken by the two tests above
                // and fills a slot of that ending. Here it is an ending of its own, which is why
                // dohead or dotail has to come first.
                ending(1);
                b.exits = {v};
            } else if (k == "logif") {
                ending(2);
                auto r = range(v);
                // The last two slots are the compared TNs. They start as "0" so that a= and b= may
                // be left out; both must follow logif=, which sets up the slots.
                b.exits = {r.first, r.second, "0", "0"};
            } else if (k == "cond") b.cond = number(v);
            else if (k == "a" && b.ending == 2) b.exits[2] = v;
            else if (k == "b" && b.ending == 2) b.exits[3] = v;
            else if (k == "vargoto") {
                ending(3);
                // Slot 0 is the selector TN. targets= appends behind it, so it has to come after
                // vargoto=, which replaces the whole vector.
                b.exits = {v};
            } else if (k == "list") b.list = v;
            else if (k == "targets") {
                size_t s = 0;
                for (size_t c; (c = v.find(',', s)) != std::string::npos; s = c + 1) b.exits.push_back(v.substr(s, c - s));
                if (!v.empty()) b.exits.push_back(v.substr(s));
            } else if (k.empty() && v == "dohead") {
                ending(5);
                // "-1" is the target for no block, so a loop ending may name just one of its two
                // slots.
                b.exits = {"-1", "-1"};
            } else if (k == "dotail" && b.ending == 5) b.exits[1] = v;
            else if (k.empty() && v == "dotail") {
                ending(6);
                b.exits = {"-1", "-1"};
            } else if (k == "ivar") b.exits[0] = v;
            else fail("unknown block attribute '" + k + v + "'");
        }
        u.blocks.push_back(b);
    } else if (w == "ins" || w == "cell") {
        if (u.blocks.empty()) fail(w + " outside a block");
        Cell c;
        size_t i = 1;
        if (w == "cell") {
            std::string name = need_name();
            // SIZE_MAX stands for not found. When instructions share a name the last one wins, as
            // it does for def= in ins_by_name.
            c.ins = SIZE_MAX;
            for (size_t k = 0; k < u.ins.size(); k++)
                if (u.ins[k].name == name) c.ins = k;
            if (c.ins == SIZE_MAX) fail("unknown instruction '" + name + "'");
            i = 2;
        } else {
            Ins n;
            n.line = cur_line;
            if (t.size() > 3 && t[2].value == "\x02" && t[1].key.empty()) {
                n.result = t[1].value;
                i = 3;
            }
            if (i >= t.size()) fail("ins needs an operation");
            n.op = t[i++].value;
            // Bare words are operands up to the first key=value pair; after that only the word
            // unique is still accepted bare.
            for (; i < t.size() && t[i].key.empty(); i++) {
                if (t[i].value == "unique") n.unique = true;
                else n.opnds.push_back(t[i].value);
            }
            for (size_t k = i; k < t.size(); k++) {
                const std::string &key = t[k].key, &v = t[k].value;
                if (key == "tree") {
                    n.tree = group_expr(v, groups);
                    n.has_tree = true;
                } else if (key == "sym") n.sym = v;
                else if (key == "name") n.name = v;
                else if (key == "line" || key == "zone") continue;
                else if (key.empty() && v == "unique") n.unique = true;
                else fail("unknown ins attribute '" + key + v + "'");
            }
            c.ins = u.ins.size();
            u.ins.push_back(n);
        }
        for (; i < t.size(); i++) {
            if (t[i].key == "line") c.line = number(t[i].value);
            else if (t[i].key == "zone") c.zone = number(t[i].value);
        }
        // The line shares one 32-bit word with the zone and has 16 bits of it, so a larger number
        // would spill out of its half.
        if (c.line > 65535 || c.line < 0) fail("IR lines are 16 bits: " + std::to_string(c.line));
        u.blocks.back().cells.push_back(c);
    } else if (w == "call") {
        call_line(u, t, groups);
    } else if (w == "ucontrol") {
        for (size_t i = 1; i < t.size(); i++) u.controls.push_back(number(t[i].value));
    } else if (w == "uparam") {
        UParam p;
        for (size_t i = 1; i < t.size(); i++) {
            const std::string &k = t[i].key, &v = t[i].value;
            if (k == "kind") {
                static const char *const kinds[] = {"paraminfo", "tmplinfo", "tmplparam", "parent"};
                // Names map to 1 through 4; 0 is used as "no match" and leads to reading the value
                // as a number.
                p.kind = 0;
                for (int j = 0; j < 4; j++)
                    if (v == kinds[j]) p.kind = j + 1;
                if (!p.kind) p.kind = number(v);
            } else if (k == "name") {
                p.name_null = !t[i].quoted && v == "none";
                p.name = v;
            } else if (k == "type") p.type = v;
            else if (k == "external") p.external = v;
            else if (k == "internal") p.internal = v;
            else if (k == "template" || k == "cval") p.sym = v;
            else if (k == "start" || k == "typeparam") p.word = number(v);
            else if (k == "end") p.end_line = number(v);
            else if (k == "flags") p.flags = uint32_t(number(v));
            else fail("unknown uparam attribute '" + k + v + "'");
        }
        u.params.push_back(p);
    } else if (w == "dformal") {
        for (size_t i = 1; i < t.size(); i++) u.debug_formals.push_back(t[i].value);
    } else if (w == "uasm") {
        u.asm_set = true;
        for (size_t i = 1; i < t.size(); i++) u.asm_strings.push_back({!t[i].quoted && t[i].value == "none", t[i].value});
    } else {
        fail("unknown unit directive '" + w + "'");
    }
}

namespace {

// Holds the numbering of one unit and writes its fields. A writer is good for one call of layout:
// the maps, the node list and the shared kid ranges accumulate and are not reset, and a second
// unit must not share them. The unit, the global names and the output are references and must
// outlive it.
struct UnitWriter {
    const Unit &u;
    const GlobalNames &g;
    std::vector<Field> &out;
    // From fixture names to file numbers. Besides the declared TNs, tn_index holds names such as
    // "p1.1b" and "p2.r1" for the parameter block, and the names of formals that have a parm=.
    std::map<std::string, int64_t> tn_index, sym_index, block_index;
    std::map<std::string, int> literal_by_value;
    // A tree node paired with the index of its first kid, or 0 when it has none. Indexes count
    // from 1, so node n is nodes[n - 1].
    std::vector<std::pair<Expr, int64_t>> nodes;  // in index order, from 1
    std::map<std::string, int64_t> kid_ranges;
    std::map<std::string, size_t> ins_by_name;
    // The file's number for each position in u.ins. index_of_number is its inverse; slot 0 there
    // holds u.ins.size(), which means no instruction.
    std::vector<int64_t> ins_number;
    // Per result name: how many instructions write it, the lowest number among them and among
    // its home-copy loads (0 none); and the index of each instruction number. Made once, so that
    // a unit of many TNs is written in time that grows with it.
    struct Writers {
        size_t count = 0;
        int64_t first = 0, load = 0;
    };
    std::map<std::string, Writers> writers_of;
    std::vector<size_t> index_of_number;
    std::vector<UnitCall> calls;  // the unit's calls, as its TNs are written
    int64_t first_parm = 0, first_regular = 0, current_tn = 0;
    int parm_run = 84;

    UnitWriter(const Unit &unit, const GlobalNames &names, std::vector<Field> &o) : u(unit), g(names), out(o) {}

    static std::string tn_flags_name(int64_t i) { return "TN" + std::to_string(i) + "_flags"; }
    // Appends one word. Packed flag words are cast through int32_t by their callers, so that one
    // with bit 31 set is stored as the negative number that a signed 32-bit word holds.
    void word(const std::string &name, int64_t v) {
        Field f;
        f.name = name;
        f.value = v;
        out.push_back(f);
    }
    void str(const char *name, bool null, const std::string &text) {
        Field f;
        f.name = name;
        f.kind = 's';
        f.null = null;
        f.text = text;
        out.push_back(f);
    }

    // Text that starts with a digit or '-' counts as a number and is not looked up by name. This
    // lets a fixture put an index into the file that no declaration stands behind.
    static bool raw(const std::string &v) {
        return !v.empty() && (isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-');
    }
    // A symbol: a local or label of the unit by name, a global by name, or a raw index.
    int64_t sym(const std::string &v) {
        if (v.empty() || v == "none") return 0;
        if (raw(v)) return number(v);
        // The unit's own symbols come first, so a local hides a global of the same name.
        auto it = sym_index.find(v);
        return it != sym_index.end() ? it->second : g.sym(v);
    }
    // A type: a local type of the unit by name (its index counts from 1), a global by name, or
    // a raw index.
    int64_t ty(const std::string &v) {
        // 0 is the index for no type, which an attribute left out also gives.
        if (v.empty() || v == "none") return 0;
        if (raw(v)) return number(v);
        for (size_t i = 0; i < u.types.size(); i++)
            if (u.types[i].name == v) return int64_t(i) + 1;
        return g.type(v);
    }
    // A TN: by name, "#N" a literal by value, a formal's parameter TN, or a raw index.
    int64_t tn(const std::string &v) {
        if (v.empty() || v == "none") return 0;
        if (raw(v)) return number(v);
        auto it = tn_index.find(v);
        if (it != tn_index.end()) return it->second;
        fail("unknown TN '" + v + "'");
    }
    int64_t block(const std::string &v) {
        if (raw(v)) return number(v);
        auto it = block_index.find(v);
        if (it == block_index.end()) fail("unknown block '" + v + "'");
        return it->second;
    }

    // "K.N" (or "N" for kind 1) is the N-th first-column entry of kind K; "K.Nb" its second
    // column; "K.rN" result N.
    int64_t parm_tn(const std::string &spec) {
        // Requires first_parm. With no dedicated TNs first_parm is 2, and "2.3b" means kind 2,
        // third entry, second column: 2 + 18 + 4 + 3 - 1 = 26. "1.r1" skips both columns of kind 1
        // and gives 2 + 0 + 16 + 1 - 1 = 18.
        size_t dot = spec.find('.');
        int kind = dot == std::string::npos ? 1 : int(number(spec.substr(0, dot)));
        std::string rest = dot == std::string::npos ? spec : spec.substr(dot + 1);
        // A soft-float unit has no floating runs in its block, so kinds 3 and 4 would point into
        // the regular TNs.
        if (kind < 1 || kind > 4 || (u.soft_float && kind > 2)) fail("no parameter kind " + std::to_string(kind));
        int64_t at = parm_start[kind];
        if (!rest.empty() && rest[0] == 'r') {
            int64_t n = number(rest.substr(1));
            if (n < 1 || n > 2) fail("results are r1 and r2");
            return first_parm + at + 2 * parm_count[kind] + n - 1;
        }
        bool second = !rest.empty() && rest.back() == 'b';
        if (second) rest.pop_back();
        int64_t n = number(rest);
        if (n < 1 || n > parm_count[kind]) fail("parameter entry " + rest + " outside the kind");
        return first_parm + at + (second ? parm_count[kind] : 0) + n - 1;
    }

    // Gives out the TN numbers that the rest of layout looks up, so it runs first. Without
    // dedicated TNs the parameter block takes 2 to 85 and the regular TNs start at 86; two
    // dedicated TNs move these to 4 and 88.
    void number_tns() {
        // The sum of the runs in use: 18 + 10 for the integer kinds, and 28 + 28 more with
        // hardware floating point.
        parm_run = u.soft_float ? 28 : 84;
        int64_t next = 2;
        for (const Tn &n : u.tns)
            if (n.dedicated >= 0 && !n.literal) tn_index[n.name] = next++;
        first_parm = next;
        next += parm_run;
        first_regular = next;
        for (int k = 1; k <= (u.soft_float ? 2 : 4); k++) {
            for (int i = 1; i <= parm_count[k]; i++) {
                // Entering the block's TNs by name lets fixtures use them as operands and lets the
                // literals made by a call line resolve their parameter TN.
                tn_index["p" + std::to_string(k) + "." + std::to_string(i)] = parm_tn(std::to_string(k) + "." + std::to_string(i));
                tn_index["p" + std::to_string(k) + "." + std::to_string(i) + "b"] = parm_tn(std::to_string(k) + "." + std::to_string(i) + "b");
            }
            tn_index["p" + std::to_string(k) + ".r1"] = parm_tn(std::to_string(k) + ".r1");
            tn_index["p" + std::to_string(k) + ".r2"] = parm_tn(std::to_string(k) + ".r2");
        }
        int64_t lit = -1;
        // Literals and regular TNs are counted in one pass but in opposite directions, each in the
        // order of declaration.
        for (const Tn &n : u.tns) {
            if (n.literal) tn_index[n.name] = lit--;
            else if (n.dedicated < 0) tn_index[n.name] = next++;
        }
        // One past the highest number given out; it is written as Current_TN.
        current_tn = next;
        // Adds no TN: the formal's name becomes another name for an entry of the parameter block.
        for (const LSym &s : u.syms)
            if (!s.parm.empty()) tn_index[s.name] = parm_tn(s.parm);
    }

    // Lays out a tree: the root at the next index, then every node's kids as one range.
    int64_t add_tree(const Expr &root) {
        // For (A (B x) (C (D y))) in an empty list, A gets 1, B and C get 2 and 3, and D gets 4.
        // The node list serves as the queue: the loop runs on until the nodes it has appended are
        // processed too.
        int64_t r = int64_t(nodes.size()) + 1;
        nodes.push_back({root, 0});
        for (size_t q = size_t(r - 1); q < nodes.size(); q++) {
            // Copied on purpose, since the push_back below may move the vector's storage and leave
            // a reference dangling.
            Expr e = nodes[q].first;
            if (e.kids.empty()) continue;
            std::string key;
            for (const Expr &k : e.kids) key += k.key();
            auto it = kid_ranges.find(key);
            if (it != kid_ranges.end()) {
                // The same kid list was laid out before, in this tree or an earlier one, so this
                // node points at that range. The kids' own subtrees were handled there or still
                // lie ahead in this loop.
                nodes[q].second = it->second;
                continue;
            }
            int64_t kid0 = int64_t(nodes.size()) + 1;
            kid_ranges[key] = kid0;
            nodes[q].second = kid0;
            for (const Expr &k : e.kids) nodes.push_back({k, 0});
        }
        return r;
    }

    // Writes the nodes from position FROM up to but not including TO, then the end mark. An empty
    // range still writes the mark, so a type without bound trees keeps its place in the layout.
    void write_nodes(size_t from, size_t to) {
        for (size_t i = from; i < to; i++) {
            const Expr &e = nodes[i].first;
            int code = op_code(e.op);
            // The operator sits in the low half, the number of kids in bits 16 to 30 and the flag
            // in bit 31. Operator code 5 with two kids gives 0x00020005.
            uint32_t header = uint32_t(code) | uint32_t(e.kids.size() & 0x7FFF) << 16 | (e.flag ? 0x80000000u : 0);
            word("ND header", int64_t(int32_t(header)));
            // A node has one further word at most: the first kid's index if it has kids, otherwise
            // its leaf value. The kids being contiguous, the count and that index are enough to
            // find them.
            if (!e.kids.empty()) {
                word("ND_kid0", nodes[i].second);
                continue;
            }
            // These operators are written as a header alone; an additional word would shift what
            // follows.
            if (e.op == "TO_NIL" || e.op == "TO_STAR" || e.op == "TO_NOOP") continue;
            if (e.op == "TO_TY") word("ND_ty", ty(e.leaf));
            else if (e.op == "TO_FLD") word("ND_fld", raw(e.leaf) ? number(e.leaf) : g.fld(e.leaf));
            else if (e.op == "TK_PRAGMA") str("pragma", !e.quoted && e.leaf == "none", e.leaf);
            else if (e.op == "TO_TN") word("ND_tn", tn(e.leaf));
            else word("ND_dec", sym(e.leaf));
        }
        word("ND header", NODE_END);
    }

    void local_symbol(const LSym &s) {
        // A front end marks every formal that the language passes by value (ST_flags bit 13):
        // all of them but Fortran's, which pass by reference.
        uint32_t by_value = s.sclass == 2 && !s.byref && g.language != 1 ? 1u << 13 : 0;
        // A plain local with the default attributes packs to 0x02100010: storage class 1 at bit 4,
        // base 1 at bit 20 and offset kind 2 at bit 24. A default formal that is passed by value
        // gives 0x02202220.
        uint32_t flags = s.flags | by_value | uint32_t(s.sclass) << 4 | uint32_t(s.form) << 8 | uint32_t(s.base) << 20 | uint32_t(s.ofst) << 24;
        word("ST_flags|class", int64_t(int32_t(flags)));
        word("ST_scope", s.scope);
        word("ST_id_num", s.id);
        word("ST_qxvflags", s.qxv);
        // The symbol class goes in here, although the first word's label mentions it.
        word("ST_moreflags", int64_t(s.more | uint32_t(s.cls)));
        word("ST_evenmoreflags", s.evenmore);
        str("ST_name", s.null_name, s.stname);
        str("ST_username", !s.has_user, s.user);
        // Present only if the file's flag word has bit 0x80, as TY_linenum below depends on 0x40.
        // Writing it regardless would put the fields after it out of step.
        if (g.file_flags & 0x80) word("ST_linenum", s.line);
        word("ST_type", ty(s.type));
        // Shared because the two classes place these words differently: a variable has them before
        // its copy TN, a function after its type. keep and unassigned offsets write no word.
        auto base = [&]() {
            if (s.base == 9) word("ST_base", sym(s.base_sym));
            if (s.ofst == 2) word("ST_ofst", s.parm.empty() ? s.ofst_value : parm_tn(s.parm));
            if (s.ofst == 3) word("ST_cform", sym(s.cform));
        };
        // Symbols of the remaining classes end after the common words.
        if (s.cls == 3) {
            base();
            word("STV_copy_TN", tn(s.copy_tn));
        } else if (s.cls == 4) {
            word("ST_func_type", ty(s.func_type));
            base();
        }
    }

    // The register row of the j-th TN of a kind's run in the default register table: the
    // first and second columns take the kind's registers in order, both results its first.
    static int64_t parm_row(int kind, int j) {
        // Covers kinds 1 and 2, the ones written with a register. Kind 1 has rows 1 to 8: j = 9 is
        // the second entry of the second column and gives 1 + 9 % 8 = 2, while its results at j =
        // 16 and 17 both give row 1. Kind 2 starts at row 9.
        static const int first_row[3] = {0, 1, 9};
        int n = parm_count[kind];
        return first_row[kind] + (j < 2 * n ? j % n : 0);
    }

    static int align_class(int64_t size) { return size == 8 ? 3 : size == 4 ? 2 : size == 2 ? 1 : 0; }
    // Puts the base-2 logarithm of the size at bit 19: 0 for one byte, 3 for eight, 4 for sixteen.
    // Other sizes cannot be expressed this way and fail, on the line that cur_line points to.
    static uint32_t size_bits(int64_t size) {
        if (size == 16) return 1u << 21;
        if (size == 8) return 3u << 19;
        if (size == 4) return 1u << 20;
        if (size == 2) return 1u << 19;
        if (size == 1) return 0;
        fail("TN size " + std::to_string(size) + " is not 1, 2, 4, 8 or 16");
    }

    // Writes one whole unit. The first half only numbers things and lays out trees, since the
    // header words at the top already need the final counts; the second half appends fields in
    // file order. The order of the calls to word and str is the file format, so a moved or
    // conditional line shifts what comes after it.
    void layout() {
        number_tns();
        std::set<std::string> seen;
        // Local symbols: the four segments, then the fixture's; labels after them.
        std::vector<LSym> syms;
        // Their order gives them the symbol indexes 1 to 4, which are written below as Stack_Sym
        // through Frame_Len_Sym. A fixture local with one of these names fails as named twice.
        const char *segs[4] = {"Stack", "Frame", "Formal", "Frame_Len"};
        for (const char *n : segs) {
            LSym s;
            s.name = s.stname = n;
            syms.push_back(s);
        }
        syms.insert(syms.end(), u.syms.begin(), u.syms.end());
        for (size_t i = 0; i < syms.size(); i++)
            if (!sym_index.emplace(syms[i].name, int64_t(i) + 1).second) fail("local '" + syms[i].name + "' named twice");
        // Labels continue the numbering of the symbols: with three locals in the fixture the
        // symbols end at 7 and the first label is 8. Sharing one map also means that a label
        // cannot have a local's name.
        for (size_t i = 0; i < u.labels.size(); i++)
            if (!sym_index.emplace(u.labels[i].name, int64_t(syms.size() + i) + 1).second) fail("label '" + u.labels[i].name + "' named twice");
        for (size_t i = 0; i < u.blocks.size(); i++)
            if (!block_index.emplace(u.blocks[i].name, int64_t(i) + 1).second) fail("block '" + u.blocks[i].name + "' named twice");
        // Instruction numbers: value-numbered first, then the unique ones.
        ins_number.assign(u.ins.size(), 0);
        int64_t k = 1;
        // For instructions a, b and c with b marked unique, a gets 1, c gets 2 and b gets 3. The
        // loop that writes the instructions uses the same two passes, so the numbers come out
        // ascending.
        for (int pass = 0; pass < 2; pass++)
            for (size_t i = 0; i < u.ins.size(); i++)
                if (u.ins[i].unique == (pass == 1)) ins_number[i] = k++;
        for (size_t i = 0; i < u.ins.size(); i++)
            if (!u.ins[i].name.empty()) ins_by_name[u.ins[i].name] = i;
        writers_of.clear();
        index_of_number.assign(u.ins.size() + 1, u.ins.size());
        for (size_t i = 0; i < u.ins.size(); i++) {
            index_of_number[size_t(ins_number[i])] = i;
            Writers &w = writers_of[u.ins[i].result];
            w.count++;
            // 0 means none so far, which works because instruction numbers start at 1. The minimum
            // is kept explicitly because a unique instruction may stand earlier in the fixture and
            // still have the higher number.
            if (!w.first || ins_number[i] < w.first) w.first = ins_number[i];
            if (home_copy(u.ins[i]) && (!w.load || ins_number[i] < w.load)) w.load = ins_number[i];
        }
        // Trees: bound trees first, then instruction trees.
        std::vector<std::vector<int64_t>> bound_at(u.types.size());
        std::vector<size_t> type_end(u.types.size());
        for (size_t i = 0; i < u.types.size(); i++) {
            for (const Expr &b : u.types[i].bounds) bound_at[i].push_back(b.op.empty() ? 0 : add_tree(b));
            // Marks where this type's nodes end, so that each type's record below can carry just
            // its own slice of the node list.
            type_end[i] = nodes.size();
        }
        std::vector<int64_t> ast(u.ins.size(), 0);
        for (size_t i = 0; i < u.ins.size(); i++)
            if (u.ins[i].has_tree) ast[i] = add_tree(u.ins[i].tree);
        // Unit record.
        size_t start = out.size();
        // Written as 0 and marked as the first field of the unit, so that later stages can find
        // where the unit begins.
        word("next_pu_loc", 0);
        out[start].unit_start = true;
        // Without an entry line the unit has one entry point, its own name, which is also what the
        // Entry_point list below writes.
        int64_t entries = u.entries_count != INT64_MIN ? u.entries_count : int64_t(u.entries.empty() ? 1 : u.entries.size());
        word("num_entry_points", entries);
        str("entry point name", false, u.name);
        word("Cur_PU_Species", u.species);
        for (int64_t c : u.controls) word("unit control", c);
        word("unit control", CONTROLS_END);
        word("Cur_Pu_Scope", u.scope);
        // One more than the number of blocks, since blocks count from 1.
        word("BB_Count", int64_t(u.blocks.size()) + 1);
        word("Current_TN", current_tn);
        int64_t literals = 0;
        for (const Tn &n : u.tns) literals += n.literal;
        word("Current_Literal_TN", literals + 1);
        word("Actual_Arg_Size", u.argsize);
        word("PU_Is_Sync<<4|PU_Has_Cloads<<3|PU_Has_Struct_Formals<<2|PU_Calls_Alloca<<1|PU_Has_Try_Blocks", u.flags);
        word("Reserved_Spill_Space", u.spill);
        word("Reserved_Spill_Offset", u.spillofst);
        word("Symbolic_Debug_Mode", u.debug);
        // Read after the last add_tree, so it counts bound trees and instruction trees together.
        word("numast", u.numast != INT64_MIN ? u.numast : int64_t(nodes.size()));
        // Local tables.
        word("N_Local_Syms", int64_t(syms.size()));
        word("N_Local_Labels", int64_t(u.labels.size()));
        word("num entries", entries);
        word("N_Local_Types", int64_t(u.types.size()));
        word("N_Local_Flds", 0);
        word("Stack_Sym", 1);
        word("Frame_Sym", 2);
        word("Formal_Sym", 3);
        word("Frame_Len_Sym", 4);
        word("Stack_Size", u.stack);
        word("Frame_Size", u.frame);
        word("Formal_Size", u.formalsize);
        word("Frame_Len", u.framelen);
        word("Reg_Save_Buf", sym(u.regsave));
        word("ST_n_params", int64_t(u.params.size()));
        for (const UParam &p : u.params) {
            str("PARAM_name", p.name_null, p.name);
            word("PARAM_flags", int64_t(uint32_t(p.kind) | p.flags));
            word("type", ty(p.type));
            // The kind decides which words follow, and kind 4 has none. A number outside 1 to 4 is
            // written like kind 2.
            if (p.kind == 1) {
                word("external", sym(p.external));
                word("internal", sym(p.internal));
            } else if (p.kind == 3) {
                word("is_typeparam", p.word);
                word("cval", sym(p.sym));
            } else if (p.kind != 4) {
                word("start_linenum", p.word);
                word("end_linenum", p.end_line);
                word("template", sym(p.sym));
            }
        }
        for (const LSym &s : syms) local_symbol(s);
        word("marker", -61);
        for (const Label &l : u.labels) {
            // The negative sign announces the name that follows; a label without a user name is
            // written with its plain number and no string.
            word("STL_val", l.has_user ? -l.number : l.number);
            if (l.has_user) str("STL_uname", false, l.user);
            word("STL_flags", l.flags);
            word("ST_id_num", l.id);
            word("STL_qxvflags", l.qxv);
            word("STL_moreflags", int64_t(l.more | 6u));
            word("STL_evenmoreflags", l.evenmore);
            word("STL_ofst", l.ofst);
        }
        word("marker", -62);
        // sym fails if the name is neither a local nor a known global, so the unit's routine has
        // to be declared in the global part unless entry lines name others.
        if (u.entries.empty()) word("Entry_point", sym(u.name));
        for (const std::string &e : u.entries) word("Entry_point", sym(e));
        word("marker", -90);
        size_t written = 0;
        for (size_t i = 0; i < u.types.size(); i++) {
            const LType &y = u.types[i];
            // Tags count from 1 in the order of declaration, the same numbers that ty returns for
            // local types.
            word("TY_tag---", int64_t(i) + 1);
            word("TY_size", y.size);
            word("TY_align", y.align);
            word("TY_scope", y.scope);
            str("TY_name", false, y.name);
            str("TY_username", true, "");
            if (g.file_flags & 0x40) word("TY_linenum", y.line);
            word("TY_kind|btype|nested", int64_t(2 | uint32_t(y.fetype) << 8));
            word("TY_AR_etype", ty(y.of));
            word("TY_AR_ndims", int64_t(y.dims));
            // WRITTEN moves from type to type. What remains after the last type are the
            // instruction trees, written between the markers below.
            write_nodes(written, type_end[i]);
            written = type_end[i];
            static const char *const bound_names[3] = {"f_bnd", "t_bnd", "stride"};
            // Entry 0 is the zofst; for the others (j - 1) % 3 picks the label, so entries 1 to 3
            // are the first dimension and 4 to 6 the second.
            for (size_t j = 0; j < bound_at[i].size(); j++) word(j == 0 ? "TY_zofst" : bound_names[(j - 1) % 3], bound_at[i][j]);
        }
        word("marker", -63);
        word("marker", -31);
        write_nodes(written, nodes.size());
        word("marker", -32);
        // Blocks.
        for (const Block &b : u.blocks) {
            word("BB_flag", b.flags);
            word("BB_moreflag", b.more);
            word("BB_ending_type", b.ending);
            // Thrown with the block's own line, since cur_line is not moved along in this loop.
            if (b.first > 65535 || b.last > 65535 || b.branch > 65535 || b.first < 0 || b.last < 0)
                throw Error(b.line, "IR lines are 16 bits");
            word("BB line numbers", int64_t(int32_t(uint32_t(b.first) << 16 | uint32_t(b.last))));
            word("BB branch line", b.branch);
            if (b.flags & 1) {
                word("BB_entry_name", sym(b.entry));
                word("BB_entry_line", b.entry_line >= 0 ? b.entry_line : b.first);
                word("BB_end_line", b.end_line >= 0 ? b.end_line : b.last);
            }
            // A block without label= whose name is also that of a symbol or label uses it, so a
            // fixture can tie the two by giving them one name. If there is no such symbol, -1 is
            // written.
            std::string label = b.label.empty() && sym_index.count(b.name) ? b.name : b.label;
            word("BB_label", label.empty() ? -1 : sym(label));
            word("BB_firstINSCH", int64_t(b.cells.size()));
            // Both "-1" and "none" mean no target. They are caught here because block would fail
            // on "none".
            auto target = [&](const std::string &v) { return v == "-1" || v == "none" ? int64_t(-1) : block(v); };
            switch (b.ending) {
            case 1: word("BB_goto", target(b.exits[0])); break;
            case 2:
                word("BB_branch(,0)", target(b.exits[0]));
                word("BB_branch(,1)", target(b.exits[1]));
                word("BB_condition", b.cond);
                word("BB_condval1", tn(b.exits[2]));
                word("BB_condval2", tn(b.exits[3]));
                break;
            case 3:
                word("BB_vargoto", tn(b.exits[0]));
                word("BB_vargoto_listvar", sym(b.list));
                // Slot 0 is the selector, so it is left out of the count and of the loop.
                word("BB_vargoto_cnt", int64_t(b.exits.size()) - 1);
                for (size_t i = 1; i < b.exits.size(); i++) word("BB_vargoto_branch", target(b.exits[i]));
                break;
            case 4:
                word("BB_return_tn", tn(b.exits[0]));
                word("BB_return_tn2", tn(b.exits[1]));
                word("BB_return_addr", tn(b.exits[2]));
                break;
            case 5:
                word("BB_goto", target(b.exits[0]));
                word("BB_dotail", target(b.exits[1]));
                break;
            case 6:
                word("BB_doivar_tn", b.exits[0] == "-1" ? -1 : tn(b.exits[0]));
                word("BB_goto", target(b.exits[1]));
                break;
            default: break;
            }
        }
        word("marker", -33);
        int64_t unique = 0;
        for (const Ins &i : u.ins) unique += i.unique;
        word("num_unique_ins", unique);
        word("num_ins", int64_t(u.ins.size()) - unique);
        for (int pass = 0; pass < 2; pass++)
            for (size_t i = 0; i < u.ins.size(); i++) {
                const Ins &n = u.ins[i];
                if (n.unique != (pass == 1)) continue;
                // Names are resolved only now, so an unknown operand or operator should be
                // reported on the instruction's own line.
                cur_line = n.line;
                word("ins number", ins_number[i]);
                // The operator is in the low 16 bits and the number of operands above it, which
                // tells how many INS_opnd words follow.
                word("INS_opnds", int64_t(int32_t((uint32_t(op_code(n.op)) & 0xFFFF) | (uint32_t(n.opnds.size()) << 16))));
                word("INS_st", sym(n.sym));
                for (const std::string &o : n.opnds) word("INS_opnd", tn(o));
                word("INS_TN", tn(n.result));
                // -1 rather than 0 marks an instruction without a tree.
                word("INS_AST", n.has_tree ? ast[i] : -1);
            }
        word("marker", -34);
        // Blocks wrote only their cell counts; the cells themselves follow here in block order, so
        // a count that disagrees would assign them to the wrong block.
        for (const Block &b : u.blocks)
            for (const Cell &c : b.cells) {
                word("ins in BB", ins_number[c.ins]);
                word("insch's linenum,zone", int64_t(int32_t(uint32_t(c.line) << 16 | (uint32_t(c.zone) & 0xFFFF))));
            }
        word("marker", -35);
        word("First_Regular_TN", first_regular);
        // TNs from the lowest literal up: literals, dedicated, parameter block, the rest.
        std::vector<const Tn *> order;
        // Literals were numbered downwards from -1 as declared. Taking them in reverse starts at
        // the lowest number and ends at -1.
        for (auto it = u.tns.rbegin(); it != u.tns.rend(); ++it)
            if (it->literal) order.push_back(&*it);
        for (const Tn &n : u.tns)
            if (!n.literal && n.dedicated >= 0) order.push_back(&n);
        size_t parm_at = order.size();
        for (const Tn &n : u.tns)
            if (!n.literal && n.dedicated < 0) order.push_back(&n);
        // Runs one step past the end on purpose: when no regular TN exists, parm_at equals
        // order.size() and the parameter block still has to be written.
        for (size_t i = 0; i <= order.size(); i++) {
            if (i == parm_at) {
                for (int kind = 1; kind <= (u.soft_float ? 2 : 4); kind++) {
                    // Both columns and the two results, the same length that parm_start is built
                    // on.
                    int n = 2 * parm_count[kind] + 2;
                    // Odd kinds hold 4-byte values and even kinds 8-byte ones.
                    int64_t size = kind % 2 ? 4 : 8;
                    uint32_t f = size_bits(size) | uint32_t(align_class(size)) << 29 | (kind >= 3 ? 1u << 14 : 0);
                    // The floating kinds stay unbound: a reader without hardware floating
                    // point leaves them so, and one with it binds them itself.
                    if (kind <= 2) f |= 1u << 11;
                    // Within a run the TN numbers rise by one, so the names stay in step with what
                    // parm_tn computes.
                    for (int j = 0; j < n; j++) {
                        word(tn_flags_name(first_parm + parm_start[kind] + j), int64_t(int32_t(f)));
                        if (kind <= 2) word("regnum", parm_row(kind, j));
                    }
                }
            }
            if (i == order.size()) break;
            write_tn(*order[i]);
        }
        word("marker", -36);
        word("Parm_TNs", first_parm);
        for (int d = 0; d < 17; d++) {
            int64_t v = 0;
            // The number of the TN that claims this slot, or 0 if none does; a name from a
            // dedicated line then replaces it.
            for (const Tn &n : u.tns)
                if (n.dedicated == d) v = tn_index[n.name];
            if (!u.dedicated[d].empty()) v = tn(u.dedicated[d]);
            word(dedicated_names[d], v);
        }
        word("marker", -99);
        word("CFC_count", int64_t(u.debug_formals.size()));
        for (const std::string &f : u.debug_formals) word("CFC_entry", sym(f));
        // The whole section, its marker included, depends on this bit of the file's flags. Strings
        // given without the bit are not written.
        if (g.file_flags & 0x01) {
            word("marker", -96);
            word("ASM_str_count", int64_t(u.asm_strings.size()));
            for (const auto &a : u.asm_strings) str("ASM_string", a.first, a.second);
        }
        word("marker", -98);
        (void)seen;
    }

    // A TN that an OP_INITCALL defines is one call of the unit: its callee is the one of the
    // OP_CALL or OP_VCALL that ends the sequence, read from that call's tree (a routine's TK_ID,
    // or a TO_TN for a call through a pointer) or else from its operand, the name's literal.
    void note_call(int64_t tn_number, int64_t def) {
        // Any number that does not belong to an instruction is mapped to u.ins.size(), which the
        // next test rejects together with definitions other than OP_INITCALL.
        size_t at = def > 0 && size_t(def) < index_of_number.size() ? index_of_number[size_t(def)] : u.ins.size();
        if (at == u.ins.size() || u.ins[at].op != "OP_INITCALL") return;
        UnitCall c;
        c.tn = tn_number;
        // Assumed until a routine's name turns up. A call whose head is a TO_TN leaves callee
        // empty and so stays a call through a pointer.
        c.through_pointer = true;
        // Searches in fixture order and stops at the first call instruction after the OP_INITCALL,
        // so a hand-written sequence must not have another call in between.
        for (size_t j = at + 1; j < u.ins.size(); j++) {
            const Ins &in = u.ins[j];
            if (in.op != "OP_CALL" && in.op != "OP_VCALL") continue;
            if (in.has_tree && in.tree.op == "TO_CALL" && !in.tree.kids.empty()) {
                const Expr &head = in.tree.kids[0];
                if (head.op == "TK_ID" && !head.leaf.empty()) c.callee = head.leaf;
            } else if (!in.opnds.empty()) {
                // Without a usable tree the callee comes from the first operand, provided it is a
                // string literal. Numeric literals and those that stand for a parameter TN are no
                // names.
                for (const Tn &t : u.tns)
                    if (t.name == in.opnds[0] && t.literal && !t.has_value && t.parm_value.empty()) c.callee = t.text;
            }
            break;
        }
        if (!c.callee.empty()) {
            c.through_pointer = false;
            // 6 is the position of static in sclass_names. g.sclass may be an empty function, and
            // calling one would throw.
            c.is_static = g.sclass && g.sclass(c.callee) == 6;
        }
        calls.push_back(c);
    }

    // A load of a variable into the TN that stands for it: the load's tree is the variable's leaf.
    bool home_copy(const Ins &in) const {
        static const char *const loads[] = {"OP_LOAD", "OP_LOADBYTE", "OP_LOADUBYTE", "OP_LOADHALF", "OP_LOADUHALF",
                                            "OP_LOADDOUBLE", "OP_LOADSDOUBLE", "OP_LOADQUAD", "OP_LOAD_SCALED",
                                            "OP_LOADBYTE_SCALED", "OP_LOADUBYTE_SCALED", "OP_LOADHALF_SCALED",
                                            "OP_LOADUHALF_SCALED", "OP_LOADDOUBLE_SCALED", "OP_LOADQUAD_SCALED"};
        if (std::find(std::begin(loads), std::end(loads), in.op) == std::end(loads)) return false;
        // The tree must be the bare variable, as in (TK_ID x). A load through an address or of
        // part of a variable is not the variable's home copy.
        if (!in.has_tree || in.tree.op != "TK_ID" || !in.tree.kids.empty() || in.tree.leaf.empty()) return false;
        // The first local of that name decides, even if it is no variable; the global names are
        // asked only when the unit has none.
        for (const LSym &s : u.syms)
            if (s.name == in.tree.leaf) return s.cls == 3;
        return g.is_var && g.is_var(in.tree.leaf);
    }

    // Writes one TN: its flag word, then the optional words in the order register, defining
    // instruction, literal value, XTN. Each of those words goes with a bit set in the flag word,
    // so the bit and the word must be decided by the same condition. Needs the numbers and the
    // writers_of table that layout has prepared.
    void write_tn(const Tn &n) {
        cur_line = n.line;
        int64_t self = tn_index[n.name];
        uint32_t f = n.flags | size_bits(n.size) | uint32_t(align_class(n.size)) << 29;
        // Bit 0 marks a literal and bit 1 one with a numeric value; a string literal has bit 0
        // alone.
        if (n.literal) f |= 1u | (n.has_value ? 2u : 0);
        if (n.is_float) f |= 1u << 14;
        if (n.reg >= 0) f |= 1u << 11;
        // The defining instruction: the one named, or the first with this TN as result.
        int64_t def = 0;
        if (n.has_def && !n.literal) {
            if (!n.def.empty()) {
                auto it = ins_by_name.find(n.def);
                if (it == ins_by_name.end()) fail("unknown instruction '" + n.def + "'");
                def = ins_number[it->second];
            } else {
                auto w = writers_of.find(n.name);
                if (w != writers_of.end()) {
                    def = w->second.first;
                    // A TN that several instructions write has no one defining instruction,
                    // unless it is a home copy, defined by its load as a front end writes it.
                    if (w->second.count > 1) def = w->second.load;
                }
            }
        }
        if (def) f |= 1u << 18;
        // Called as TNs are written, so the list of calls comes from definitions actually put into
        // the file; def=none also removes the call from it.
        if (def) note_call(self, def);
        // Sharing excludes a new XTN: bit 16 is followed by one word naming the other TN, bit 17
        // by the three words of a new one.
        if (!n.share.empty()) f |= 1u << 16;
        else if (n.new_xtn) f |= 1u << 17;
        word(tn_flags_name(self), int64_t(int32_t(f)));
        if (n.reg >= 0) word("regnum", n.reg);
        if (def) word("TN_to_INS", def);
        if (n.literal) {
            // The parameter TN's number is known by now. For the third operand of a push it is
            // written negated.
            if (!n.parm_value.empty()) word("TN_litvalue", n.parm_negate ? -tn(n.parm_value) : tn(n.parm_value));
            else if (n.has_value) word("TN_litvalue", n.value);
            else str("TN_litstring", false, n.text);
        }
        if (!n.share.empty()) {
            word("previous XTN", tn(n.share));
        } else if (n.new_xtn) {
            word("new XTN", n.xtn_flags);
            word("XTN_match", tn(n.match));
            word("XTN_ipa_num", n.ipa);
        }
    }
};

}  // namespace

// Appends the units in fixture order to OUT. NAMES may be null, and then the lookups by name are
// not handed out.
void layout_units(const UnitPart &part, const GlobalNames &g, std::vector<Field> &out, std::vector<UnitNames> *names) {
    for (const Unit &u : part.units) {
        cur_line = u.line;
        // A new writer per unit restarts the numbers of TNs, symbols, blocks and nodes, and keeps
        // one unit's names out of the next.
        UnitWriter w(u, g, out);
        w.layout();
        if (names) {
            UnitNames n;
            n.name = u.name;
            // Taken after layout, since the maps are empty before it. They include the names of
            // the parameter block and of formals with a parm=.
            n.tns = w.tn_index;
            n.blocks = w.block_index;
            n.is_static = g.sclass && g.sclass(u.name) == 6;
            n.calls = w.calls;
            std::sort(n.calls.begin(), n.calls.end(), [](const UnitCall &a, const UnitCall &b) { return a.tn < b.tn; });
            names->push_back(n);
        }
    }
}

}  // namespace irw
