// readelf gives each section's row and each relocation's row as text; both objects are reduced
// to the rows that do not depend on symbol-table order (no Info column, no symbol value) and the
// reductions compared row by row, so a difference is reported as the two rows that differ.
#include "tests/codegen/run/run_objects.h"

#include <gtest/gtest.h>

#include <map>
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
    std::string type, size, flags;
};

struct ObjectRows {
    std::map<std::string, Section> sections;   // allocated sections by name
    std::vector<std::string> relocations;     // "section offset type symbol+addend"
    std::string dump;                          // readelf -x of the allocated PROGBITS sections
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

ObjectRows rows_of(const std::string &object) {
    ObjectRows rows;
    std::istringstream in(readelf({"-S", "-r", "-W", object}));
    std::string reloc_section;
    std::vector<std::string> dump_args = {"-x"};
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> w = words(line);
        if (line.rfind("Relocation section '", 0) == 0) {
            std::string name = line.substr(20, line.find('\'', 20) - 20);
            reloc_section = name.rfind(".rela", 0) == 0 ? name.substr(5) : name.substr(4);
            continue;
        }
        size_t close = line.find(']');
        if (line.find("  [") == 0 && close != std::string::npos) {
            // [Nr] Name Type Addr Off Size ES [Flg] Lk Inf Al
            std::vector<std::string> f = words(line.substr(close + 1));
            if (f.size() < 8) continue;
            Section s{f[1], f[4], f.size() >= 9 ? f[6] : ""};
            if (s.flags.find('A') == std::string::npos) continue;
            rows.sections[f[0]] = s;
            if (s.type == "PROGBITS") dump_args.insert(dump_args.end(), {f[0], "-x"});
            continue;
        }
        // Offset Info Type [Sym.Value Symbol's Name] + Addend, for allocated sections only.
        if (!reloc_section.empty() && w.size() >= 4 && w[0].size() == 8 && w[2].rfind("R_PPC", 0) == 0 &&
            rows.sections.count(reloc_section)) {
            std::string row = reloc_section + " " + w[0] + " " + w[2];
            for (size_t i = w.size() >= 5 ? 4 : 3; i < w.size(); i++) row += " " + w[i];
            rows.relocations.push_back(row);
        }
    }
    if (dump_args.size() > 1) {
        dump_args.back() = object;
        rows.dump = readelf(dump_args);
    }
    return rows;
}

}  // namespace

std::string compare_objects(const std::string &a, const std::string &b) {
    ObjectRows ra = rows_of(a), rb = rows_of(b);
    std::ostringstream diff;
    for (const auto &[name, s] : ra.sections) {
        auto it = rb.sections.find(name);
        if (it == rb.sections.end())
            diff << "section " << name << " only in " << a << "\n";
        else if (it->second.type != s.type || it->second.size != s.size)
            diff << "section " << name << ": " << s.type << " size 0x" << s.size << " against " << it->second.type
                 << " size 0x" << it->second.size << "\n";
    }
    for (const auto &[name, s] : rb.sections)
        if (!ra.sections.count(name)) diff << "section " << name << " only in " << b << "\n";
    size_t n = std::max(ra.relocations.size(), rb.relocations.size());
    for (size_t i = 0; i < n; i++) {
        std::string x = i < ra.relocations.size() ? ra.relocations[i] : "(none)";
        std::string y = i < rb.relocations.size() ? rb.relocations[i] : "(none)";
        if (x != y) diff << "relocation " << x << " against " << y << "\n";
    }
    if (diff.str().empty() && ra.dump != rb.dump) diff << "section bytes differ:\n" << ra.dump << "against\n" << rb.dump;
    return diff.str();
}

FunctionNames function_names(const std::string &object) {
    FunctionNames names;
    std::string nm = vxtest::require_tool("powerpc-linux-gnu-nm");
    if (nm.empty()) return names;
    vxtest::RunResult r = vxtest::run({nm, "--defined-only", object});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> w = words(line);
        if (w.size() != 3) continue;
        if (w[1] == "T") names.global.insert(w[2]);
        if (w[1] == "t" && w[2].rfind("L.", 0) != 0 && w[2].rfind(".L", 0) != 0) names.local.insert(w[2]);
    }
    return names;
}

}  // namespace vxrun
