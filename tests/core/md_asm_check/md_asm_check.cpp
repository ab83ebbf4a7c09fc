// md_asm_check: proves the machine description against GNU binutils for PowerPC. Every machine
// row is written as an assembly line from its own format (registers as numbers, immediates
// inside the row's immediate kinds) and judged by powerpc-linux-gnu-as and objdump -M raw;
// the immediate kinds, the register names and the parameter convention are checked too.
// Prints one line per check and exits 1 when any check fails. "--mnemonic CODE=TEXT" respells
// a row first (to show that a bad mnemonic is caught).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/md/opcodes.h"
#include "core/md/registers.h"

namespace {

// main fills this in once from mkdtemp, before the first check runs. The checks build their file
// paths by appending to it, and main removes the whole directory at the end.
std::string Work_Dir;
// Raised by one for each failed row, immediate case, register or convention case. main reduces the
// total to the exit status.
int Failures = 0;

struct ToolRun {
    // Exit code of the command, or -1 when the pipe could not be opened or the shell ended on a
    // signal. Callers compare with 0, so -1 counts as a failure.
    int status;
    std::string out;  // standard output and standard error together
};

// The command goes through the shell by popen, with its error stream folded into the pipe, because
// the assembler's diagnostics are parsed from `out`.
ToolRun run_tool(const std::string &cmd) {
    std::string full = cmd + " 2>&1";
    FILE *p = popen(full.c_str(), "r");
    ToolRun r{-1, ""};
    if (!p) return r;
    char buf[4096];
    // Reading to end of file before pclose keeps the child from blocking on a full pipe or dying
    // on a closed one. append takes the byte count, so the buffer needs no terminator.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

void write_text(const std::string &path, const std::string &text) {
    std::ofstream f(path);
    f << text;
}

// `command -v` is the shell's own lookup, so a tool is found through the same PATH that run_tool
// uses later.
bool have_tool(const char *name) {
    return run_tool(std::string("command -v ") + name + " >/dev/null").status == 0;
}

// ---- machine rows ---------------------------------------------------------------------------

enum class Expect { Ppc, Pwr, Many, Skip };

// The reviewed rows that cannot pass as written, with their reasons.
struct KnownRow {
    // Compared as a whole string with OPDT_name, so renaming a machine row means renaming its
    // entry here too.
    const char *name;
    Expect expect;
    // Printed as the verdict of a Skip row, and appended to the verdict of a Many row that passes.
    const char *reason;
};
// An entry here overrides the choice that check_rows would make from the row's flags. Skip and
// Many are assigned only through this table, which is why check_rows may read `known->reason` for
// those two without a null test.
const KnownRow Known_Rows[] = {
    {"MOP_gdiv_trap_call", Expect::Skip, "produces no instruction as written (a guard call)"},
    {"MOP_gprcombine", Expect::Skip, "pair combination, never emitted as written"},
    {"MOP_label", Expect::Skip, "writes a label, not an instruction"},
    {"MOP_lineno", Expect::Skip, "the .line marker, not an instruction"},
    {"MOP_scope", Expect::Skip, "the .bb scope marker, not an instruction"},
    {"MOP_ld", Expect::Skip, "64-bit pair load, split before emission"},
    {"MOP_std", Expect::Skip, "64-bit pair store, split before emission"},
    {"MOP_stbrx", Expect::Many, "POWER spelling, valid on every model; only -many or -mpwr accept it"},
    {"MOP_lscbx", Expect::Many, "POWER spelling, valid on every model; only -many or -mpwr accept it"},
    {"MOP_lsx", Expect::Many, "POWER spelling, valid on every model; only -many or -mpwr accept it"},
    {"MOP_maskg", Expect::Many, "POWER spelling, valid on every model; only -many or -mpwr accept it"},
    {"MOP_maskgcc", Expect::Many, "POWER spelling, valid on every model; only -many or -mpwr accept it"},
    {"MOP_maskir", Expect::Many, "POWER spelling, valid on every model; only -many or -mpwr accept it"},
    {"MOP_maskircc", Expect::Many, "POWER spelling, valid on every model; only -many or -mpwr accept it"},
    {"MOP_rlmi", Expect::Many, "POWER spelling, valid on every model; only -many or -mpwr accept it"},
    {"MOP_rlmicc", Expect::Many, "POWER spelling, valid on every model; only -many or -mpwr accept it"},
    {"MOP_rrib", Expect::Many, "POWER spelling, valid on every model; only -many or -mpwr accept it"},
    {"MOP_rribcc", Expect::Many, "POWER spelling, valid on every model; only -many or -mpwr accept it"},
    {"MOP_stsi", Expect::Skip, "format 9 prints a third operand that the row does not have (no mapping uses it)"},
    {"MOP_stsx", Expect::Skip, "format 9 prints a third operand that the row does not have (no mapping uses it)"},
};

// Returns null for an ordinary row, which tells check_rows to choose the assembler mode from the
// flags.
const KnownRow *known(const OPDT *r) {
    for (const KnownRow &k : Known_Rows)
        if (!strcmp(k.name, r->OPDT_name)) return &k;
    return nullptr;
}

// Operand values that GNU as reads differently: the four-operand rotate form takes its last
// operand as a bit mask, and lmw and lswi refuse a base register inside the loaded range.
struct ValueOverride {
    const char *name;
    // Matched against the format's source, not against the printed position, so an override still
    // applies if the format prints its operands in another order.
    int source;  // ASRC_RESULT or an operand index
    const char *text;
};
// By default a result register is 3, and lmw from 3 would load r3 through r31, covering whatever
// base value_text gives. Starting at 30 loads only r30 and r31. For the rotates, 31 read as a mask
// is 0x1f, one unbroken run of bits.
const ValueOverride Overrides[] = {
    {"MOP_rlimi", 2, "31"},   {"MOP_rlimicc", 2, "31"}, {"MOP_lm", ASRC_RESULT, "30"},
    {"MOP_lsi", ASRC_RESULT, "10"},
};

// What objdump -M raw prints for an extended mnemonic.
const std::map<std::string, std::string> Raw_Names = {
    {"slwi", "rlwinm"}, {"slwi.", "rlwinm."}, {"srwi", "rlwinm"},  {"srwi.", "rlwinm."},
    {"subic", "addic"}, {"subic.", "addic."}, {"mflr", "mfspr"},   {"mfctr", "mfspr"},
    {"mtlr", "mtspr"},  {"mtctr", "mtspr"},   {"mtcr", "mtcrf"},   {"lsx", "lswx"},
    {"stbrx", "stwbrx"},
};

// Translates the row's spelling to the one expected from objdump. For example, slwi is an encoding
// of rlwinm, so raw output shows rlwinm. A mnemonic without an entry is expected back unchanged.
std::string raw_name(const std::string &m) {
    auto it = Raw_Names.find(m);
    return it == Raw_Names.end() ? m : it->second;
}

// Text of a descriptor at a position; empty when there is nothing to print.
std::string value_text(uint32_t desc, int source) {
    // The result takes slot 0 and operand i takes slot i + 1, so the registers of one row get
    // different numbers. A general result with two general operands prints as 3, 4 and 5; floating
    // registers and condition fields print as 1, 2 and 3.
    int slot = source == ASRC_RESULT ? 0 : source + 1;
    switch (Desc_Kind(desc)) {
    case DESC_REG: {
        uint32_t c = Desc_Value(desc);
        if (c == 3 || c == 5) return std::to_string(1 + slot);  // floating registers
        if (c == 8) return std::to_string(1 + slot);            // condition fields
        return std::to_string(3 + slot);
    }
    case DESC_ANY:
        return std::to_string(3 + slot);
    case DESC_IMM: {
        uint32_t k = Desc_Value(desc);
        // The fixed values are ordinary members of their kinds; 7 and 8 are branch displacements
        // and get a multiple of four. Other kinds fall back to the smallest value in Imm_Kinds,
        // and the bound test keeps an unknown kind from indexing past that table.
        switch (k) {
        case 1: return "1";
        case 2: return "5";
        case 3: return "128";
        case 4: return "100";
        case 5: return "4660";
        case 6: return "12";
        case 7: return "8";
        case 8: return "8";
        default: return k < uint32_t(IMM_KIND_COUNT) ? std::to_string(Imm_Kinds[k].smallest) : "0";
        }
    }
    default:
        // An empty text is the signal build_line uses to detect a printed operand that the row
        // lacks.
        return "";
    }
}

// Builds the row's line; false when the format prints a source the row does not have.
bool build_line(const OPDT *r, std::string *line) {
    // Only the low 16 bits of OPDT_form are the format index; the upper bits must be masked off
    // before indexing.
    const ASM_FORMAT &f = Asm_Formats[r->OPDT_form & 0xFFFF];
    int printed = Asm_Format_Printed(&f);
    std::vector<std::string> args;
    bool ok = true;
    for (int i = 0; i < printed; i++) {
        int src = f.src[i];
        uint32_t desc = src == ASRC_RESULT ? r->OPDT_res : r->OPDT_opnd[src];
        std::string t = value_text(desc, src);
        // Overrides are applied before the empty test, so an override counts as a value even where
        // the descriptor yields none.
        for (const ValueOverride &o : Overrides)
            if (!strcmp(o.name, r->OPDT_name) && o.source == src) t = o.text;
        if (t.empty()) {
            // The placeholder keeps the later arguments in their positions, so the report can
            // still show a readable line. check_rows never assembles such a line, because the
            // false result keeps it out of the groups.
            ok = false;
            t = "?";
        }
        args.push_back(t);
    }
    // Fill the printf format by hand: the first %s is the mnemonic.
    std::string out;
    size_t a = 0;
    bool first = true;
    // Only the pair "%s" is special; other characters are copied. With mnemonic mr and arguments 3
    // and 4, a format "%s %s,%s" becomes "mr 3,4". The extra p++ steps over the 's'. If the
    // arguments run out, the remaining places stay empty.
    for (const char *p = f.format; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            out += first ? std::string(r->OPDT_mnemonic) : (a < args.size() ? args[a++] : "");
            first = false;
            p++;
        } else {
            out += *p;
        }
    }
    *line = out;
    return ok;
}

// Flattens assembler text for the report: newlines are dropped and tabs become spaces, so one
// check stays on one output line.
std::string show(const std::string &line) {
    std::string s;
    for (char c : line) {
        if (c == '\n') continue;
        s += c == '\t' ? ' ' : c;
    }
    return s;
}

// Assembles the lines; per line the error text (empty when it assembled).
std::vector<std::string> assemble_errors(const std::vector<std::string> &lines, const char *cpu,
                                         const std::string &base) {
    // Each entry has to occupy exactly one source line, because the line number in a diagnostic is
    // used below as an index into `lines`.
    std::string src;
    for (const std::string &l : lines) src += l + "\n";
    write_text(base + ".s", src);
    ToolRun r = run_tool("powerpc-linux-gnu-as " + std::string(cpu) + " -o " + base + ".o " + base + ".s");
    std::vector<std::string> errors(lines.size());
    std::istringstream in(r.out);
    std::string msg;
    std::string prefix = base + ".s:";
    while (std::getline(in, msg)) {
        if (msg.compare(0, prefix.size(), prefix) != 0) continue;
        // "base.s:12: Error: x" gives n = 12 and stores "Error: x" in errors[11]. The heading
        // "base.s: Assembler messages:" has the same prefix, but atoi yields 0 for it and the
        // range test drops it. Several messages for one line are joined, and a warning with a line
        // number counts as well.
        size_t n = size_t(atoi(msg.c_str() + prefix.size()));
        size_t colon = msg.find(": ", prefix.size());
        if (n >= 1 && n <= lines.size())
            errors[n - 1] += colon == std::string::npos ? msg : msg.substr(colon + 2);
    }
    // A run that failed without naming a line (the assembler missing or killed) fails them all.
    bool named = false;
    for (const std::string &e : errors) named = named || !e.empty();
    if (r.status != 0 && !named)
        for (std::string &e : errors) e = "the assembler failed: " + show(r.out);
    return errors;
}

// Disassembled mnemonics of lines that all assembled, one per instruction; `dis` holds the
// objdump options.
std::vector<std::string> disassemble(const std::vector<std::string> &lines, const char *cpu,
                                     const char *dis, const std::string &base) {
    std::string src;
    for (const std::string &l : lines) src += l + "\n";
    write_text(base + ".s", src);
    std::vector<std::string> names;
    ToolRun a = run_tool("powerpc-linux-gnu-as " + std::string(cpu) + " -o " + base + ".o " + base + ".s");
    // An empty list is the failure signal: check_group then finds no name for its rows and reports
    // "(nothing)" for them.
    if (a.status != 0) return names;
    ToolRun d = run_tool("powerpc-linux-gnu-objdump -d " + std::string(dis) + " " + base + ".o");
    std::istringstream in(d.out);
    std::string l;
    while (std::getline(in, l)) {
        // "   0:\t7c 64 28 14 \taddc    r3,r4,r5"
        size_t t1 = l.find(":\t");
        // Headers and symbol lines lack the colon and tab and are skipped. In the sample above,
        // the second tab ends the bytes, `rest` is "addc    r3,r4,r5", and cutting at the first
        // blank leaves "addc". Results are matched by position, so each line must produce one
        // instruction.
        if (t1 == std::string::npos) continue;
        size_t t2 = l.find('\t', t1 + 2);
        if (t2 == std::string::npos) continue;
        std::string rest = l.substr(t2 + 1);
        names.push_back(rest.substr(0, rest.find_first_of(" \t")));
    }
    return names;
}

// Holds one row's state from building to reporting. The groups point at these objects, so
// check_group writes `fail` and `verdict` straight into the list that check_rows prints.
struct RowCheck {
    const OPDT *row;
    std::string line;
    bool built;
    const KnownRow *known;
    Expect expect;
    std::string verdict;
    bool fail = false;
};

// Assembles the group's lines with `cpu` and reads them back with objdump `dis`.
void check_group(std::vector<RowCheck *> &group, const char *cpu, const char *dis,
                 const std::string &base) {
    if (group.empty()) return;
    std::vector<std::string> lines;
    for (RowCheck *c : group) lines.push_back(c->line);
    std::vector<std::string> errors = assemble_errors(lines, cpu, base);
    std::vector<std::string> good;
    // Kept parallel to `good`, so that the i-th disassembled name belongs to good_rows[i] even
    // when rejected lines have left gaps in the group.
    std::vector<RowCheck *> good_rows;
    for (size_t i = 0; i < group.size(); i++) {
        if (!errors[i].empty()) {
            group[i]->fail = true;
            group[i]->verdict = std::string("FAIL: as ") + cpu + ": " + errors[i];
        } else {
            good.push_back(lines[i]);
            good_rows.push_back(group[i]);
        }
    }
    // One rejected line leaves the whole first run without a usable object, so the accepted lines
    // are assembled again by themselves. The "_ok" suffix keeps these files apart from the first
    // set.
    std::vector<std::string> names = disassemble(good, cpu, dis, base + "_ok");
    for (size_t i = 0; i < good_rows.size(); i++) {
        RowCheck *c = good_rows[i];
        std::string want = raw_name(c->row->OPDT_mnemonic);
        std::string got = i < names.size() ? names[i] : "(nothing)";
        if (got == want) {
            c->verdict = std::string("ok (") + cpu + ", objdump: " + got + ")";
        } else {
            c->fail = true;
            c->verdict = "FAIL: objdump " + std::string(dis) + " reads " + got + ", not " + want;
        }
    }
}

void check_rows() {
    printf("== machine rows against powerpc-linux-gnu-as and objdump -M raw\n");
    std::vector<RowCheck> checks;
    for (OPDT &r : Machine_Rows) {
        RowCheck c{&r, "", false, known(&r), Expect::Ppc, ""};
        c.built = build_line(&r, &c.line);
        // A known entry wins. Otherwise a row with flag 0x100 set and 0x200 clear is assembled as
        // POWER, and every other combination stays with the PowerPC default, including a row with
        // both flags or neither.
        if (c.known)
            c.expect = c.known->expect;
        else if (!(r.OPDT_flags & 0x200) && (r.OPDT_flags & 0x100))
            c.expect = Expect::Pwr;
        checks.push_back(c);
    }
    // These vectors hold addresses of elements in `checks`, so they are filled only after its last
    // push_back; a later growth would move the elements and leave the pointers dangling.
    std::vector<RowCheck *> ppc, pwr, many;
    for (RowCheck &c : checks) {
        if (c.expect == Expect::Skip) {
            c.verdict = std::string("not checked: ") + c.known->reason;
        } else if (!c.built) {
            c.fail = true;
            c.verdict = "FAIL: the format prints an operand that the row does not have";
        } else if (c.expect == Expect::Ppc) {
            ppc.push_back(&c);
        } else if (c.expect == Expect::Pwr) {
            pwr.push_back(&c);
        } else {
            many.push_back(&c);
        }
    }
    // objdump knows no architecture for a -mpwr object; it is read as PowerPC with POWER names.
    check_group(ppc, "-mppc", "-M raw", Work_Dir + "/ppc");
    check_group(pwr, "-mpwr", "-m powerpc:common -M pwr,raw", Work_Dir + "/pwr");
    check_group(many, "-many", "-M raw", Work_Dir + "/many");
    for (RowCheck *c : many)
        if (!c->fail) c->verdict += std::string("; ") + c->known->reason;
    // Reporting walks `checks` rather than the groups, which keeps the output in machine-table
    // order whichever assembler mode judged a row.
    for (RowCheck &c : checks) {
        printf("%4d %-20s %-28s %s\n", OPDT_Opcode(c.row), c.row->OPDT_name, show(c.line).c_str(),
               c.verdict.c_str());
        if (c.fail) Failures++;
    }
}

// ---- immediate kinds ------------------------------------------------------------------------

struct ImmCase {
    int kind;
    const char *pattern;  // %lld takes the value
};

void check_immediates() {
    printf("== immediate kinds: the smallest and largest values pass, one step outside fails\n");
    const ImmCase cases[] = {
        {4, "\taddi\t3,3,%lld\n"}, {5, "\tandi.\t3,3,%lld\n"}, {2, "\tsrawi\t3,3,%lld\n"},
        {3, "\tmtcrf\t%lld,3\n"},  {7, "\tbc\t12,2,%lld\n"},   {8, "\tb\t%lld\n"},
    };
    // Numbers the files across all kinds, so each value gets its own source and object.
    int n = 0;
    for (const ImmCase &c : cases) {
        const IMM_KIND &k = Imm_Kinds[c.kind];
        // One step for a branch displacement is a word.
        long long step = (c.kind == 7 || c.kind == 8) ? 4 : 1;
        // The order matters: the first two values are the ones expected to pass, which `i < 2`
        // tests below. With a step of 4, the outside branch values remain word-aligned if the
        // limits are, so the refusal is about range and not alignment.
        const long long values[4] = {k.smallest, k.largest, k.smallest - step, k.largest + step};
        for (int i = 0; i < 4; i++) {
            char line[80];
            snprintf(line, sizeof line, c.pattern, values[i]);
            std::string base = Work_Dir + "/imm" + std::to_string(n++);
            write_text(base + ".s", line);
            ToolRun r = run_tool("powerpc-linux-gnu-as -mppc -o " + base + ".o " + base + ".s");
            // Each value has its own assembler run because the exit status covers a whole file. A
            // refusal counts only with the range message; otherwise a misspelt mnemonic in a
            // pattern would look like a correct rejection.
            bool inside = i < 2;
            bool pass = inside ? r.status == 0
                               : r.status != 0 && r.out.find("operand out of range") != std::string::npos;
            printf("%-7s %-22s %s %s\n", k.name, show(line).c_str(),
                   inside ? "must assemble:" : "must be refused (operand out of range):",
                   pass ? "ok" : ("FAIL " + show(r.out)).c_str());
            if (!pass) Failures++;
        }
    }
}

// ---- register names -------------------------------------------------------------------------

void check_register_names() {
    printf("== register names: the row's name with -mregnames gives the bytes of its number\n");
    std::string by_number, by_name;
    std::vector<int> rows;
    // Starts at 1 because row 0 stands for "no register", as the `row > 0` test in
    // check_convention also assumes.
    for (int r = 1; r < CRDT_ROW_COUNT; r++) {
        const CRDT &c = CRDT_Rows[r];
        // Class bit 1 selects general registers and bit 4 floating ones. Requiring one component
        // leaves out register pairs, which have no single number to compare.
        bool gpr = (c.CRDT_classes & 1) && c.CRDT_ncomp == 1;
        bool fpr = (c.CRDT_classes & 4) && c.CRDT_ncomp == 1;
        if (!gpr && !fpr) continue;
        // Both instructions take three registers, and the same one fills all three fields.
        // Hardware number 5 gives "addc 5,5,5", so a name that maps to another number changes the
        // instruction word.
        const char *m = gpr ? "addc" : "fadd";
        int h = c.CRDT_hw;
        by_number += "\t" + std::string(m) + "\t" + std::to_string(h) + "," + std::to_string(h) + "," +
                     std::to_string(h) + "\n";
        by_name += "\t" + std::string(m) + "\t" + c.CRDT_name + "," + c.CRDT_name + "," + c.CRDT_name + "\n";
        rows.push_back(r);
    }
    std::string a = Work_Dir + "/regnum", b = Work_Dir + "/regname";
    write_text(a + ".s", by_number);
    write_text(b + ".s", by_name);
    ToolRun ra = run_tool("powerpc-linux-gnu-as -mppc -o " + a + ".o " + a + ".s");
    ToolRun rb = run_tool("powerpc-linux-gnu-as -mppc -mregnames -o " + b + ".o " + b + ".s");
    ToolRun da = run_tool("powerpc-linux-gnu-objdump -d -M raw " + a + ".o");
    ToolRun db = run_tool("powerpc-linux-gnu-objdump -d -M raw " + b + ".o");
    auto words = [](const std::string &dump) {
        std::vector<std::string> w;
        std::istringstream in(dump);
        std::string l;
        while (std::getline(in, l)) {
            size_t t1 = l.find(":\t");
            // Twelve characters after the colon and tab cover the four bytes in hex with their
            // spaces, such as "7c 64 28 14 ". The mnemonic text is left out of the comparison.
            if (t1 != std::string::npos) w.push_back(l.substr(t1 + 2, 12));
        }
        return w;
    };
    std::vector<std::string> wa = words(da.out), wb = words(db.out);
    // A single refused name makes the assembler fail for the whole file, so every row is then
    // reported as failed; the tool output printed after the loop shows which name caused it.
    bool tools_ok = ra.status == 0 && rb.status == 0;
    for (size_t i = 0; i < rows.size(); i++) {
        const CRDT &c = CRDT_Rows[rows[i]];
        // The size tests come before the indexing, so a short disassembly fails the row instead of
        // reading past the end.
        bool same = tools_ok && i < wa.size() && i < wb.size() && wa[i] == wb[i];
        printf("%2d %-5s hw %-3d %s\n", rows[i], c.CRDT_name, c.CRDT_hw,
               same ? ("ok (" + wa[i] + ")").c_str() : "FAIL: bytes differ or a name was refused");
        if (!same) Failures++;
    }
    if (!tools_ok) printf("%s%s", ra.out.c_str(), rb.out.c_str());
}

// ---- parameter convention -------------------------------------------------------------------

// The register moves of one function in gcc's output: "mr d,s" and "fmr d,s".
std::vector<std::pair<int, int>> moves_of(const std::string &asm_text, const std::string &fn) {
    std::vector<std::pair<int, int>> moves;
    std::istringstream in(asm_text);
    std::string l;
    bool inside = false;
    while (std::getline(in, l)) {
        // Collection starts at a line that is exactly the function's label and stops at the first
        // line containing blr, so moves of the other functions are not mixed in.
        if (l == fn + ":") inside = true;
        else if (inside && l.find("blr") != std::string::npos) break;
        else if (inside) {
            char op[16];
            int d, s;
            // The operands must be plain numbers: "mr 3,10" is stored as {3, 10}, destination
            // first. Any other instruction or operand form is ignored.
            if (sscanf(l.c_str(), " %15s %d,%d", op, &d, &s) == 3 && (!strcmp(op, "mr") || !strcmp(op, "fmr")))
                moves.push_back({d, s});
        }
    }
    return moves;
}

void check_convention() {
    printf("== parameter convention against powerpc-linux-gnu-gcc -O2 -S\n");
    // Each function returns its last parameter, so the optimized body is just the move from that
    // argument register to the result register. Under the 32-bit System V convention, h of f_int
    // arrives in r10 and returns in r3, giving "mr 3,10"; the pair d of f_ll gives moves from 9 to
    // 3 and from 10 to 4.
    const char *src =
        "int f_int(int a, int b, int c, int d, int e, int f, int g, int h) { return h; }\n"
        "long long f_ll(long long a, long long b, long long c, long long d) { return d; }\n"
        "double f_dbl(double a, double b, double c, double d, double e, double f, double g,\n"
        "             double h) { return h; }\n";
    std::string c = Work_Dir + "/conv.c", s = Work_Dir + "/conv.s";
    write_text(c, src);
    ToolRun r = run_tool("powerpc-linux-gnu-gcc -O2 -S -o " + s + " " + c);
    if (r.status != 0) {
        printf("FAIL: gcc: %s\n", r.out.c_str());
        Failures++;
        return;
    }
    std::ifstream in(s);
    std::stringstream text;
    text << in.rdbuf();
    const PARM_REG_LIST *lists = Parm_Reg_Lists(1, 0);
    // Maps a register row to its hardware number; -1 marks a missing row and cannot equal a
    // register number in gcc's output.
    auto hw = [](int row) { return row > 0 ? CRDT_Rows[row].CRDT_hw : -1; };
    struct Case {
        const char *fn, *what;
        // `kind` indexes the parameter lists and `entry` counts from zero, so the 8th entry is
        // written as 7.
        int kind, entry;
    };
    const Case cases[] = {{"f_int", "8th single-register entry", 1, 7},
                          {"f_ll", "4th register-pair entry", 2, 3},
                          {"f_dbl", "8th floating entry", 4, 7}};
    for (const Case &k : cases) {
        const PARM_REG_LIST &l = lists[k.kind];
        std::vector<std::pair<int, int>> moves = moves_of(text.str(), k.fn);
        // An entry beyond the list's count becomes row 0, which makes the case fail below without
        // reading past the valid entries.
        int entry_row = k.entry < l.count1 ? l.first[k.entry] : 0;
        int result_row = l.result1;
        // A pair moves two words: r3 <- first register, r4 <- second.
        std::vector<std::pair<int, int>> want;
        if (k.kind == 2)
            want = {{hw(result_row), hw(entry_row)}, {hw(result_row) + 1, hw(entry_row) + 1}};
        else
            want = {{hw(result_row), hw(entry_row)}};
        // Equal counts rule out extra moves, and the loop then looks for each expected move
        // anywhere in the list, because the compiler may emit the two halves of a pair in either
        // order.
        bool ok = entry_row && result_row && moves.size() == want.size();
        for (auto &m : want) {
            bool found = false;
            for (auto &g : moves) found = found || g == m;
            ok = ok && found;
        }
        std::string got;
        for (auto &m : moves) got += " " + std::to_string(m.first) + "<-" + std::to_string(m.second);
        printf("%-6s %-26s row %2d (hw %d), result row %2d (hw %d); gcc moves:%s  %s\n", k.fn, k.what,
               entry_row, hw(entry_row), result_row, hw(result_row), got.c_str(), ok ? "ok" : "FAIL");
        if (!ok) Failures++;
    }
}

}  // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        int code;
        char text[64];
        // The i + 1 test guards the read of the option's value. %63s leaves room for the
        // terminator in `text` and stops at white space, so a replacement mnemonic cannot contain
        // blanks.
        if (!strcmp(argv[i], "--mnemonic") && i + 1 < argc && sscanf(argv[i + 1], "%d=%63s", &code, text) == 2) {
            i++;
            const OPDT *row = Opdt_Row(code);
            if (!row || !(row->OPDT_props & OPP_MACHINE)) {
                fprintf(stderr, "md_asm_check: %d is not a machine row\n", code);
                // Status 2 is kept for bad arguments, distinct from 1 for a failed check or setup.
                return 2;
            }
            // `text` goes away with this loop pass while the row keeps its pointer until the
            // checks have run, so the row gets a heap copy that lives until the process exits.
            const_cast<OPDT *>(row)->OPDT_mnemonic = strdup(text);
        } else {
            fprintf(stderr, "usage: md_asm_check [--mnemonic CODE=TEXT]...\n");
            return 2;
        }
    }
    // Tested before the work directory exists, so this early return leaves nothing to clean up.
    for (const char *tool : {"powerpc-linux-gnu-as", "powerpc-linux-gnu-objdump", "powerpc-linux-gnu-gcc"}) {
        if (!have_tool(tool)) {
            printf("FAIL: %s is not installed\n", tool);
            return 1;
        }
    }
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/md_asm_check.XXXXXX";
    if (!mkdtemp(dir)) {
        perror("mkdtemp");
        return 1;
    }
    Work_Dir = dir;
    check_rows();
    check_immediates();
    check_register_names();
    check_convention();
    run_tool("rm -rf " + Work_Dir);
    printf("%s: %d failure(s)\n", Failures ? "FAILED" : "PASSED", Failures);
    // The count is reduced to 0 or 1 because an exit status keeps only eight bits; 256 failures
    // returned directly would read as success.
    return Failures ? 1 : 0;
}
