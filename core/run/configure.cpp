// Target and dialect configuration. Each object format is one row of the directive table;
// Pre_Configure copies its row and reserves registers, Configure derives the rest from the
// controls. Everything configuration changes in the machine description is snapshotted at
// start so that Configure_Reset can put it back between runs in one process.
#include "core/run/configure.h"

#include <cstdarg>
#include <cstring>

#include "core/run/controls.h"
#include "core/md/dedicated_regs.h"
#include "core/diag/diag.h"
#include "core/run/flags.h"
#include "core/ir/frame_segments.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/tcon/tcon_settings.h"
#include "core/support/text_helpers.h"
#include "core/diag/trace.h"
#include "core/ir/type_codes.h"
#include "debuginfo/hooks.h"
#include "debuginfo/writer_select.h"

// Fills the global settings, directive strings and register tables from the control lists.
// Pre_Configure has to run first: it resets everything, picks the dialect row and reserves general
// registers, and Configure then branches on the Object_Format it left. Reservation and software
// floating point edit the same shared tables (CRDT_Rows, RClass_Rows, the kind sets and their
// counts), so their order matters. Apply_Section_Renames works on the directives of the chosen
// dialect and must follow Pre_Configure, whose use_dialect calls would overwrite the renamed
// strings.
int32_t Object_Format = OFORM_QXV;
const char *Text_Section_Dir, *Rdata_Section_Dir, *Data_Section_Dir, *String_Section_Dir,
    *Bss_Section_Dir, *Sdata_Section_Dir, *Sdata2_Section_Dir;
const char *Const_Section_Dir;
const char *Text_Section_Name;
const char *Sym_Pattern = nullptr;
int32_t Reg_Names_Flag = 0;
int32_t PIC_Base_Reg = 0, PIC_Flag = 0;
int32_t PID_Base_Reg = 0, PID_Flag = 0, Romabs_Flag = 0;
int32_t Processor_Family = 2;
int32_t Hard_Float = 1;
int32_t TOC_Flag = 0;
const char *Sdata_Format = nullptr;
const char *Sdata_Offset_Format = nullptr;
const char *Sdata_Prefix = "";
int32_t Sdata_Prefix_Len = 0;
int32_t Near_Data_Limit = 0;
int32_t Size_Check_Flag = 0;
int32_t Profile_Level = 0;
int32_t Divide_Guard_Flag = 0;
int32_t Switch_In_Text_Flag = 0;
int32_t Ipa_Switch_50_Off = 0;
int32_t Trace_26_10 = 0;
// Indexed by hardware register number, unlike PIC_Base_Reg and PID_Base_Reg, which hold
// register-table rows.
int32_t GPR_Reserved[32];

