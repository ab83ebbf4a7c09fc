// The loop rewriting inside the test: vxcgen reads a fixture's unit in this process and, as the
// unit is ready (before the flow-graph clean-up), the test runs the loop pass on it (or steps of
// its own) and prints the unit in a short form with the fixture's names; the run ends there.
//
//   B1 IF n > 0 ? PRE : DONE           block name, ending; "/1" after the name for level 1
//     s = COPY 0                       result = opcode without "OP_", operands
//   PRE DOHEAD BODY
//   BODY/1 IF ctr --bne0 0 ? BODY : TAIL
//
// TNs print by their fixture names, literals by value, TNs made since reading as t1, t2, ... in
// the order the print meets them. Endings: "GOTO T", "IF a COND b ? T : F", "DOHEAD T", "DOTAIL
// T", "RETURN a", "VARGOTO s".
#pragma once
#include <functional>
#include <string>
#include <vector>

struct LoopPassRun {
    bool reached = false;  // the unit was ready and printed
    int status = -1;       // the run's status when it ended before
    std::string err;
    std::string before;    // the unit as read
    std::string after;     // after the pass (or the steps)
};

// The head of every fixture: routine f (and an outside g to call), the stack pointer, the return
// address and the count register as a front end names them. Blocks and TNs follow.
extern const char *const Loop_Head;

// Runs the pass (or steps, when given) on the first unit of Loop_Head + body (of body alone when
// it is a whole fixture, beginning with "file "); options default to -Xmopt=2.
LoopPassRun Run_Loop_Pass(const std::string &body, const std::vector<std::string> &options = {"-Xmopt=2"},
                          const std::function<void()> &steps = nullptr);
// The unit in the short form, now (for steps that print between their calls).
std::string Loop_Unit_Text();
