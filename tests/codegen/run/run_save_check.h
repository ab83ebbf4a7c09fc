// The save and restore check over powerpc-linux-gnu-objdump -d: in every function, each
// callee-saved register written (r14-r31, f14-f31, cr2-cr4) is stored before it is first written
// and loaded again before each return, ahead of the instruction that moves the stack pointer up;
// a function that calls saves and restores the link register; r2 and r13 are never written. A
// CLOSED routine may leave to its callers the registers they keep for it.
#pragma once
#include <set>
#include <string>
#include <vector>

namespace vxrun {

// Problems found in the disassembly TEXT (objdump -d with register names) for the functions
// named in FUNCTIONS; other symbols (labels) continue the function before them. One line each.
// A routine named in CLOSED (a static routine compiled with interprocedural allocation) may leave
// a callee-saved register unsaved when every routine of the file that calls it keeps that
// register for it: saves it before its first call, or is CLOSED too and passes it on.
std::vector<std::string> check_save_restore(const std::string &text, const std::set<std::string> &functions,
                                            const std::set<std::string> &closed = {});

// Disassembles OBJECT and checks it.
std::vector<std::string> check_object_save_restore(const std::string &object, const std::set<std::string> &functions,
                                                   const std::set<std::string> &closed = {});

}  // namespace vxrun
