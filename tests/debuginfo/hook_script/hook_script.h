// The hook-script harness of the debug writers' tests: from an IR fixture it reads the header
// and global part as vxcgen does, then runs a short script that reads units and calls the
// installed debug hooks with arguments named by the fixture, and returns the assembly text.
#pragma once
#include <string>
#include <vector>

namespace hookscript {

struct Result {
    int status = -1;   // -1: the script ran to its end; else the status a fatal report ended with
    std::string text;  // the assembly output
    std::string err;   // standard error of the run
    std::string out;   // standard output of the run
};

// Script lines (one command per line, '#' starts a comment):
//   unit NAME                      read units in file order up to NAME, as the unit loop does
//   begin_file | end_file          slots 1 and 2
//   setup SYM LINE | start SYM LINE | entry SYM LINE    slots 3 to 5
//   finish LINE | end              slots 6 and 7
//   line N                         slot 8
//   block_begin SCOPE LINE | block_end SCOPE LINE       slots 9 and 10
//   label BLOCK                    slot 11 (BLOCK: 1-based position in the unit's block chain)
//   set_loc KIND REG REG2 OFFSET   slot 12
//   reg_location BLOCK INS ROW [call]   slot 13 with a machine instruction of result row ROW over
//                                  the INS-th (1-based) IR instruction of the block
//   write TN ROW [call]            slot 13 with an instruction that writes the fixture's TN (or
//                                  "none") into ROW; "call" sets the call flag
//   inline_begin SCOPE LINE SYM    slot 14
//   no_code SYM                    slot 15
//   stmt_label BLOCK               slot 16
//   code TEXT                      a line "\tTEXT\n" as the emitter writes an instruction
//   text TEXT                      a line "TEXT\n" as it is (a label, a section line)
//   mode N                         sets the current symbolic-debug mode
//   tracking N                     sets the register-tracking flag that allocation would set
//   mdt_setup                      binds the unit's dedicated TNs and frame segments
// Calls of the location writer, as the symbol and routine writers make them:
//   location SYM [TAG] | location_block SYM [TAG]   DW_AT_location of SYM's entry (TAG by default
//                                  5 for a formal, else 0x34)
//   collecting N                   sets the flag of the routine entry's variable walk
//   external_copies SYM | loc_lists                 the routine's register copies; its lists
//   in_tn SYM TN                   SYM is kept in the fixture's TN (form REG)
//   copy ROUTINE COPY VAR          ROUTINE records COPY as a register copy of VAR
// SYM is a symbol's name (the unit's locals first, then the globals); REG, REG2 and ROW are
// register names of the register table ("r31", "lr") or row numbers. A slot that is empty is
// skipped, as its callers do. flags are extra vxcgen words (for example "-Xfsm=1").
Result run(const std::string &fixture, const std::string &script, const std::vector<std::string> &flags = {});

// A whole vxcgen run in-process on the fixture, with the debug writer's run-wide state fresh;
// status is the exit status (-1 when the run returned). before_units, when given, runs at each
// unit's global register allocation, before that unit's code is generated.
Result compile(const std::string &fixture, const std::vector<std::string> &flags = {}, void (*before_units)() = nullptr);

}  // namespace hookscript
