// readelf gives each section's row and each relocation's row as text; both objects are reduced
// to the rows that do not depend on symbol-table order (no Info column, no symbol value) and the
// reductions compared row by row, so a difference is reported as the two rows that differ.
#include "tests/codegen/run/run_objects.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "tests/support/test_support.h"

namespace vxrun {

namespace {

std::vector<std::string> words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

struct Section {
    std::string type, flags;
    unsigned long size = 0;
};

struct Reloc {
    std::string section, type, symbol, sym_value;
    unsigned long offset = 0;
    long addend = 0;
    std::string row() const {
        char text[200];
        snprintf(text, sizeof text, "%s %08lx %s %s%+ld", section.c_str(), offset, type.c_str(), symbol.c_str(), addend);
        return text;
    }
};

struct ObjectRows {
    std::map<std::string, Section> sections;                  // allocated sections by name
    std::map<std::string, std::vector<uint8_t>> bytes;        // their contents (PROGBITS)
    std::map<std::string, std::pair<std::string, unsigned long>> symbols;   // defined: section, value
    std::vector<Reloc> relocations;                           // against allocated sections
};

std::string readelf(const std::vector<std::string> &args) {
    std::string tool = vxtest::require_tool("powerpc-linux-gnu-readelf");
    if (tool.empty()) return "";
    std::vector<std::string> argv = {tool};
    argv.insert(argv.end(), args.begin(), args.end());
    vxtest::RunResult r = vxtest::run(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// The section contents of readelf -x: "Hex dump of section 'NAME':" then "  0xADDR w1 w2 w3 w4 text".
void read_dumps(const std::string &text, ObjectRows &rows) {
    std::istringstream in(text);
    std::vector<uint8_t> *current = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Hex dump of section '", 0) == 0) {
            current = &rows.bytes[line.substr(21, line.find('\'', 21) - 21)];
            continue;
        }
        std::vector<std::string> w = words(line);
        if (!current || w.empty() || w[0].rfind("0x", 0) != 0) continue;
        for (size_t i = 1; i < w.size() && i <= 4; i++) {
            if (w[i].size() % 2 || w[i].find_first_not_of("0123456789abcdef") != std::string::npos) break;
            for (size_t k = 0; k < w[i].size(); k += 2)
                current->push_back(static_cast<uint8_t>(strtoul(w[i].substr(k, 2).c_str(), nullptr, 16)));
        }
    }
}

ObjectRows rows_of(const std::string &object) {
    ObjectRows rows;
    std::istringstream in(readelf({"-S", "-s", "-r", "-W", object}));
    std::map<std::string, std::string> section_by_index;
    std::string reloc_section;
    bool in_symbols = false;
    std::vector<std::string> dump_args;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> w = words(line);
        if (line.rfind("Relocation section '", 0) == 0) {
            std::string name = line.substr(20, line.find('\'', 20) - 20);
            reloc_section = name.rfind(".rela", 0) == 0 ? name.substr(5) : name.substr(4);
            in_symbols = false;
            continue;
        }
        if (line.rfind("Symbol table '", 0) == 0) {
            in_symbols = true;
            continue;
        }
        size_t close = line.find(']');
        if (line.find("  [") == 0 && close != std::string::npos) {
            // [Nr] Name Type Addr Off Size ES [Flg] Lk Inf Al
            std::string index = std::to_string(atoi(line.c_str() + line.find('[') + 1));
            std::vector<std::string> f = words(line.substr(close + 1));
            if (f.size() < 8) continue;
            section_by_index[index] = f[0];
            Section s{f[1], f.size() >= 9 ? f[6] : "", strtoul(f[4].c_str(), nullptr, 16)};
            if (s.flags.find('A') == std::string::npos) continue;
            rows.sections[f[0]] = s;
            if (s.type == "PROGBITS" && s.size) dump_args.insert(dump_args.end(), {"-x", f[0]});
            continue;
        }
        // Num: Value Size Type Bind Vis Ndx Name
        if (in_symbols && w.size() == 8 && w[0].back() == ':' && section_by_index.count(w[6]))
            rows.symbols[w[7]] = {section_by_index[w[6]], strtoul(w[1].c_str(), nullptr, 16)};
        // Offset Info Type [Sym.Value Symbol's Name] + Addend, for allocated sections only.
        if (!reloc_section.empty() && w.size() >= 4 && w[0].size() == 8 && w[2].rfind("R_PPC", 0) == 0 &&
            rows.sections.count(reloc_section)) {
            Reloc r;
            r.section = reloc_section;
            r.offset = strtoul(w[0].c_str(), nullptr, 16);
            r.type = w[2];
            if (w.size() >= 7) {
                r.sym_value = w[3];
                r.symbol = w[4];
                r.addend = static_cast<long>(strtoul(w[6].c_str(), nullptr, 16)) * (w[5] == "-" ? -1 : 1);
            } else {
                r.addend = static_cast<long>(strtoul(w[3].c_str(), nullptr, 16));
            }
            rows.relocations.push_back(r);
        }
    }
    if (!dump_args.empty()) {
        dump_args.push_back(object);
        read_dumps(readelf(dump_args), rows);
    }
    return rows;
}

// GNU as keeps a relocation for a branch to a global symbol of the branch's own section, where
// vxcasm resolves it as it resolves a local label. Both link to the same code: such a
// relocation is applied to the bytes and dropped before the objects are compared.
void resolve_branches_within_sections(ObjectRows &rows) {
    std::vector<Reloc> kept;
    for (const Reloc &r : rows.relocations) {
        auto sym = rows.symbols.find(r.symbol);
        bool rel24 = r.type == "R_PPC_REL24", rel14 = r.type == "R_PPC_REL14";
        std::vector<uint8_t> &b = rows.bytes[r.section];
        if (!(rel24 || rel14) || sym == rows.symbols.end() || sym->second.first != r.section || r.offset + 4 > b.size()) {
            kept.push_back(r);
            continue;
        }
        uint32_t disp = static_cast<uint32_t>(sym->second.second + r.addend - r.offset);
        uint32_t mask = rel24 ? 0x03FFFFFCu : 0x0000FFFCu;
        uint32_t insn = (uint32_t(b[r.offset]) << 24) | (uint32_t(b[r.offset + 1]) << 16) |
                        (uint32_t(b[r.offset + 2]) << 8) | b[r.offset + 3];
        insn = (insn & ~mask) | (disp & mask);
        for (int k = 0; k < 4; k++) b[r.offset + k] = static_cast<uint8_t>(insn >> (24 - 8 * k));
    }
    rows.relocations = kept;
}

// The bits of the field a relocation fills: with RELA the linker writes them from the addend,
// so what an assembler leaves there does not reach the program (vxcasm stores the value, GNU as
// 0). Masked in both objects for every relocation they share.
void mask_field(std::vector<uint8_t> &b, const Reloc &r) {
    uint32_t mask = 0;
    unsigned long at = r.offset;
    if (r.type == "R_PPC_ADDR32" || r.type == "R_PPC_REL32" || r.type == "R_PPC_UADDR32") {
        mask = 0xFFFFFFFFu;
    } else if (r.type.rfind("R_PPC_ADDR16", 0) == 0 || r.type.rfind("R_PPC_REL16", 0) == 0 ||
               r.type == "R_PPC_SDAREL16") {
        mask = 0xFFFFu;
        at -= 2;  // the half is the word's low half, big-endian
    } else if (r.type == "R_PPC_REL24" || r.type == "R_PPC_ADDR24" || r.type == "R_PPC_PLTREL24") {
        mask = 0x03FFFFFCu;
    } else if (r.type.rfind("R_PPC_REL14", 0) == 0 || r.type.rfind("R_PPC_ADDR14", 0) == 0) {
        mask = 0x0000FFFCu;
    }
    if (!mask || at + 4 > b.size()) return;
    for (int k = 0; k < 4; k++) b[at + k] &= static_cast<uint8_t>(~(mask >> (24 - 8 * k)));
}

bool valid_identifier(const std::string &name) {
    if (name.empty() || isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

}  // namespace

std::string compare_objects(const std::string &a, const std::string &b) {
    ObjectRows ra = rows_of(a), rb = rows_of(b);
    resolve_branches_within_sections(ra);
    resolve_branches_within_sections(rb);
    std::ostringstream diff;
    // GNU as always makes .text, .data and .bss; an empty section stands for no section.
    for (const auto &[name, s] : ra.sections) {
        auto it = rb.sections.find(name);
        if (it == rb.sections.end()) {
            if (s.size) diff << "section " << name << " only in " << a << "\n";
        } else if (it->second.type != s.type || it->second.size != s.size) {
            diff << "section " << name << ": " << s.type << " size 0x" << std::hex << s.size << " against "
                 << it->second.type << " size 0x" << it->second.size << std::dec << "\n";
        }
    }
    for (const auto &[name, s] : rb.sections)
        if (!ra.sections.count(name) && s.size) diff << "section " << name << " only in " << b << "\n";
    size_t n = std::max(ra.relocations.size(), rb.relocations.size());
    for (size_t i = 0; i < n; i++) {
        std::string x = i < ra.relocations.size() ? ra.relocations[i].row() : "(none)";
        std::string y = i < rb.relocations.size() ? rb.relocations[i].row() : "(none)";
        if (x != y) {
            diff << "relocation " << x << " against " << y << "\n";
        } else {
            mask_field(ra.bytes[ra.relocations[i].section], ra.relocations[i]);
            mask_field(rb.bytes[rb.relocations[i].section], rb.relocations[i]);
        }
    }
    for (const auto &[name, x] : ra.bytes) {
        const std::vector<uint8_t> &y = rb.bytes[name];
        if (x == y || !rb.sections.count(name) || ra.sections[name].size != rb.sections[name].size) continue;
        size_t at = 0;
        while (at < x.size() && at < y.size() && x[at] == y[at]) at++;
        diff << "section " << name << ": bytes differ from offset 0x" << std::hex << at << std::dec << "\n";
    }
    return diff.str();
}

namespace {

struct SymbolRow {
    std::string bind, name;
    bool in_code = false, undefined = false;
};

// The named symbols of an object from readelf's section and symbol tables (readelf starts in a
// tenth of the time of nm, which loads the LTO plugin first): a symbol is in code when its
// section has the X flag, as nm's T and t say.
std::vector<SymbolRow> symbol_rows(const std::string &object) {
    std::vector<SymbolRow> rows;
    std::istringstream in(readelf({"-S", "-s", "-W", object}));
    std::set<std::string> code_sections;
    bool in_symbols = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Symbol table '", 0) == 0) {
            in_symbols = true;
            continue;
        }
        size_t close = line.find(']');
        if (!in_symbols && line.find("  [") == 0 && close != std::string::npos) {
            // [Nr] Name Type Addr Off Size ES Flg Lk Inf Al: ten words with the flags seventh;
            // a section without flags has nine.
            std::vector<std::string> f = words(line.substr(close + 1));
            if (f.size() >= 10 && f[6].find('X') != std::string::npos)
                code_sections.insert(std::to_string(atoi(line.c_str() + line.find('[') + 1)));
            continue;
        }
        // Num: Value Size Type Bind Vis Ndx Name
        std::vector<std::string> w = words(line);
        if (!in_symbols || w.size() != 8 || w[0].back() != ':') continue;
        SymbolRow r;
        r.bind = w[4];
        r.name = w[7];
        r.undefined = w[6] == "UND";
        r.in_code = code_sections.count(w[6]) > 0;
        rows.push_back(r);
    }
    return rows;
}

}  // namespace

FunctionNames function_names(const std::string &object) {
    FunctionNames names;
    for (const SymbolRow &r : symbol_rows(object)) {
        if (!r.in_code) continue;
        if (r.bind == "GLOBAL") names.global.insert(r.name);
        // The code generator's own labels ("L..3", "CL.t.2", "CLRET.f") are no routines.
        if (r.bind == "LOCAL" && valid_identifier(r.name)) names.local.insert(r.name);
    }
    return names;
}

std::set<std::string> outside_callees(const std::string &object) {
    std::set<std::string> callees;
    std::set<std::string> undefined;
    for (const SymbolRow &r : symbol_rows(object))
        if (r.undefined) undefined.insert(r.name);
    std::istringstream in(readelf({"-r", "-W", object}));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> w = words(line);
        if (w.size() >= 5 && (w[2] == "R_PPC_REL24" || w[2] == "R_PPC_PLTREL24") && undefined.count(w[4]))
            callees.insert(w[4]);
    }
    return callees;
}

}  // namespace vxrun