namespace {

struct DIALECT {
    const char *oform;
    int32_t code;
    const char *long_dir, *short_dir;
    const char *text, *rdata, *data, *strings, *bss, *sdata, *sdata2;
};

// In the order the oform name is compared.
const DIALECT Dialects[] = {
    {"winnt", OFORM_WINNT, ".ualong", ".uashort", ".text", ".rdata", ".data", ".rdata", ".bss", ".sdata", ".sdata"},
    {"wince", OFORM_WINCE, ".uaword", ".uahalf", ".text", ".rdata", ".data", ".rdata", ".bss", ".sdata", ".sdata"},
    {"qxv", OFORM_QXV, ".long", ".short", ".sect\t.text", ".sect\t.rodata", ".sect\t.data", ".sect\t.rodata1", ".sect\t.bss", ".sect\t.sdata", ".sect\t.sdata2[A]"},
    {"xml", OFORM_XML, ".long", ".short", "code", "const", "initvars", "strings", "zerovars", "neardata", "neardata2"},
    {"eabi", OFORM_EABI, ".long", ".short", ".sect\t.text", ".sect\t.rodata", ".sect\t.data", ".sect\t.rodata1", ".sect\t.bss", ".sect\t.sdata", ".sect\t.sdata"},
    {"aix", OFORM_AIX, ".long", ".short", ".csect\t.text[PR]", ".csect\tCLRDATA.[RO]", ".csect\tCLDATA.[RW]", ".csect\tCLRDATA.[RO]", ".csect\t.data[BS]", ".csect\t.sdata[BS]", ".csect\t.sdata[BS]"},
    {"gnu", OFORM_GNU, ".long", ".short", ".csect\t.text[PR]", ".csect\t.rdata[RW]", ".csect\t.data[RW]", ".csect\t.rdata[RW]", ".csect\t.data[BS]", ".csect\t.sdata[BS]", ".csect\t.sdata[BS]"},
};

// Only pointers are copied. Rdata_Section_Dir and Const_Section_Dir start with the same text but
// are separate variables, so renaming the constant section leaves the read-only one as it was.
void use_dialect(const DIALECT &d) {
    Object_Format = d.code;
    Tcon_Settings.word_dir = d.long_dir;
    Tcon_Settings.half_dir = d.short_dir;
    Text_Section_Dir = d.text;
    Rdata_Section_Dir = Const_Section_Dir = d.rdata;
    Data_Section_Dir = d.data;
    String_Section_Dir = d.strings;
    Bss_Section_Dir = d.bss;
    Sdata_Section_Dir = d.sdata;
    Sdata2_Section_Dir = d.sdata2;
}

struct ALT_MNEMONIC {
    int32_t opcode;
    const char *power;
    const char *ppc_divide;  // with trace kind 21 bit 0x200, or null
};

// Saved_Mnemonics runs parallel to this table: entry i there holds the former text of entry i
// here. Only the divide rows carry a second name.
const ALT_MNEMONIC Alt_Mnemonics[] = {
    {MOP_divs, "divs", "divw"}, {MOP_divscc, "divs.", "divw."}, {MOP_divs_guarded, "divs", "divw"},
    {MOP_divu, "divs", "divwu"}, {MOP_divu_guarded, "divs", "divwu"},
    {MOP_si, "si", nullptr}, {MOP_sicc, "si.", nullptr}, {MOP_sli, "sli", nullptr},
    {MOP_slicc, "sli.", nullptr}, {MOP_sri, "sri", nullptr}, {MOP_sricc, "sri.", nullptr},
    {MOP_st, "st", nullptr}, {MOP_stu, "stu", nullptr}, {MOP_l, "l", nullptr}, {MOP_lx, "lx", nullptr},
    {MOP_a, "a", nullptr}, {MOP_acc, "a.", nullptr}, {MOP_ai, "ai", nullptr}, {MOP_aicc, "ai.", nullptr},
    {MOP_oril, "oril", nullptr}, {MOP_oriu, "oriu", nullptr},
    {MOP_muli, "muli", nullptr}, {MOP_muls, "muls", nullptr}, {MOP_mulscc, "muls.", nullptr},
    {MOP_sf, "sf", nullptr}, {MOP_sfcc, "sf.", nullptr},
    {MOP_andil, "andil.", nullptr}, {MOP_andiu, "andiu.", nullptr},
    {MOP_srai, "srai", nullptr}, {MOP_sraicc, "srai.", nullptr},
};
constexpr size_t ALT_COUNT = sizeof Alt_Mnemonics / sizeof Alt_Mnemonics[0];

// What configuration changes in the machine description, as the program starts.
struct MD_SNAPSHOT {
    uint16_t crdt_flags[CRDT_ROW_COUNT];
    uint32_t rc_types[RCLASS_COUNT];
    uint32_t rc_flags[RCLASS_COUNT];
    // Copies just the flags and types that get edited in place. The register sets are not kept
    // here; Configure_Reset has MD_Init_Register_Sets set them up again.
    MD_SNAPSHOT() {
        for (int32_t r = 0; r < CRDT_ROW_COUNT; r++) crdt_flags[r] = CRDT_Rows[r].CRDT_flags;
        for (int32_t k = 0; k < RCLASS_COUNT; k++) {
            rc_types[k] = RClass_Rows[k].RC_types;
            rc_flags[k] = RClass_Rows[k].RC_flags;
        }
    }
};

// The PowerPC mnemonics of the rows Set_Alt_Mnemonics changes, saved before the first change.
const char *Saved_Mnemonics[ALT_COUNT];
// Stays true once set, so a later call of Set_Alt_Mnemonics cannot save already replaced names as
// if they were the PowerPC ones.
bool Mnemonics_Saved = false;

// The local static is built on the first call and keeps those values from then on; Snapshot_Taken
// makes that call during static initialization.
const MD_SNAPSHOT &snapshot() {
    static const MD_SNAPSHOT s;
    return s;
}
// Taken before main, while the tables still hold what the program was built with.
const bool Snapshot_Taken = (snapshot(), true);

// Gives the text of the first value in a control's list, or null when the list is empty. Later
// values and qualifiers are ignored.
const char *first_name(int32_t row) {
    const CTRL_VAL *v = Ctrl_List(row);
    return v ? v->text : nullptr;
}

// A configuration conflict: the text as a message of its own, then the internal error, whose
// report names only the place of the check.
[[noreturn]] void config_stop(int32_t line, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The text is cut to 159 characters. It is handed to Internal_Error through "%s", so a percent
// sign in it, as in "gpr %r40", is not taken as a conversion.
void config_stop(int32_t line, const char *format, ...) {
    char text[160];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    Report_Msg(MSG_TEXT, text);
    Err_Src_File = __FILE__;
    Err_Src_Line = line;
    Internal_Error("%s", text);
}
// A macro, so that __LINE__ is the line of the failed check and not one inside config_stop.
#define CONFIG_STOP(...) config_stop(__LINE__, __VA_ARGS__)

// Accepts 2 and 13 to 30. On PowerPC r1 is the stack pointer and r3 to r12 are argument and
// scratch registers, so taking one of those would break the calling convention.
bool reservable(int64_t n) { return n == 2 || (n >= 13 && n <= 30); }

bool is_gpr_row(const CRDT &c) { return (c.CRDT_flags & CRF_SINGLE) && (c.CRDT_flags & CRF_GPR); }

// MD_Kind_Counts caches the size of each kind set, so every change of a set must be followed by
// this.
void recount(int32_t kind, int32_t j) { MD_Kind_Counts[kind][j] = BV_Count(&MD_Kind_Sets[kind][j]); }

// Takes row r out of every allocatable, volatile and class set.
void leave_every_set(int32_t r) {
    // Only set membership changes here; the row's own CRF_ALLOC flag is left for the caller to
    // clear.
    for (int32_t k = 0; k < RCLASS_COUNT; k++) BV_Clear_Bit(RClass_Rows[k].RC_set, r);
    for (BV &s : MD_Run_Sets) BV_Clear_Bit(&s, r);
    for (int32_t kind = 0; kind < REG_KIND_COUNT; kind++)
        for (int32_t j = 0; j < 3; j++) {
            // The set and its cached count change together; without the recount the count would
            // still include the removed register.
            BV_Clear_Bit(&MD_Kind_Sets[kind][j], r);
            recount(kind, j);
        }
}

// The registers that control disreg asks for: numbers 0..31, a "-" qualifier withdrawing.
void reserve_listed_gprs() {
    // Marks are collected over the whole list before anything is reserved, because Reserve_GPR has
    // no undo. The last entry for a number wins: "14" followed by "14" with the "-" qualifier
    // leaves r14 free.
    bool want[32] = {};
    for (const CTRL_VAL *v = Ctrl_List(CTRL_disreg); v; v = v->next) {
        const char *t = v->text;
        if (!(t[0] >= '0' && t[0] <= '9')) continue;
        int64_t n = 0;
        // The bound of 1000 keeps n from overflowing on long digit strings. "123456" stops at n =
        // 1234 with "56" unread, and the next test drops it, as it drops "14x" or "32".
        for (; *t >= '0' && *t <= '9' && n < 1000; t++) n = n * 10 + (*t - '0');
        if (*t || n > 31) continue;
        want[n] = !(v->qual && strcmp(v->qual, "-") == 0);
    }
    // Numbers that may not be reserved, such as 1 or 31, are passed over silently here, while
    // reserve_base ends the run for them.
    for (int32_t n = 0; n < 32; n++)
        if (want[n] && reservable(n)) Reserve_GPR(n);
}

// A PIC or PID base register from its control: status 1 without a message when it cannot be
// reserved.
int32_t reserve_base(int32_t n) {
    if (!reservable(n)) {
        fflush(stdout);
        fflush(stderr);
        Vx_Exit(1);
    }
    // The result is a register-table row, not the register number n.
    return Reserve_GPR(n);
}

// Floating-point values move to general registers.
void use_soft_float() {
    // Row 0 means no register, so the walk starts at 1. Each row belonging to class 3 loses its
    // allocation, parameter and result roles and leaves all the sets.
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
        CRDT &c = CRDT_Rows[r];
        if (!(c.CRDT_classes & RClass_Rows[3].RC_bit)) continue;
        c.CRDT_flags &= uint16_t(~(CRF_ALLOC | CRF_PARM1 | CRF_PARM2 | CRF_RESULT1 | CRF_RESULT2));
        leave_every_set(r);
    }
    RClass_Rows[1].RC_types |= 1u << BETYPE_R4;
    RClass_Rows[2].RC_types |= 1u << BETYPE_R8;
    RCLASS &f = RClass_Rows[3];
    // Class 3 becomes a composite of classes 1 and 2, its flag word holding their class bits. The
    // two type masks must be widened first, so that their union below includes R4 and R8.
    f.RC_flags = RCF_COMPOSITE | RClass_Rows[1].RC_bit | RClass_Rows[2].RC_bit;
    f.RC_types = RClass_Rows[1].RC_types | RClass_Rows[2].RC_types;
    // Built from the current sets of classes 1 and 2, so general registers reserved earlier stay
    // out of class 3 as well.
    BV_Or(f.RC_set, RClass_Rows[1].RC_set, RClass_Rows[2].RC_set);
}

// Sets the group when none of its bits is on, else clears the whole group.
void invert_group(uint32_t mask) {
    // This is not an exclusive or: with mask 0x30, a word holding 0x10 becomes 0, where an
    // exclusive or would give 0x20.
    uint32_t &w = Trace_State.kind[6];
    if (w & mask) w &= ~mask;
    else w |= mask;
}

}  // namespace

