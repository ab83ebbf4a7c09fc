// The expected and actual instruction lines of a table row, one per line and indented, for
// failure messages.
#pragma once
#include <string>
#include <vector>

inline std::string joined(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &l : v) s += "  " + l + "\n";
    return s;
}
