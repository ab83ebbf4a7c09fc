// The flag walk of vxcgen. Special words are tried first, then the letter after '-' picks a
// handler; value-taking letters take the next argument, and one missing at the end of the
// line is a command-line error rather than a null name for a later step to trip over.
// Open_Input_And_Configure then derives the missing file names, opens the IR file and
// configures the target.
#include "core/run/flags.h"

#include <cstdio>
#include <cstring>

#include "core/run/configure.h"
#include "core/run/control_assign.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/ir/ir_file.h"
#include "core/support/memory.h"
#include "core/support/paths.h"
#include "core/tcon/tcon.h"
#include "core/diag/trace.h"

// Turns the arguments into run-wide flags, file names and control assignments, then brings the run
// to a configured target. Parse_Flags resets the controls, walks the arguments, and calls
// Open_Input_And_Configure only after the walk, when the names and assignments are complete. It
// does not clear these globals itself, so a second run in one process needs Flags_Reset first;
// otherwise a kept IR_File_Name would clash with a new bare name.
const char *Program_Name = nullptr;
const char *IR_File_Name = nullptr;
const char *Asm_File_Name = nullptr;
const char *Temp_File_Name = nullptr;
const char *IPA_File_Name = nullptr;
const char *IPA_Version_Arg = nullptr;

int32_t Fakedata_Flag = 0;
int32_t Kr_Flag = 0;
const char *Ext_Name = "ovppc";
int32_t Qwo_Flag = 0;
int32_t No_Kmac_Flag = 0;
int32_t Ksod_Flag = 0;
int32_t Kkold_Flag = 0;
int32_t Reg_Number_Flag = 1;
int32_t Kspe_Flag = 0;
int32_t Flc_Flag = 0;
int32_t Kap_Z_Flag = 0;

int32_t Emit_Trace_D100 = 0;
int32_t Fsm_Value = 0;
int32_t Callmod_Above_1 = 0;
int32_t IPA_Needed_Flag = 0;
int32_t Trace_Switch_42 = 0;

namespace {

const char VERSION_NAME[] = "VXCGEN";
const char VERSION_TEXT[] = "3.5.11  ";  // the two trailing blanks belong to the version

[[noreturn]] void flag_stop() {
    fflush(stdout);
    fflush(stderr);
    Vx_Exit(1);
}

[[noreturn]] void unknown_flag(const char *arg) {
    Ctrl_Error("unknown flag: %s", arg);
    flag_stop();
}

// The value of a value-taking letter: the next argument, which the walk then skips.
const char *take_value(int argc, char **argv, int *i) {
    // Moves the caller's index onto the value: for -s at index 3 it returns a copy of argument 4,
    // and the loop goes on at 5. A value that starts with '-' is taken like any other.
    if (*i + 1 >= argc || !argv[*i + 1]) {
        Ctrl_Error("missing file name after %s", argv[*i]);
        flag_stop();
    }
    return perm_strdup(argv[++*i]);
}

// A null flag marks a word that is accepted without effect.
struct SpecialWord {
    const char *word;
    int32_t *flag;
    int32_t value;
};

// Whole-argument words, one row per line; "-T" and "-KR" are handled in code.
const SpecialWord special_words[] = {
    {"-fakedata", &Fakedata_Flag, 1},
    {"-Kr", &Kr_Flag, 1},
    {"-Qwo", &Qwo_Flag, 1},
    {"-nRt", nullptr, 0},
    {"-nKmac", &No_Kmac_Flag, 1},
    {"-Ksod", &Ksod_Flag, 1},
    {"-Kkold", &Kkold_Flag, 1},
    {"-Kspe", &Kspe_Flag, 1},
    {"-Flc", &Flc_Flag, 1},
};

}  // namespace

int32_t Parse_Special_Flag(const char *arg) {
    for (const SpecialWord &w : special_words) {
        if (strcmp(arg, w.word) != 0) continue;
        if (w.flag) *w.flag = w.value;
        return 1;
    }
    // Every argument that starts with -T ends here, so the letter switch never sees T; -T alone
    // sets an empty name.
    if (strncmp(arg, "-T", 2) == 0) {
        Ext_Name = perm_strdup(arg + 2);
        return 1;
    }
    if (strcmp(arg, "-KR") == 0) Reg_Number_Flag = 0;  // and on to the letter handlers
    return 0;
}

