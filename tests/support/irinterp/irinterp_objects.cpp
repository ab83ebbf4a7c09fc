// The objects of a test table row, written as text, and the addresses the interpreter gives them.
#include <cstdlib>
#include <sstream>

#include "tests/support/irinterp/irinterp.h"

namespace irinterp {

std::vector<std::string> Words(const char *text) {
    std::vector<std::string> out;
    std::istringstream in(text ? text : "");
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::vector<Object> Objects_From_Text(const char *text) {
    std::vector<Object> out;
    for (const std::string &w : Words(text)) {
        Object o;
        size_t colon = w.find(':'), eq = w.find('=');
        o.name = w.substr(0, colon);
        // atoi stops at the first character that is no digit, so "g:4=258" gives size 4 here and
        // the value is read after '='.
        o.size = uint32_t(atoi(w.c_str() + colon + 1));
        if (eq != std::string::npos) {
            int64_t v = atoll(w.c_str() + eq + 1);
            uint32_t n = o.size < 4 ? o.size : 4;
            // High byte first: "g:4=258" gives 0, 0, 1, 2. A larger object gets four value bytes,
            // so init can be shorter than size.
            for (uint32_t i = 0; i < n; i++) o.init.push_back(uint8_t(uint64_t(v) >> (8 * (n - 1 - i))));
        } else {
            // Without a value the bytes follow a fixed pattern, 11, 48, 85 and on modulo 256,
            // which repeats after 256 bytes.
            for (uint32_t i = 0; i < o.size; i++) o.init.push_back(uint8_t(i * 37 + 11));
        }
        out.push_back(o);
    }
    return out;
}

// Objects are laid out in order from Memory_Base, each on 8 bytes.
uint32_t Object_Address(const char *text, const std::string &name) {
    uint32_t at = Memory_Base;
    for (const Object &o : Objects_From_Text(text)) {
        if (o.name == name) return at;
        // Rounds the size up to a multiple of 8: 5 becomes 8, 8 stays 8, 9 becomes 16.
        at += (o.size + 7) & ~7u;
    }
    return 0;
}

std::vector<std::pair<std::string, int64_t>> Input_Values(const char *input, const char *objects) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const std::string &w : Words(input)) {
        size_t eq = w.find('=');
        std::string name = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
        int64_t v = 0;
        if (!value.empty() && value[0] == '&') {
            size_t plus = value.find('+');
            // For "&g+4" this looks up g, the text between '&' and '+'; the 4 is added below. An
            // unknown object counts as address 0.
            v = Object_Address(objects, value.substr(1, plus == std::string::npos ? std::string::npos : plus - 1));
            if (plus != std::string::npos) v += atoll(value.c_str() + plus + 1);
        } else {
            v = atoll(value.c_str());
        }
        out.push_back({name, v});
    }
    return out;
}

}  // namespace irinterp
