// The solver's driver: its steps in order, each under its phase name so that a fatal report says
// where it stopped, with the run ended after any step that counted an error. Everything the steps
// allocate goes at the end; the J data they leave in memory is not part of that storage.
#include "optimizer/ipa/ipa_data.h"

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/ir/ir_file.h"
#include "core/run/phase.h"
#include "core/support/paths.h"

namespace ipa_solve_impl {

void read_unit_file() { Ipa_Reader(Ipa_Run.file); }

struct SOLVE_STEP {
    const char *phase;
    void (*run)();
};

const SOLVE_STEP Solve_Steps[] = {
    {"Reader", read_unit_file},
    {"mark_calls_from_outside", mark_calls_from_outside},
    {"make_com_units", make_com_units},
    {"make_beta", make_beta},
    {"traverse_beta", traverse_beta},
    {"alias_among_formals", alias_among_formals},
    {"copy_to_globals", copy_to_globals},
    {"make_glob_vectors", make_glob_vectors},
    {"compute_glob_vectors", compute_glob_vectors},
    {"make_call_vectors", make_call_vectors},
    {"write_call_vectors", write_call_vectors},
};

}  // namespace ipa_solve_impl

using namespace ipa_solve_impl;

void mark_calls_from_outside() {
    for (IPA_PROC *p = Ipa_Run.file ? Ipa_Run.file->procs : nullptr; p; p = p->file_next)
        for (int32_t c = 0; c < p->call_count; c++) {
            IPA_PROC *callee = p->calls[c].callee;
            if (callee && (callee->flags & PROC_DEFINED) && callee->file != p->file)
                callee->flags |= PROC_CALLED_OUTSIDE;
        }
}

void Ipa_Solve(const char *ir_name) {
    Trace_File = stdout;
    auto *file = static_cast<IPA_FILE *>(ipa_alloc(sizeof(IPA_FILE)));
    file->i_name = Path_Change_Ext(ir_name, "I");
    file->j_name = Path_Change_Ext(ir_name, "J");
    file->index = 0;
    Ipa_Run.file = file;
    if (Ipa_Run.language < 0) Ipa_Run.language = IR_Language;

    const char *caller_phase = Cur_Phase_Name;
    const size_t count = sizeof Solve_Steps / sizeof Solve_Steps[0];
    for (size_t s = 0; s < count; s++) {
        Cur_Phase_Name = Solve_Steps[s].phase;
        Solve_Steps[s].run();
        if (s + 1 < count && Error_Count != 0) Ipa_Stop();
    }

    ipa_free_all();
    Cur_Phase_Name = caller_phase;
}

void Ipa_Stop() {
    fflush(stdout);
    fflush(stderr);
    if (Stop_Hook) Stop_Hook();
    Vx_Exit(1);
}