void Configure_Reset() {
    const MD_SNAPSHOT &s = snapshot();
    for (int32_t r = 0; r < CRDT_ROW_COUNT; r++) CRDT_Rows[r].CRDT_flags = s.crdt_flags[r];
    for (int32_t k = 0; k < RCLASS_COUNT; k++) {
        RClass_Rows[k].RC_types = s.rc_types[k];
        RClass_Rows[k].RC_flags = s.rc_flags[k];
    }
    // Without the Mnemonics_Saved test, a process that has not yet configured for AIX would write
    // the null entries of Saved_Mnemonics into the opcode table.
    for (size_t i = 0; i < ALT_COUNT && Mnemonics_Saved; i++)
        if (const OPDT *row = Opdt_Row(Alt_Mnemonics[i].opcode))
            const_cast<OPDT *>(row)->OPDT_mnemonic = Saved_Mnemonics[i];
    MD_Init_Register_Sets();
    Parm_Reg_Lists_Reset();
    MD_Dedicated_Reset();
    Frame_Segments_Reset();
    // Index 2 is the qxv row, the same format Object_Format starts with, so reordering Dialects
    // would change the default.
    use_dialect(Dialects[2]);
    Text_Section_Name = nullptr;
    Sym_Pattern = nullptr;
    Reg_Names_Flag = 0;
    PIC_Base_Reg = PIC_Flag = PID_Base_Reg = PID_Flag = Romabs_Flag = 0;
    Processor_Family = 2;
    Hard_Float = 1;
    TOC_Flag = 0;
    Sdata_Format = Sdata_Offset_Format = nullptr;
    Sdata_Prefix = "";
    Sdata_Prefix_Len = Near_Data_Limit = 0;
    Size_Check_Flag = Profile_Level = Divide_Guard_Flag = Switch_In_Text_Flag = 0;
    Ipa_Switch_50_Off = Trace_26_10 = 0;
    memset(GPR_Reserved, 0, sizeof GPR_Reserved);
    Func_Descs = nullptr;
    TOC_Recs = nullptr;
}

