// Reading a fixture's run.cfg, the ".extern" check of a unit's assembly, and the test library.
#include "tests/codegen/run/run_config.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/codegen/run/run_build.h"
#include "tests/support/test_support.h"

namespace vxrun {

namespace {

// Blank-separated words up to the first '#'. A blank or comment-only line gives an empty list, so
// callers must test for that before reading w[0].
std::vector<std::string> words_of(const std::string &line) {
    std::vector<std::string> words;
    std::istringstream in(line.substr(0, line.find('#')));
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// '.' and '$' count as name characters, so "foo" is not found inside ".foo" or "foo$1". The cast
// is needed because isalnum is undefined for negative char values.
bool is_ident(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$'; }

// NAME as a whole word of LINE.
bool names(const std::string &line, const std::string &name) {
    // A hit inside a longer name doesn't end the search: for "f" in "xf f" the hit at 1 fails on
    // its left side and the one at 3 succeeds.
    for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
        bool left = at == 0 || !is_ident(line[at - 1]);
        size_t end = at + name.size();
        bool right = end == line.size() || !is_ident(line[end]);
        if (left && right) return true;
    }
    return false;
}

}  // namespace

std::string rt_dir() { return std::string(VX_SOURCE_DIR) + "/tests/codegen/rt"; }

// A missing run.cfg gives the default RunConfig and no error. An unreadable line doesn't stop the
// reading either; it only sets cfg.error, which the caller has to look at.
RunConfig read_run_config(const std::string &dir) {
    RunConfig cfg;
    std::string path = dir + "/run.cfg";
    if (!vxtest::file_exists(path)) return cfg;
    std::istringstream in(vxtest::read_file(path));
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        number++;
        std::vector<std::string> w = words_of(line);
        if (w.empty()) continue;
        bool ok = true;
        if (w[0] == "group" && w.size() == 2) {
            cfg.group = w[1];
        } else if (w[0] == "variant" && w.size() >= 2) {
            RunVariant v;
            v.name = w[1];
            // Words after the name may come in any order. One that is none of the known forms is
            // kept as an option, in file order, and is not reported as an error.
            for (size_t i = 2; i < w.size(); i++) {
                if (w[i] == "gas_only") v.gas_only = true;
                else if (w[i] == "zoned") v.zoned = true;
                else if (w[i].rfind("arg=", 0) == 0) v.arg = w[i].substr(4);
                else v.options.push_back(w[i]);
            }
            cfg.variants.push_back(v);
        } else if (w[0] == "library" && w.size() == 2 && (w[1] == "hard" || w[1] == "soft")) {
            cfg.library = w[1];
        } else if (w[0] == "trap" && w.size() >= 4) {
            TrapRun t;
            t.arg = w[1];
            char *end = nullptr;
            t.status = int(std::strtol(w[2].c_str(), &end, 10));
            // The whole word has to be a number: "12x" leaves end at the 'x' and marks the line
            // unreadable, though the entry is still stored.
            ok = *end == '\0';
            // Joined again with single blanks, so runs of blanks in the file collapse.
            for (size_t i = 3; i < w.size(); i++) t.text += (i > 3 ? " " : "") + w[i];
            cfg.traps.push_back(t);
        } else if (w[0] == "pending" && w.size() >= 2) {
            // Cut from the raw line, past the 7 letters and one separator, so inner spacing is
            // kept. The two-word condition keeps the start within the line.
            cfg.pending = line.substr(line.find("pending") + 8);
        } else if (w[0] == "calls" && w.size() == 3) {
            char *end = nullptr;
            cfg.calls.push_back({w[1], int(std::strtol(w[2].c_str(), &end, 10))});
            ok = *end == '\0';
        } else if (w[0] == "extern" && w.size() == 2) {
            cfg.externs.push_back(w[1]);
        } else {
            // Known keywords with a wrong number of words end here too, as does a library other
            // than hard or soft.
            ok = false;
        }
        // Only the first bad line is kept.
        if (!ok && cfg.error.empty()) cfg.error = path + ":" + std::to_string(number) + ": cannot read '" + line + "'";
    }
    return cfg;
}

// Gives each ins, cell or call line that has a line number but no zone a zone of its line plus
// one: "ins i = OP_IADD i k1 line=2" gains " zone=3" right after the 2. Other lines keep their
// text.
std::string zone_by_line(const std::string &text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> w = words_of(line);
        size_t code_end = line.find('#');
        // Searching only ahead of the '#' keeps a comment's "line=" or "zone=" from counting. As
        // code is a prefix of line, positions found in it also hold for the insert.
        std::string code = line.substr(0, code_end);
        if (!w.empty() && (w[0] == "ins" || w[0] == "cell" || w[0] == "call") &&
            code.find(" zone=") == std::string::npos) {
            size_t at = code.find(" line=");
            if (at != std::string::npos) {
                size_t end = at + 6;
                while (end < code.size() && isdigit(static_cast<unsigned char>(code[end]))) end++;
                // The 6 is the length of " line=". No digits, or line=0, gives no zone.
                long n = end > at + 6 ? strtol(code.substr(at + 6, end - at - 6).c_str(), nullptr, 10) : 0;
                if (n > 0) line.insert(end, " zone=" + std::to_string(n + 1));
            }
        }
        out += line + "\n";
    }
    return out;
}

