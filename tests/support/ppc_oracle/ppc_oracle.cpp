// The PowerPC reference program generator and runner (see ppc_oracle.h). Consecutive rows
// with the same expression and types share one table and one loop, so that thousands of rows
// make a small program.
#include "tests/support/ppc_oracle/ppc_oracle.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/support/test_support.h"

namespace ppc_oracle {

namespace {

// Turns rows of expressions and operand bits into one C program, builds it for PowerPC, runs it
// under qemu-ppc and reads the printed results back. Program_Text writes the source, taking C
// names and helper suffixes from a table indexed by CTYPE; Run compiles, executes and parses. The
// output carries no row numbers, so line i must belong to row i, and grouping joins only
// neighbours and never reorders.
struct TYPE_ROW {
    const char *name;
    const char *tag;   // suffix of the get_/put_ helpers
    const char *bits;  // unsigned type of the same size
    int size;
    bool is_signed;
    bool is_float;
};

// The CTYPE value is the index, so these entries must stand in the enum's order. C_NONE has no
// entry and must not reach the C_Type_ functions.
const TYPE_ROW Type_Rows[] = {
    {"int8_t", "i8", "uint8_t", 1, true, false},
    {"uint8_t", "u8", "uint8_t", 1, false, false},
    {"int16_t", "i16", "uint16_t", 2, true, false},
    {"uint16_t", "u16", "uint16_t", 2, false, false},
    {"int32_t", "i32", "uint32_t", 4, true, false},
    {"uint32_t", "u32", "uint32_t", 4, false, false},
    {"int64_t", "i64", "uint64_t", 8, true, false},
    {"uint64_t", "u64", "uint64_t", 8, false, false},
    {"float", "f32", "uint32_t", 4, true, true},
    {"double", "f64", "uint64_t", 8, true, true},
};

// Operand bits are left out because they go into the group's tables; width counts because S and U
// are defined once per block.
bool Same_Group(const ROW &x, const ROW &y) {
    return x.expr == y.expr && x.a_type == y.a_type && x.b_type == y.b_type && x.r_type == y.r_type &&
           x.width == y.width;
}

}  // namespace

const char *C_Type_Name(CTYPE t) { return Type_Rows[t].name; }
int C_Type_Size(CTYPE t) { return Type_Rows[t].size; }
bool C_Type_Signed(CTYPE t) { return Type_Rows[t].is_signed; }
bool C_Type_Float(CTYPE t) { return Type_Rows[t].is_float; }

std::string Program_Text(const std::vector<ROW> &rows) {
    std::ostringstream p;
    p << "#include <stdint.h>\n#include <stdio.h>\n#include <string.h>\n#include <math.h>\n";
    for (const TYPE_ROW &t : Type_Rows) {
        // Narrowing b before the memcpy matters on big-endian PowerPC, where the first bytes of a
        // uint64_t are its high ones. The bits 0x3f800000 become the float 1.0, with no numeric
        // conversion.
        p << "static " << t.name << " get_" << t.tag << "(uint64_t b) { " << t.bits << " x = (" << t.bits << ")b; "
          << t.name << " v; memcpy(&v, &x, sizeof v); return v; }\n";
        // Going through the unsigned type keeps the print from sign-extending: an int8_t of -1
        // prints ff.
        p << "static void put_" << t.tag << "(" << t.name << " v) { " << t.bits
          << " x; memcpy(&x, &v, sizeof x); printf(\"%llx\\n\", (unsigned long long)x); }\n";
    }
    p << "int main(void) {\n  int i;\n";
    size_t i = 0;
    // Rows that differ only in their expressions X, X, Y, X give three blocks, of 2, 1 and 1 rows.
    while (i < rows.size()) {
        size_t j = i;
        while (j < rows.size() && Same_Group(rows[i], rows[j])) j++;
        const ROW &r = rows[i];
        bool unary = r.b_type == C_NONE;
        // Each group gets its own braces so that S, U, A and B can be declared anew.
        p << "  {\n    typedef int" << r.width << "_t S; typedef uint" << r.width << "_t U;\n";
        p << "    static const uint64_t A[] = {";
        for (size_t k = i; k < j; k++) p << (k > i ? "," : "") << rows[k].a_bits << "ull";
        p << "};\n";
        if (!unary) {
            p << "    static const uint64_t B[] = {";
            for (size_t k = i; k < j; k++) p << (k > i ? "," : "") << rows[k].b_bits << "ull";
            p << "};\n";
        }
        p << "    for (i = 0; i < " << (j - i) << "; i++) {\n";
        p << "      volatile " << C_Type_Name(r.a_type) << " a = get_" << Type_Rows[r.a_type].tag << "(A[i]);\n";
        if (!unary)
            p << "      volatile " << C_Type_Name(r.b_type) << " b = get_" << Type_Rows[r.b_type].tag << "(B[i]);\n";
        p << "      put_" << Type_Rows[r.r_type].tag << "((" << C_Type_Name(r.r_type) << ")(" << r.expr << "));\n";
        p << "    }\n  }\n";
        i = j;
    }
    p << "  return 0;\n}\n";
    return p.str();
}

bool Run(const std::vector<ROW> &rows, std::vector<uint64_t> *results, std::string *error) {
    std::string gcc = vxtest::require_tool("powerpc-linux-gnu-gcc");
    std::string qemu = vxtest::require_tool("qemu-ppc");
    if (gcc.empty() || qemu.empty()) {
        *error = "PowerPC tools missing";
        return false;
    }
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("oracle.c"), Program_Text(rows));
    // -lm follows the source because the linker searches a static library only for symbols already
    // needed.
    std::vector<std::string> argv = {gcc, "-O0", "-w", "-o", dir.file("oracle"), dir.file("oracle.c"), "-lm"};
    for (const std::string &o : vxtest::static_link_options()) argv.push_back(o);
    auto cc = vxtest::run(argv, dir.path, "", {}, 300);
    if (cc.status != 0) {
        *error = "powerpc-linux-gnu-gcc failed:\n" + cc.err;
        return false;
    }
    auto run = vxtest::run({qemu, dir.file("oracle")}, dir.path, "", {}, 300);
    if (run.status != 0) {
        *error = "qemu-ppc run failed with status " + std::to_string(run.status) + "\n" + run.err;
        return false;
    }
    // Earlier failures leave *results as the caller passed it.
    results->clear();
    std::istringstream out(run.out);
    std::string line;
    while (std::getline(out, line)) results->push_back(strtoull(line.c_str(), nullptr, 16));
    // On a count mismatch *results still holds the parsed lines, so callers must go by the return
    // value.
    if (results->size() != rows.size()) {
        *error = "expected " + std::to_string(rows.size()) + " results, got " + std::to_string(results->size());
        return false;
    }
    return true;
}

}  // namespace ppc_oracle