void Pre_Configure() {
    Configure_Reset();
    // The doubled percent survives the formatting: a prefix "_" gives the pattern "_%s", to be
    // filled with the symbol name later.
    if (const char *prefix = first_name(CTRL_sympfx)) Sym_Pattern = perm_sprintf("%s%%s", prefix);
    Reg_Names_Flag = Reg_Number_Flag == 0 || Ctrl_Int(CTRL_KR) != 0;
    Tcon_Settings.big_endian = Control_Has_Value("big", CTRL_endian);
    const char *oform = first_name(CTRL_oform);
    const DIALECT *dialect = nullptr;
    for (const DIALECT &d : Dialects)
        if (oform && strcmp(oform, d.oform) == 0) {
            dialect = &d;
            break;
        }
    // Reached when the control is empty as well as when its name matches no row. config_stop does
    // not return, so dialect is not null below.
    if (!dialect) CONFIG_STOP("Pre_Configure has no valid oform");
    use_dialect(*dialect);
    TOC_Flag = Object_Format == OFORM_AIX || Object_Format == OFORM_WINNT || Object_Format == OFORM_GNU;
    if (Trace_On(21, 0x40)) TOC_Flag = !TOC_Flag;
    // Must come before the small-data rows are read into sd1 and sd2 further down.
    if (Object_Format == OFORM_WINCE) {
        MD_Dedicated.near_data = MD_Dedicated.near_data2;
        MD_Dedicated.near_data2 = 0;
    }
    // A register listed here may also be named as a base register below; Reserve_GPR then just
    // returns its row again.
    reserve_listed_gprs();
    int32_t gnum = Ctrl_Int(CTRL_gnum);
    if (int32_t picreg = Ctrl_Int(CTRL_picreg)) {
        if (gnum) CONFIG_STOP("PIC && Near_Data both on");
        // The value 1 turns position-independent code on without reserving a base register, so
        // PIC_Base_Reg stays 0. Other values must pass reservable or the run ends with status 1.
        if (picreg != 1) PIC_Base_Reg = MD_Dedicated.pic_base = reserve_base(picreg);
        PIC_Flag = 1;
    }
    if (int32_t pidreg = Ctrl_Int(CTRL_pidreg)) {
        if (gnum) CONFIG_STOP("PID && Near_Data both on");
        PID_Base_Reg = reserve_base(pidreg);
        // romabs is looked at only together with pidreg; otherwise the flag keeps the 0 from the
        // reset.
        Romabs_Flag = Ctrl_Int(CTRL_romabs) == 1;
        PID_Flag = 1;
    }
    // These are compared as table rows, since reserve_base also returns rows.
    int32_t sd1 = MD_Dedicated.near_data, sd2 = MD_Dedicated.near_data2;
    if (PID_Base_Reg == sd1 || PID_Base_Reg == sd2 || PIC_Base_Reg == sd1 || PIC_Base_Reg == sd2) {
        MD_Dedicated.near_data = MD_Dedicated.near_data2 = 0;
        if (gnum) CONFIG_STOP("PIC && Near_Data both on");
    }
    TOC_Flag = 0;  // the TOC directives are never written: entries serve as name lists only
}