void Parse_Flags(int argc, char **argv) {
    Trace_File = stdout;
    Diag_File = stderr;
    Program_Name = perm_strdup(argc > 0 && argv[0] ? argv[0] : "");
    Init_Controls();
    // Looks for -g ahead of the main walk, so its assignment comes before those of -O and -X
    // wherever -g stands. The break makes a repeated -g count once.
    for (int i = 1; i < argc; i++) {
        if (argv[i] && strcmp(argv[i], "-g") == 0) {
            Parse_Control_Assignment("O1g,sinllev0", 2);
            break;
        }
    }
    const char *bare = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (!arg || !*arg) continue;
        // Must come before the letter switch: there -Flc would be stored as the IPA version, -Ksod
        // ignored and -fakedata rejected as unknown.
        if (Parse_Special_Flag(arg)) continue;
        if (arg[0] != '-') {
            if (bare) Ctrl_Error("multiple input file names: %s %s", bare, arg);
            else bare = perm_strdup(arg);
            continue;
        }
        // For a lone "-" this points just past the terminator, but arg[1] is then 0 and the
        // default case stops before rest is read.
        const char *rest = arg + 2;
        switch (arg[1]) {
        case 'b':
            if (*rest) unknown_flag(arg);
            IR_File_Name = take_value(argc, argv, &i);
            break;
        case 's': Asm_File_Name = take_value(argc, argv, &i); break;
        case 'd': Temp_File_Name = take_value(argc, argv, &i); break;
        case 'j': IPA_File_Name = take_value(argc, argv, &i); break;
        case 'l':
            if (i + 1 < argc) i++;
            break;
        case 'X':
            if (!*rest) unknown_flag(arg);
            // -Xalias3 passes alias3 with mode 0; -XXalias3 passes the same text with mode 1, and
            // -XYalias3 with mode 4.
            if (rest[0] == 'X') Parse_Control_Assignment(rest + 1, 1);
            else if (rest[0] == 'Y') Parse_Control_Assignment(rest + 1, 4);
            else Parse_Control_Assignment(rest, 0);
            break;
        case 'O':
            if (!*rest) unknown_flag(arg);
            // The letter stays in the text: -O2 is passed on as O2.
            Parse_Control_Assignment(arg + 1, 0);
            break;
        case 'u':
            if (*rest) unknown_flag(arg);
            Parse_Control_Assignment("implicit0", 0);
            break;
        case 'w':
            if (*rest) unknown_flag(arg);
            Parse_Control_Assignment("diag=0", 0);
            break;
        case 'g':
            if (*rest) Ctrl_Error("obsolete flag %s", arg);
            break;
        case 't':
            if (!*rest) unknown_flag(arg);
            Parse_Trace_Flag(arg);
            break;
        case 'F':
            if (!*rest) unknown_flag(arg);
            IPA_Version_Arg = perm_strdup(arg);
            break;
        case 'V':
            fflush(stderr);
            fprintf(stderr, "Quenmar compiler: %s version %s\n", VERSION_NAME, VERSION_TEXT);
            fflush(stderr);
            break;
        case 'z': Kap_Z_Flag = 1; break;
        // Accepted and ignored with any text attached; a separate argument that follows is not
        // skipped but read on its own.
        case 'a': case 'A': case 'C': case 'D': case 'E': case 'H': case 'I':
        case 'J': case 'K': case 'M': case 'U': case 'p':
            break;
        default: unknown_flag(arg);
        }
    }
    Open_Input_And_Configure(bare);
    Apply_Section_Renames();
}

void Open_Input_And_Configure(const char *bare_name) {
    if (!bare_name && !IR_File_Name) {
        Ctrl_Error("no .B file specified");
        flag_stop();
    }
    if (bare_name && IR_File_Name) Ctrl_Error("multiple .B files specified");
    else if (bare_name) IR_File_Name = bare_name;
    // Only names still null are derived, so -j, -s and -d win. IR_File_Name must be settled by
    // now.
    if (!IPA_File_Name) IPA_File_Name = Path_Change_Ext(IR_File_Name, "J");
    if (!Asm_File_Name) Asm_File_Name = Path_Change_Ext(IR_File_Name, "s");
    if (!Temp_File_Name) Temp_File_Name = Path_Change_Ext(IR_File_Name, "D");
    Emit_Trace_D100 = Trace_On(TK_WORD3, 0x100) != 0;
    // Read before the IR file's controls, so it holds what the command line left; callmod below is
    // read after them.
    Fsm_Value = Ctrl_Int(CTRL_fsm);
    Open_IR_File(IR_File_Name);
    Read_IR_Controls(Trace_On(7, 0x10));
    Targ_Init();
    // This and IPA_Needed_Flag are taken before Settle_Controls, so a change made there does not
    // reach them. A callmod of 2 sets both.
    Callmod_Above_1 = Ctrl_Int(CTRL_callmod) > 1;
    IPA_Needed_Flag = Ipa_Needed();
    Pre_Configure();
    Settle_Controls();
    Configure();
    Trace_Switch_42 = Trace_On(TK_SWITCH, 42);
}

// Puts each global back to the value in its definition, so a new flag needs its start value in
// both places. The controls table is left alone; Init_Controls restores that.
void Flags_Reset() {
    Program_Name = nullptr;
    IR_File_Name = Asm_File_Name = Temp_File_Name = IPA_File_Name = IPA_Version_Arg = nullptr;
    Fakedata_Flag = Kr_Flag = Qwo_Flag = No_Kmac_Flag = Ksod_Flag = Kkold_Flag = 0;
    Kspe_Flag = Flc_Flag = Kap_Z_Flag = 0;
    Reg_Number_Flag = 1;
    Ext_Name = "ovppc";
    Emit_Trace_D100 = Fsm_Value = Callmod_Above_1 = IPA_Needed_Flag = Trace_Switch_42 = 0;
}
