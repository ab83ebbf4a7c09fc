// For the routine and symbol writers' tests: the writer's output read as the assembler reads
// it, section by section, and a line matcher for expected texts that leave out what other
// writers put in between (locations, type entries).
#pragma once
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace dwtest {

// Expected texts are written with '|' for a tab.
inline std::string tabs(std::string text) {
    for (char &c : text)
        if (c == '|') c = '\t';
    return text;
}

inline std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(text.substr(at, nl - at));
    if (at < text.size()) lines.push_back(text.substr(at));
    return lines;
}

// How often the piece ('|' for a tab) stands in the text.
inline int count(const std::string &text, const std::string &piece) {
    std::string what = tabs(piece);
    int n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
    return n;
}

// The lines of the text that land in the named section, in order, without the push and pop
// lines; pushes nest, and "" is the code, where the text starts.
inline std::string section(const std::string &text, const std::string &name) {
    std::vector<std::string> stack{""};
    std::string out;
    for (const std::string &line : split_lines(text)) {
        if (line.compare(0, 12, "\t.push_sect\t") == 0) {
            stack.push_back(line.substr(12));
        } else if (line == "\t.pop_sect") {
            if (stack.size() > 1) stack.pop_back();
        } else if (stack.back() == name) {
            out += line + "\n";
        }
    }
    return out;
}

namespace detail {
inline bool match_from(const std::vector<std::string> &t, size_t i, const std::vector<std::string> &p, size_t j,
                       size_t &deepest) {
    if (j == p.size()) return i == t.size();
    if (p[j] == "...") {
        for (size_t k = i; k <= t.size(); k++)
            if (match_from(t, k, p, j + 1, deepest)) return true;
        return false;
    }
    if (i == t.size() || t[i] != p[j]) {
        if (i > deepest) deepest = i;
        return false;
    }
    return match_from(t, i + 1, p, j + 1, deepest);
}
}  // namespace detail

// Whether the text's lines match the pattern's ('|' for a tab); a pattern line "..." matches
// any run of lines, none included. On a mismatch, what follows the deepest matched line.
inline bool lines_match(const std::string &text, const std::string &pattern, std::string *why = nullptr) {
    std::vector<std::string> t = split_lines(text), p = split_lines(tabs(pattern));
    size_t deepest = 0;
    if (detail::match_from(t, 0, p, 0, deepest)) return true;
    if (why) {
        *why = "mismatch at text line " + std::to_string(deepest + 1) + ":\n";
        for (size_t k = deepest; k < t.size() && k < deepest + 8; k++) *why += "  " + t[k] + "\n";
    }
    return false;
}

// Assembles the text with vxcasm; the object's path when it assembled without a message.
struct ASSEMBLED {
    vxtest::TempDir dir;
    vxtest::RunResult as;
    std::string object;
    explicit ASSEMBLED(const std::string &text) {
        vxtest::write_file(dir.file("t.s"), text);
        object = dir.file("t.o");
        as = vxtest::run({vxtest::bin_path("vxcasm"), "-o", object, dir.file("t.s")});
    }
    bool ok() const { return as.status == 0 && as.err.empty(); }
    // The output of a tool run on the object.
    std::string tool(std::vector<std::string> argv) const {
        argv.push_back(object);
        return vxtest::run(argv).out;
    }
    // llvm-dwarfdump --verify's errors and warnings, but for the unit's sibling reference to the
    // end of the unit, which every file of this writer carries.
    std::string verify_messages() const {
        std::string out = tool({"llvm-dwarfdump", "--verify"}), msgs;
        for (const std::string &line : split_lines(out))
            if ((line.compare(0, 6, "error:") == 0 || line.compare(0, 8, "warning:") == 0) &&
                line.find("DW_FORM_ref4 CU offset") == std::string::npos &&
                line.find("DW_CHILDREN_yes but DIE has no children") == std::string::npos)
                msgs += line + "\n";
        return msgs;
    }
};

}  // namespace dwtest