int32_t Reserve_GPR(int32_t n) {
    int32_t row = 0;
    // Takes the first row that has this hardware number and is marked both single and general,
    // because other kinds of register can share the number.
    for (int32_t r = 1; r < CRDT_ROW_COUNT && !row; r++)
        if (CRDT_Rows[r].CRDT_hw == n && is_gpr_row(CRDT_Rows[r])) row = r;
    // The range test also protects the GPR_Reserved index below.
    if (!row || n < 0 || n > 31) CONFIG_STOP("could not find gpr %%r%d in CRDT", n);
    // Repeating a reservation is harmless: the sets were already edited by the first call.
    if (GPR_Reserved[n]) return row;
    GPR_Reserved[n] = 1;
    BV *apart = CRDT_Rows[row].CRDT_non_overlap;
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
        // Rows in the non-overlap set share nothing with this register and are skipped. The rest
        // leave the sets too, so that a wider register built on n cannot be allocated and
        // overwrite it.
        if (BV_Bit(apart, r)) continue;
        leave_every_set(r);
        CRDT_Rows[r].CRDT_flags &= uint16_t(~CRF_ALLOC);
    }
    return row;
}

void Configure() {
    if (!Trace_File) Trace_File = stdout;
    // The C standard allows setvbuf only before other operations on the stream, so this precedes
    // any trace output.
    if (Trace_On(TK_WORD4, 1)) setvbuf(Trace_File, nullptr, _IONBF, 0);
    Size_Check_Flag = Trace_On(TK_WORD4, 4) != 0;
    invert_group(0x30);
    invert_group(0x1);
    invert_group(0x2);
    Derive_Debug_Level();
    Profile_Level = Ctrl_Int(CTRL_prof);
    // The flag is only raised here, never cleared, so a value set elsewhere before this point
    // survives.
    if ((Symbolic_Debug_Mode & 0x7) || Ctrl_Int(CTRL_retpts) == 1) Return_Point_Flag = 1;
    if (Object_Format == OFORM_XML) Install_Null_Hooks();
    else Install_Dwarf2_Hooks();
    Select_Test_Debug_Writer();
    Divide_Guard_Flag = Ctrl_Int(CTRL_divgrd) != 0;
    // A first answer only: the ppc401 target below forces it to 0 even when sfpe is 0.
    Hard_Float = Ctrl_Int(CTRL_sfpe) == 0;
    Switch_In_Text_Flag = Ctrl_Int(CTRL_switchintext) != 0 && Object_Format == OFORM_QXV;
    Tcon_Settings.kq = Ctrl_Int(CTRL_KQ) == 1;
    Tcon_Settings.fltfold = Ctrl_Int(CTRL_fltfold);
    if (Control_Has_Value("rs6000", CTRL_targ)) {
        Processor_Family = 1;
        Cur_Model_Mask = 0x100;
    } else {
        Processor_Family = 2;
        Cur_Model_Mask = 0x200;
        if (Control_Has_Value("ppc401", CTRL_targ)) Hard_Float = 0;
    }
    Set_Alt_Mnemonics();
    Ipa_Switch_50_Off = !Trace_On(TK_SWITCH, 50);
    Trace_26_10 = Trace_On(26, 0x10) != 0;
    if (Object_Format == OFORM_WINCE) {
        Sdata_Format = "[gprel]%s";
        Sdata_Offset_Format = "[gprel]%s+%d";
        Sdata_Prefix = "[gprel]";
    } else if (Object_Format == OFORM_QXV || Object_Format == OFORM_EABI) {
        Sdata_Format = "sdaoff(%s)";
        Sdata_Offset_Format = "sdaoff(%s+%d)";
        Sdata_Prefix = "sdaoff(";
    }
    // Formats without a small-data operand keep a null Sdata_Format and a limit of 0. For the
    // others the prefix length is 7, for "[gprel]" and "sdaoff(" alike.
    if (Sdata_Format) {
        Sdata_Prefix_Len = int32_t(strlen(Sdata_Prefix));
        Near_Data_Limit = Ctrl_Int(CTRL_gnum);
    }
    Frame_Segments_Configure(Object_Format);
    // Has to wait until both sfpe and the target have settled Hard_Float, and until Pre_Configure
    // has reserved its registers.
    if (!Hard_Float) use_soft_float();
}

