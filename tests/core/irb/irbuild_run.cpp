// irbuild's run: the arguments, the skeleton written from a fixture text into a temporary
// folder, and the statements built from vxcgen's unit-ready hook, so that the unit is read, set
// up and afterwards compiled exactly as vxcgen does it. A statement section ("in BLOCK") takes
// the block's ending off while it builds and gives it to whatever block the statements end in.
#include "tests/core/irb/irbuild_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/irb/irb_addr.h"
#include "core/irb/irb_expr.h"
#include "core/irb/irb_state.h"
#include "core/md/opcode_codes.h"
#include "core/run/phase.h"
#include "core/run/run.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "core/run/unit_loop.h"
#include "tests/core/fold/fold_case.h"
#include "tests/support/ipawrite/ipawrite.h"
#include "tests/support/irwrite/irwrite.h"

namespace irbuild {

namespace {

struct STMT {
    int line;
    std::string verb, rest;
};

// The statements of one unit (by routine name; "" is the first unit).
struct UNIT_STMTS {
    std::string unit;
    std::vector<STMT> stmts;
};

struct RUN_STATE {
    std::string stmts_path;
    std::vector<UNIT_STMTS> units;
    std::vector<irw::UnitNames> names;  // empty for an IR file given as it is
    bool dump = false;
    int units_seen = 0;
    std::string temp_dir;
    const irw::UnitNames *cur_names = nullptr;
    int cur_line = 0;
    std::vector<int32_t> switches;      // numbered switches the unit's statements set
    std::vector<std::string> flags;     // vxcgen flags of "flags" lines
};

RUN_STATE State;

[[noreturn]] void stmt_error(const std::string &message) {
    fflush(stdout);
    fprintf(stderr, "%s:%d: %s\n", State.stmts_path.c_str(), State.cur_line, message.c_str());
    Vx_Exit(2);
}

void remove_temp() {
    if (State.temp_dir.empty()) return;
    for (const char *f : {"/unit.B", "/unit.I", "/unit.J", "/unit.D", "/unit.s"}) unlink((State.temp_dir + f).c_str());
    rmdir(State.temp_dir.c_str());
    State.temp_dir.clear();
}

struct TempGuard {
    ~TempGuard() { remove_temp(); }
};

bool is_number(const std::string &s) {
    if (s.empty()) return false;
    char *end = nullptr;
    strtol(s.c_str(), &end, 0);
    return *end == 0;
}

// A symbol of the unit (its locals first, labels skipped: their names are numbers) or of the file.
ST *find_symbol(const std::string &name) {
    for (int32_t i = 1; i <= N_Local_Syms; i++) {
        ST *s = &Local_ST[i];
        if (ST_Class(s) != CLASS_LABEL && s->ST_name && name == s->ST_name) return s;
    }
    for (int32_t i = 1; i <= N_Global_Syms; i++) {
        ST *s = ST_From_Index(-i);
        if (ST_Class(s) != CLASS_LABEL && s->ST_name && name == s->ST_name) return s;
    }
    return nullptr;
}

TN *find_tn(const std::string &name) {
    int64_t n = 0;
    if (is_number(name)) {
        n = strtol(name.c_str(), nullptr, 0);
    } else if (State.cur_names) {
        auto it = State.cur_names->tns.find(name);
        if (it != State.cur_names->tns.end()) n = it->second;
    }
    if (n > 1 && n < Current_TN) return TN_Table[n];
    if (n < 0 && -n < Current_Literal_TN) return Literal_TN_Table[-n];
    return nullptr;
}

BB *find_block(const std::string &name) {
    int64_t n = 0;
    if (is_number(name)) {
        n = strtol(name.c_str(), nullptr, 0);
    } else if (State.cur_names) {
        auto it = State.cur_names->blocks.find(name);
        if (it != State.cur_names->blocks.end()) n = it->second;
    }
    for (BB *bb = First_BB; bb; bb = bb->BB_next)
        if (bb->BB_num == n) return bb;
    stmt_error("no block '" + name + "'");
}

// A member by name: the unit's members first, then the file's.
FLD *find_field(const std::string &name) {
    for (int32_t i = 1; i <= N_Local_Flds; i++)
        if (Local_FLD[i].FLD_name && name == Local_FLD[i].FLD_name) return &Local_FLD[i];
    for (int32_t i = 1; i <= N_Global_Flds; i++) {
        FLD *f = FLD_From_Index(-i);
        if (f->FLD_name && name == f->FLD_name) return f;
    }
    return nullptr;
}

// A type by name: the unit's types first, then the file's.
TY *find_type(const std::string &name) {
    for (int32_t i = 1; i <= N_Local_Types; i++)
        if (Local_TY[i].TY_name && name == Local_TY[i].TY_name) return &Local_TY[i];
    for (int32_t i = 1; i <= N_Global_Types; i++) {
        TY *t = TY_From_Index(-i);
        if (t->TY_name && name == t->TY_name) return t;
    }
    return nullptr;
}

ND *resolve_leaf(const std::string &kind, const std::string &name, std::string *error) {
    if (kind == "TY") {
        if (TY *t = find_type(name)) return Make_Ty_Node(t);
        *error = "no type '" + name + "'";
        return nullptr;
    }
    if (kind == "FLD") {
        if (FLD *f = find_field(name)) {
            ND n{};
            n.ND_op = TO_FLD;
            n.ND_val = f;
            return Copy_Node(&n);
        }
        *error = "no member '" + name + "'";
        return nullptr;
    }
    if (kind == "TN") {
        if (TN *tn = find_tn(name)) return Make_TN_Node(tn);
        *error = "no TN '" + name + "'";
        return nullptr;
    }
    ST *s = find_symbol(name);
    if (!s) {
        *error = "no symbol '" + name + "'";
        return nullptr;
    }
    return kind == "CALL" ? Make_Node1(TO_CALL, Make_Id_Node(s)) : Make_Id_Node(s);
}

// The next tree of the statement's text; it must be there.
ND *tree(const STMT &st, size_t *pos) {
    std::string error;
    ND *t = foldcase::Build_Tree(st.rest, pos, &error);
    if (!t) stmt_error(error);
    return t;
}

std::string word(const STMT &st, size_t *pos) {
    size_t a = st.rest.find_first_not_of(" \t", *pos);
    if (a == std::string::npos) stmt_error(st.verb + ": a word is missing");
    size_t b = st.rest.find_first_of(" \t", a);
    if (b == std::string::npos) b = st.rest.size();
    *pos = b;
    return st.rest.substr(a, b - a);
}

void expect_end(const STMT &st, size_t pos) {
    if (st.rest.find_first_not_of(" \t", pos) != std::string::npos)
        stmt_error("text after the statement at column " + std::to_string(st.verb.size() + 2 + pos));
}

// The ending that the block of the open section had in the skeleton.
struct SECTION {
    bool open = false;
    int16_t ending = BB_NOT_ENDED;
    BB_EXIT exits[6];
};

void close_section(SECTION *s) {
    if (!s->open) return;
    BB *bb = Current_BB;
    if (bb->BB_ending_type == BB_NOT_ENDED) {
        bb->BB_ending_type = s->ending;
        for (int i = 0; i < 6; i++) bb->BB_exit[i] = s->exits[i];
    }
    s->open = false;
}

void open_section(SECTION *s, BB *bb) {
    close_section(s);
    Set_Current_BB(bb);
    s->open = true;
    s->ending = bb->BB_ending_type;
    for (int i = 0; i < 6; i++) s->exits[i] = bb->BB_exit[i];
    bb->BB_ending_type = BB_NOT_ENDED;
}

void build_stmt(const STMT &st, SECTION *section) {
    State.cur_line = st.line;
    size_t pos = 0;
    if (st.verb == "in") {
        BB *bb = find_block(word(st, &pos));
        expect_end(st, pos);
        open_section(section, bb);
        return;
    }
    if (!section->open && st.verb != "switch") stmt_error("'" + st.verb + "' before the first 'in BLOCK'");
    if (section->open && Current_BB->BB_ending_type != BB_NOT_ENDED) stmt_error("the block is ended: a new 'in BLOCK' must come first");
    if (st.verb == "let") {
        ND *target = tree(st, &pos);
        ND *value = tree(st, &pos);
        expect_end(st, pos);
        // The kids went through the folded builders already (unless written "=OP"); folding the
        // statement again would fold the kids written to stay as they are.
        Irb_Let_Stmt(Make_Node2(TO_LET, target, value));
    } else if (st.verb == "switch") {
        std::string n = word(st, &pos);
        expect_end(st, pos);
        if (!is_number(n)) stmt_error("switch needs a number");
        Set_Trace(TK_SWITCH, int32_t(strtol(n.c_str(), nullptr, 0)));
        State.switches.push_back(int32_t(strtol(n.c_str(), nullptr, 0)));
    } else if (st.verb == "do") {
        ND *t = tree(st, &pos);
        expect_end(st, pos);
        Irb_Side_Effects(t);
    } else if (st.verb == "into") {
        std::string name = word(st, &pos);
        TN *tn = find_tn(name);
        if (!tn) stmt_error("no TN '" + name + "'");
        ND *t = tree(st, &pos);
        expect_end(st, pos);
        Irb_Expr_Into_TN(t, tn);
    } else if (st.verb == "branch") {
        ND *t = tree(st, &pos);
        BB *yes = find_block(word(st, &pos));
        BB *no = find_block(word(st, &pos));
        expect_end(st, pos);
        Word_Stack_Push(&Irb_True_Stack, reinterpret_cast<intptr_t>(yes));
        Word_Stack_Push(&Irb_False_Stack, reinterpret_cast<intptr_t>(no));
        Irb_Cond_Branch(t);
        Word_Stack_Pop(&Irb_True_Stack);
        Word_Stack_Pop(&Irb_False_Stack);
    } else {
        stmt_error("unknown statement '" + st.verb + "'");
    }
}

// vxcgen's unit-ready hook: the statements of this unit into its blocks.
void build_unit() {
    int index = State.units_seen++;
    std::string routine = Cur_PU_Name ? Cur_PU_Name : "";
    State.cur_names = nullptr;
    for (const irw::UnitNames &n : State.names)
        if (n.name == routine) State.cur_names = &n;
    if (!State.cur_names && index < int(State.names.size())) State.cur_names = &State.names[size_t(index)];
    const UNIT_STMTS *mine = nullptr;
    for (const UNIT_STMTS &u : State.units)
        if (u.unit == routine || (u.unit.empty() && index == 0)) mine = &u;
    if (mine) {
        // The resolver and the unit's switches end with the statements, also when a report
        // ends the run in the middle (tests catch the end and go on in the same process).
        struct Scope {
            Scope() { foldcase::Leaf_Resolver = resolve_leaf; }
            ~Scope() {
                foldcase::Leaf_Resolver = nullptr;
                for (int32_t n : State.switches) Clear_Trace(TK_SWITCH, n);
                State.switches.clear();
            }
        } scope;
        SECTION section;
        for (const STMT &st : mine->stmts) build_stmt(st, &section);
        close_section(&section);
    }
    if (State.dump && index == 0) {
        Dump_BBs();
        fflush(stdout);
        Vx_Exit(0);
    }
}

bool read_statements(const std::string &path, std::string *error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    State.units.push_back({"", {}});
    std::string text;
    for (int n = 1; std::getline(in, text); n++) {
        size_t a = text.find_first_not_of(" \t\r");
        if (a == std::string::npos || text[a] == '#') continue;
        size_t b = text.find_last_not_of(" \t\r");
        std::string line = text.substr(a, b - a + 1);
        size_t sp = line.find_first_of(" \t");
        std::string verb = line.substr(0, sp);
        std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (verb == "flags") {
            std::istringstream words(rest);
            for (std::string w; words >> w;) State.flags.push_back(w);
            continue;
        }
        if (verb == "unit") {
            if (rest.empty() || rest.find_first_of(" \t") != std::string::npos) {
                *error = path + ":" + std::to_string(n) + ": unit needs one routine name";
                return false;
            }
            State.units.push_back({rest, {}});
            continue;
        }
        State.units.back().stmts.push_back({n, verb, rest});
    }
    return true;
}

int usage(const std::string &why) {
    fprintf(stderr, "irbuild: %s\nusage: irbuild UNIT.B|UNIT.ir STMTS [--dump] [-s OUT.s] [vxcgen flags]\n", why.c_str());
    return 2;
}

}  // namespace

int Run(const std::vector<std::string> &args) {
    State = RUN_STATE();
    std::vector<std::string> positional, flags;
    std::string asm_out;
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--dump") State.dump = true;
        else if (args[i] == "-s" && i + 1 < args.size()) asm_out = args[++i];
        else if (!args[i].empty() && args[i][0] == '-') flags.push_back(args[i]);
        else positional.push_back(args[i]);
    }
    if (positional.size() != 2) return usage("needs a unit file and a statement file");
    State.stmts_path = positional[1];
    std::string error;
    if (!read_statements(State.stmts_path, &error)) return usage(error);

