// A register assignment for tests (not an allocator): every TN of a machine instruction list gets
// a register so that the list prints in output mode. A TN bound to a register keeps it; any other
// TN gets a register of its class that no other TN has, a pair TN a pair, and an operand or
// result marked as a half the component that the mark names under the target's byte order.
#pragma once

struct CGINS;

void Test_Assign_Registers(CGINS *first);