void Set_Alt_Mnemonics() {
    if (Object_Format != OFORM_AIX) return;
    if (!Mnemonics_Saved) {
        // All the old names are saved before any is replaced. Opdt_Row is used here and in
        // Configure_Reset, so saving and restoring reach the same rows.
        for (size_t i = 0; i < ALT_COUNT; i++) {
            const OPDT *row = Opdt_Row(Alt_Mnemonics[i].opcode);
            Saved_Mnemonics[i] = row ? row->OPDT_mnemonic : nullptr;
        }
        Mnemonics_Saved = true;
    }
    bool ppc_divide = Trace_On(21, 0x200) != 0;
    for (const ALT_MNEMONIC &m : Alt_Mnemonics) {
        const OPDT *row = Opdt_Valid_Row(m.opcode);
        if (!row) continue;
        // Edits the shared opcode table in place, so the new name holds until Configure_Reset.
        // MOP_divu, for example, becomes "divs", or "divwu" when the trace bit is on; MOP_si
        // becomes "si" either way.
        const_cast<OPDT *>(row)->OPDT_mnemonic = ppc_divide && m.ppc_divide ? m.ppc_divide : m.power;
    }
}

const char *Asm_Reg_Name(int32_t row) {
    if (row <= 0 || row >= CRDT_ROW_COUNT) return "";
    const char *name = CRDT_Rows[row].CRDT_name;
    if (!name[0]) return name;
    // Names are written as they stand, except that one beginning with "c" loses that letter.
    if (Reg_Names_Flag || Object_Format == OFORM_WINNT || Object_Format == OFORM_WINCE)
        return name[0] == 'c' ? name + 1 : name;
    // The numeric form drops the first letter, so "r14" becomes "14". The two special names must
    // be caught first: "rtoc" is register 2, and a name beginning with "s" stands for the stack
    // pointer, register 1.
    if (strcmp(name, "rtoc") == 0) return "2";
    if (name[0] == 's') return "1";
    return name + 1;
}

