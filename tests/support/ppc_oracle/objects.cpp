// Objects made by the GNU tools for PowerPC, read back through objdump (see objects.h).
#include "tests/support/ppc_oracle/objects.h"

#include <cstdlib>
#include <sstream>

#include "tests/support/test_support.h"

namespace ppc_oracle {

namespace {

// Gives 0 to 15 for a hex digit in either case, so 'c' is 99 - 97 + 10 = 12. Any other character
// gives -1, which Read_Sections takes as the end of a line's bytes.
int Hex_Digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Runs one tool inside the temporary directory. On a nonzero status *error receives the status,
// then the tool's standard error followed by its standard output; on success *error is left
// untouched.
bool Make_Object(const std::vector<std::string> &argv, const vxtest::TempDir &dir, const std::string &what,
                 std::string *error) {
    auto r = vxtest::run(argv, dir.path, "", {}, 120);
    if (r.status != 0) {
        *error = what + " failed (status " + std::to_string(r.status) + "):\n" + r.err + r.out;
        return false;
    }
    return true;
}

}  // namespace

// Scans the dump line by line, with `current` naming the section that the following byte lines
// belong to. The caller's map is cleared only after objdump has succeeded, so a failure leaves its
// old contents in place.
bool Read_Sections(const std::string &object, SECTIONS *sections, std::string *error) {
    std::string objdump = vxtest::require_tool("powerpc-linux-gnu-objdump");
    if (objdump.empty()) {
        *error = "powerpc-linux-gnu-objdump missing";
        return false;
    }
    auto r = vxtest::run({objdump, "-s", object}, "", "", {}, 60);
    if (r.status != 0) {
        *error = "objdump -s failed:\n" + r.err;
        return false;
    }
    sections->clear();
    std::istringstream in(r.out);
    std::string line, current;
    const std::string head = "Contents of section ";
    while (std::getline(in, line)) {
        if (line.compare(0, head.size(), head) == 0) {
            current = line.substr(head.size());
            // "Contents of section .text:" becomes the key ".text", the form in which
            // Instruction_Words looks it up.
            if (!current.empty() && current.back() == ':') current.pop_back();
            (*sections)[current];
            continue;
        }
        // Byte lines start with a space. This drops blank lines, the file format line and whatever
        // comes before the first section heading.
        if (current.empty() || line.size() < 2 || line[0] != ' ') continue;
        // " OFFSET HEX HEX HEX HEX  ASCII": the hex area is 35 columns after the offset.
        size_t offset_end = line.find(' ', 1);
        if (offset_end == std::string::npos) continue;
        // Four groups of eight digits and three spaces make 35 columns. A wider cut would reach
        // the ASCII column, where letters such as "beef" would pass for bytes. A short last line
        // is padded with spaces, which the next loop removes.
        std::string hex = line.substr(offset_end + 1, 35);
        std::string digits;
        for (char ch : hex)
            if (ch != ' ') digits += ch;
        // Two digits make one byte, "7c" giving 7 * 16 + 12 = 124. An odd digit at the end is
        // ignored.
        for (size_t i = 0; i + 1 < digits.size(); i += 2) {
            int hi = Hex_Digit(digits[i]), lo = Hex_Digit(digits[i + 1]);
            if (hi < 0 || lo < 0) break;
            (*sections)[current].push_back(uint8_t(hi * 16 + lo));
        }
    }
    return true;
}

bool Assemble(const std::string &text, SECTIONS *sections, std::string *error) {
    std::string as = vxtest::require_tool("powerpc-linux-gnu-as");
    if (as.empty()) {
        *error = "powerpc-linux-gnu-as missing";
        return false;
    }
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("in.s"), text);
    if (!Make_Object({as, "-o", dir.file("in.o"), dir.file("in.s")}, dir, "powerpc-linux-gnu-as", error)) return false;
    return Read_Sections(dir.file("in.o"), sections, error);
}

bool Compile_C(const std::string &text, const std::vector<std::string> &options, SECTIONS *sections,
               std::string *error) {
    std::string gcc = vxtest::require_tool("powerpc-linux-gnu-gcc");
    if (gcc.empty()) {
        *error = "powerpc-linux-gnu-gcc missing";
        return false;
    }
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("in.c"), text);
    std::vector<std::string> argv = {gcc, "-c", "-o", dir.file("in.o")};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(dir.file("in.c"));
    if (!Make_Object(argv, dir, "powerpc-linux-gnu-gcc -c", error)) return false;
    return Read_Sections(dir.file("in.o"), sections, error);
}

bool Instruction_Words(const std::string &text, std::vector<uint32_t> *words, std::string *error) {
    SECTIONS sections;
    if (!Assemble(text, &sections, error)) return false;
    words->clear();
    // Indexing the map creates an empty entry when there is no .text, so text without instructions
    // gives no words and still returns true.
    const std::vector<uint8_t> &code = sections[".text"];
    // Bytes are joined most significant first, the PowerPC order: 38 60 00 01 becomes 0x38600001.
    // Writing the bound as i + 3 < size keeps it right for an empty section, where size - 3 would
    // wrap around, and leaves out an incomplete last word.
    for (size_t i = 0; i + 3 < code.size(); i += 4)
        words->push_back(uint32_t(code[i]) << 24 | uint32_t(code[i + 1]) << 16 | uint32_t(code[i + 2]) << 8 |
                         code[i + 3]);
    return true;
}

}  // namespace ppc_oracle
