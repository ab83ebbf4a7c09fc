// The banner names the compiler, the front end and the options, in comment lines that every
// dialect but the XML description accepts; the header and trailer themselves are the
// emitter's. The data collected in the second output lands last, behind the trailer.
#include "core/run/back_end.h"

#include <cstdio>
#include <cstring>

#include "codegen/output/common_blocks.h"
#include "codegen/output/file_begin_end.h"
#include "codegen/output/final_copy.h"
#include "codegen/output/xml_hooks.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_header.h"
#include "core/run/outputs.h"
#include "core/support/paths.h"
#include "core/run/phase.h"
#include "core/run/run.h"
#include "regalloc/shared/ira.h"

const char *Language_Name(int32_t code) {
    static const char *const names[] = {"FORTRAN", "KNR_C", "ANSI_C", "ANSI_C++", "CFRONT_C++"};
    return code >= 1 && code <= 5 ? names[code - 1] : "Unknown Language";
}

void Set_Options_Text() {
    Options_Text = Cmd_Line_Options_String && *Cmd_Line_Options_String ? Cmd_Line_Options_String : "none";
}

void Init_Back_End(int32_t units) {
    FILE *f = Asm_Out_File;
    const char *base = Path_Base_Name(Src_File_Name);
    if (Object_Format != OFORM_XML) {
        const char *c = "#";
        fprintf(f, "%s\t Varnel C/C++ PowerPC Compiler\n", c);
        fprintf(f, "\t%s\t\"Orvane Labs %s Front End %s; Back End %s\"\n", c, Language_Name(IR_Language),
                FE_Version ? FE_Version : "", "3.5.11  ");
        fprintf(f, "\t%s\t\"%s\"\n", ".file", base);
        fprintf(f, "%s\tOptions: %s\n", c, Options_Text);
        if (strcmp(base, Src_File_Name) != 0) fprintf(f, "%s\tSource File: %s\n", c, Src_File_Name);
    } else {
        Init_Hook_Noop(f, Src_File_Name);
    }
    Reset_Common_Blocks();
    Emit_File_Begin();
    if (units >= 2) Init_IRA(units);
    else if (Ctrl_Int(CTRL_reg) > 1) Reg_Level_Cap = 1;
}

void Emit_Data() {
    Cur_Phase_Name = "Emit_Data";
    Emit_File_End();
    if (IR_Language == 1) Emit_Common_Blocks();
    if (Object_Format == OFORM_XML) Emit_Object_End(Asm_Out_File);
    Copy_Temp_Asm_File();
}