// True when some block can branch to itself or to a block laid out earlier in its unit. Exits are
// collected while reading and compared at the end of each unit; a missing file counts as having no
// loop.
bool has_backward_branch(const std::string &path) {
    if (!vxtest::file_exists(path)) return false;
    std::istringstream in(vxtest::read_file(path));
    std::map<std::string, size_t> placed;  // the current unit's blocks by name, in layout order
    std::vector<std::pair<size_t, std::vector<std::string>>> exits;
    auto unit_loops = [&]() {
        for (const auto &e : exits)
            for (const std::string &t : e.second) {
                auto at = placed.find(t);
                // Equality covers a one-block loop: with B1 at 0 and BODY at 1, logif=BODY..TAIL
                // on BODY gives 1 <= 1. A target that names no block of the unit is ignored.
                if (at != placed.end() && at->second <= e.first) return true;
            }
        return false;
    };
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> w = words_of(line);
        if (w.empty()) continue;
        if (w[0] == "unit") {
            // Judges the unit just finished, then forgets it, because units reuse block names such
            // as B1.
            if (unit_loops()) return true;
            placed.clear();
            exits.clear();
        } else if (w[0] == "block" && w.size() >= 2) {
            // Read before the name is added, so positions start at 0.
            size_t at = placed.size();
            placed[w[1]] = at;
            std::vector<std::string> targets;
            for (size_t i = 2; i < w.size(); i++) {
                size_t eq = w[i].find('=');
                if (eq == std::string::npos) continue;
                std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
                if (key == "goto") {
                    targets.push_back(value);
                } else if (key == "logif") {
                    // "BODY..TAIL" yields both names; without the dots the whole value is one
                    // target.
                    size_t dots = value.find("..");
                    targets.push_back(value.substr(0, dots));
                    if (dots != std::string::npos) targets.push_back(value.substr(dots + 2));
                } else if (key == "targets") {
                    std::istringstream list(value);
                    for (std::string t; std::getline(list, t, ',');) targets.push_back(t);
                }
            }
            exits.push_back({at, targets});
        }
    }
    // No further unit line follows the last unit, so it is judged here.
    return unit_loops();
}

// Returns "" when the text has exactly one .extern line for the name and a use after it, otherwise
// the complaint. Lines are numbered from 1, so 0 means not found.
std::string check_extern_once(const std::string &text, const std::string &name) {
    std::istringstream in(text);
    int number = 0, declared = 0, first_use = 0, first_decl = 0;
    for (std::string line; std::getline(in, line);) {
        number++;
        if (!names(line, name)) continue;
        std::vector<std::string> w = words_of(line);
        if (w.size() == 2 && w[0] == ".extern" && w[1] == name) {
            // The post-increment lets only the first declaration set the line, while repeats still
            // count.
            if (!declared++) first_decl = number;
        } else if (!first_use) {
            first_use = number;
        }
    }
    if (declared != 1) return name + ": " + std::to_string(declared) + " .extern lines, want 1";
    if (!first_use) return name + ": declared but never used";
    if (first_use < first_decl)
        return name + ": used on line " + std::to_string(first_use) + " before its .extern on line " +
               std::to_string(first_decl);
    return "";
}

// Counts only lines that are exactly "bl" and the name, comments aside; a plain b or a suffixed
// name is not counted.
int count_calls(const std::string &text, const std::string &name) {
    std::istringstream in(text);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> w = words_of(line);
        if (w.size() == 2 && w[0] == "bl" && w[1] == name) count++;
    }
    return count;
}

// Only "soft" adds the macro; any other kind builds the default. The flags enter the cache key, so
// the two kinds never share an object. An element is "" when its compile failed, which
// link_program turns into a failed link.
std::vector<std::string> rt_library_objects(const std::string &kind) {
    std::vector<std::string> flags = {"-O1", "-fno-builtin"};
    if (kind == "soft") flags.push_back("-DVX_RT_SOFT=1");
    std::vector<std::string> asm_flags;
    if (kind == "soft") asm_flags.push_back("-DVX_RT_SOFT=1");
    return {cached_object(rt_dir() + "/rt_routines.c", flags), cached_object(rt_dir() + "/rt_stubs.S", asm_flags),
            cached_object(rt_dir() + "/fp_call.c", kind == "soft" ? std::vector<std::string>{"-O1", "-DVX_RT_SOFT=1"}
                                                                  : std::vector<std::string>{"-O1"})};
}

}  // namespace vxrun
