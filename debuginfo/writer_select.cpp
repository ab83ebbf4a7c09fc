// The test switches that install a further debug writer in place of the DWARF 2 writer.
#include "debuginfo/writer_select.h"

#include "core/diag/trace.h"
#include "core/run/configure.h"
#include "debuginfo/hooks.h"

namespace {

struct WRITER_ROW {
    int32_t switch_number;
    void (*install)();  // null: no writer yet, the DWARF 2 writer stays
};

const WRITER_ROW Writer_Rows[] = {
    {191, Install_Stabs_Dbg_Hooks},
    {192, Install_Aix_Dbg_Hooks},
    {193, Install_Dwarf1_Hooks},
    {194, Install_CV_Dbg_Hooks},
    {195, Install_Qxv_Dbg_Hooks},
};

}  // namespace

void Select_Test_Debug_Writer() {
    if (Object_Format == OFORM_XML) return;
    for (const WRITER_ROW &row : Writer_Rows) {
        if (!Trace_On(TK_SWITCH, row.switch_number)) continue;
        if (!row.install) return;
        // The writers' installers fill slots 1 to 11 only: the empty set clears the others.
        Install_Null_Hooks();
        row.install();
        return;
    }
}
