// Target and assembly-dialect configuration of vxcgen: Pre_Configure turns the controls into
// the object format (directives, sections, symbol pattern) and reserves the base registers of
// position-independent code and data; Configure sets the trace stream, debug levels and debug
// writer, processor family and mnemonics, floating point, small-data operands and the frame
// layout; Apply_Section_Renames lets controls rename sections. Registers are written here too.
#pragma once
#include <cstdint>
#include <cstdio>

// Object-format codes.
enum : int32_t {
    OFORM_AIX = 1, OFORM_WINNT = 2, OFORM_QXV = 3, OFORM_EABI = 4, OFORM_GNU = 5,
    OFORM_WINCE = 6, OFORM_XML = 7,
};

extern int32_t Object_Format;  // 1 aix .. 7 xml; 3 the default dialect
// The section directives; the long and short data directives and the big-endian switch live
// in Tcon_Settings (word_dir, half_dir, big_endian).
extern const char *Text_Section_Dir, *Rdata_Section_Dir, *Data_Section_Dir, *String_Section_Dir,
    *Bss_Section_Dir, *Sdata_Section_Dir, *Sdata2_Section_Dir;
extern const char *Const_Section_Dir;  // the constant section: Rdata_Section_Dir unless renamed
extern const char *Text_Section_Name;  // the text section's bare name, for the debug writer
extern const char *Sym_Pattern;        // from control _sympfx ("<prefix>%s"), or null
extern int32_t Reg_Names_Flag;         // registers are written by name (-KR, or control KR not 0)
extern int32_t PIC_Base_Reg, PIC_Flag;  // register-table row (0: none) and flag of picreg
extern int32_t PID_Base_Reg, PID_Flag, Romabs_Flag;
extern int32_t Processor_Family;       // 1 POWER, 2 PowerPC
extern int32_t Hard_Float;             // 0: software floating point
extern int32_t TOC_Flag;               // TOC addressing in force (only while Pre_Configure runs)
extern const char *Sdata_Format;       // small-data operand, or null
extern const char *Sdata_Offset_Format;
extern const char *Sdata_Prefix;
extern int32_t Sdata_Prefix_Len;
extern int32_t Near_Data_Limit;        // control gnum for formats 3, 4 and 6, else 0
extern int32_t Size_Check_Flag;        // trace word -4 bit 4
extern int32_t Profile_Level;          // control prof
extern int32_t Divide_Guard_Flag;      // control divgrd
extern int32_t Switch_In_Text_Flag;    // jump tables in text: switchintext under format 3
extern int32_t Ipa_Switch_50_Off;      // numbered switch 50 is off
extern int32_t Trace_26_10;            // trace kind 26 bit 0x10
extern int32_t GPR_Reserved[32];       // reserve marks by register number

void Pre_Configure();
void Configure();
void Apply_Section_Renames();
void Set_Alt_Mnemonics();
// The text of a register-table row in the assembly ("" for row 0 and rows outside the table).
const char *Asm_Reg_Name(int32_t row);
// Reserves general register n and returns its row.
int32_t Reserve_GPR(int32_t n);

// Function descriptors and TOC entries, kept as name lists for emission.
struct FUNC_DESC {
    const char *name;  // entry name in its "." form
    FUNC_DESC *next;
    int32_t flags;     // 1 emit in this file, 2 global
};
struct TOC_REC {
    const char *name;
    TOC_REC *next;
    int32_t flags;
};
extern FUNC_DESC *Func_Descs;
extern TOC_REC *TOC_Recs;

FUNC_DESC *Note_Func_Desc(const char *name, int32_t global, int32_t emit_here);
void Add_TOC(const char *name, int32_t flags);
void EmiT_TOC(FILE *stream, const char *name, int32_t flags);
void Flush_TOC(FILE *stream);
void Emit_Desc_Ref(FILE *stream, const FUNC_DESC *desc, int32_t mode);
void Emit_Func_Descs(FILE *stream, int32_t all);

// Every setting, register row, register set and mnemonic that configuration changes, back to
// its start value (Pre_Configure begins with it, so runs in one process are independent).
void Configure_Reset();