// Must be called even when no control renames a section, because it is also what sets
// Text_Section_Name. That is done after the loop so that it follows a renamed text section.
void Apply_Section_Renames() {
    struct RENAME {
        int32_t control;
        const char **dir;
        const char *attribute;
    };
    const RENAME renames[] = {
        {CTRL_rentext, &Text_Section_Dir, "[AX]"}, {CTRL_renbss, &Bss_Section_Dir, "[W]"},
        {CTRL_rendata, &Data_Section_Dir, "[AW]"}, {CTRL_renstrs, &String_Section_Dir, "[A]"},
        {CTRL_rencons, &Const_Section_Dir, "[A]"},
    };
    // Under qxv, a text section renamed to ".fast" gives ".sect", a tab and ".fast[AX]"; the six
    // characters of this prefix are what the last statement skips to get the bare name.
    const char *prefix = Object_Format == OFORM_QXV ? ".sect\t" : "";
    for (const RENAME &r : renames)
        if (const char *name = first_name(r.control)) *r.dir = perm_sprintf("%s%s%s", prefix, name, r.attribute);
    // The directive is shorter than its six-character prefix in some dialects (".text", "code").
    Text_Section_Name = strlen(Text_Section_Dir) > 6 ? Text_Section_Dir + 6 : Text_Section_Dir;
}
