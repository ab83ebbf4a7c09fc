// libFuzzer target: arbitrary bytes as a symbol name through the demangler. The result must be
// the name itself or a decoded text, and a decoded text must come out the same from a buffer of
// exactly the size the first attempt asked for.
#include "assembler/macros/demangle.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string name(reinterpret_cast<const char *>(data), size);
    name = name.c_str();  // a symbol name ends at its first zero byte
    const char *shown = demangle_name(name.c_str());
    if (shown == name.c_str()) return 0;
    std::string text = shown;
    bool error = false, overflow = false;
    std::size_t needed = 0;
    char probe[1];
    dm_decode(name.c_str(), probe, 1, &error, &overflow, &needed);
    if (error || needed != text.size() + 1) std::abort();
    std::vector<char> exact(needed);
    if (!dm_decode(name.c_str(), exact.data(), exact.size(), &error, &overflow, &needed)) std::abort();
    if (text != exact.data()) std::abort();
    return 0;
}
