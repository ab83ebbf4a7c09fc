// Comparing two relocatable PowerPC objects of one assembly source through
// powerpc-linux-gnu-readelf: the allocated sections (name, type, size, bytes) and the relocations
// that apply to them (section, offset, type, symbol, addend), and listing an object's functions.
#pragma once
#include <set>
#include <string>

namespace vxrun {

// "" when the two objects agree; otherwise every difference, one per line.
std::string compare_objects(const std::string &a, const std::string &b);

// The global functions (nm type T) and the file's own local text symbols whose names are
// identifiers (STATIC units; the code generator's labels hold dots).
struct FunctionNames {
    std::set<std::string> global;
    std::set<std::string> local;
};
FunctionNames function_names(const std::string &object);

// The symbols OBJECT branches to with a 24-bit relative relocation (bl, b) that it does not
// define itself: the outside routines it calls.
std::set<std::string> outside_callees(const std::string &object);

}  // namespace vxrun