    char tmpl[] = "/tmp/irbuild.XXXXXX";
    if (!mkdtemp(tmpl)) return usage("cannot make a temporary folder");
    State.temp_dir = tmpl;
    static bool registered = false;
    if (!registered) atexit(remove_temp);
    registered = true;
    TempGuard guard;

    std::string unit_file = positional[0];
    if (unit_file.size() > 3 && unit_file.compare(unit_file.size() - 3, 3, ".ir") == 0) {
        std::ifstream in(unit_file, std::ios::binary);
        if (!in) return usage("cannot read " + unit_file);
        std::stringstream text;
        text << in.rdbuf();
        irw::Output o = irw::build(text.str());
        if (!o.ok) {
            fprintf(stderr, "%s:%d: %s\n", unit_file.c_str(), o.line, o.message.c_str());
            return 2;
        }
        State.names = o.units;
        unit_file = State.temp_dir + "/unit.B";
        FILE *w = fopen(unit_file.c_str(), "wb");
        if (!w || fwrite(o.bytes.data(), 1, o.bytes.size(), w) != o.bytes.size() || fclose(w) != 0)
            return usage("cannot write " + unit_file);
        // The front end's unit file beside it, which the controls that ask for interprocedural
        // analysis read: the minimal one of the skeleton. Statements that add calls to a unit
        // would need their own records, so none may.
        ipw::Output units = ipw::build_minimal(o);
        std::string units_file = State.temp_dir + "/unit.I";
        w = units.ok ? fopen(units_file.c_str(), "wb") : nullptr;
        if (!w || fwrite(units.bytes.data(), 1, units.bytes.size(), w) != units.bytes.size() || fclose(w) != 0)
            return usage("cannot write " + units_file + (units.ok ? "" : ": " + units.message));
    }
    if (asm_out.empty()) asm_out = State.temp_dir + "/unit.s";

    std::vector<std::string> argv_text = {"irbuild"};
    argv_text.insert(argv_text.end(), State.flags.begin(), State.flags.end());
    argv_text.insert(argv_text.end(), flags.begin(), flags.end());
    argv_text.insert(argv_text.end(), {"-s", asm_out, "-d", State.temp_dir + "/unit.D", unit_file});
    std::vector<char *> argv;
    for (std::string &a : argv_text) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    Unit_Ready_Hook = build_unit;
    Vxcgen_Main(int(argv.size()) - 1, argv.data());
}

}  // namespace irbuild
