// The text of one unit of a fixture file with several, for the interpretation tables: the other
// units' sections and their routines' symbols are left out, so that no other unit is compiled
// and a unit the code generator refuses ends the run only after the row's own unit went through
// the optimizer. A fixture is named "run/NAME" (the optimizer's run table), "cases/NAME.ir" (the
// dump fixtures of tests/optimizer/cases/ir) or a file of the caller's own fixtures folder.
#pragma once
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/irinterp/irinterp.h"
#include "tests/support/test_support.h"

namespace unit_fixture {

inline std::string whole_text(const std::string &name, const std::string &own_folder) {
    if (name.rfind("run/", 0) == 0) {
        std::string f = name.substr(4);
        return vxtest::read_file(std::string(VX_SOURCE_DIR) + "/tests/optimizer/run/fixtures/" + f + "/" + f + ".ir");
    }
    if (name.rfind("cases/", 0) == 0)
        return vxtest::read_file(std::string(VX_SOURCE_DIR) + "/tests/optimizer/cases/ir/" + name.substr(6));
    return vxtest::read_file(std::string(VX_SOURCE_DIR) + "/" + own_folder + "/" + name);
}

inline std::string unit_text(const std::string &whole, const std::string &unit) {
    std::istringstream in(whole);
    std::vector<std::string> head;
    std::vector<std::vector<std::string>> units;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("unit ", 0) == 0) units.emplace_back();
        (units.empty() ? head : units.back()).push_back(line);
    }
    std::string text;
    std::set<std::string> others;
    for (const auto &u : units) {
        std::vector<std::string> w = irinterp::Words(u[0].c_str());
        if (w.size() > 1 && w[1] != unit) others.insert(w[1]);
    }
    for (const std::string &line : head) {
        std::vector<std::string> w = irinterp::Words(line.c_str());
        if (w.size() > 1 && w[0] == "sym" && others.count(w[1])) continue;
        text += line + "\n";
    }
    for (const auto &u : units) {
        std::vector<std::string> w = irinterp::Words(u[0].c_str());
        if (w.size() > 1 && others.count(w[1])) continue;
        for (const std::string &line : u) text += line + "\n";
    }
    return text;
}

}  // namespace unit_fixture
