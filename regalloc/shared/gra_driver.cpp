// The full global allocator's entry. Until colouring exists this is a scaffold: global detection
// runs as the full allocator will run it (its tables are checked through its dumps and then
// freed), then the simple allocator's detection gives the globals memory homes and every block
// goes to the simple binder in strict mode, so that block optimisation and both scheduling
// passes still run as the controls ask and the code is correct.
#include "regalloc/shared/gra_driver.h"

#include "core/diag/trace.h"
#include "core/run/phase.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/shared/gra.h"
#include "regalloc/simple/simple_alloc.h"

// Still missing: live ranges, priority colouring, spill code, pre-bound globals and
// interprocedural register usage (the colouring issue removes the scaffold).
void GRA_Driver() {
    const char *saved_phase = Cur_Phase_Name;
    Cur_Phase_Name = "Global Detection";
    Find_Globals();
    Post_Phase_Dumps("Global Detection", 13);
    Cur_Phase_Name = saved_phase;
    Free_Global_Tables();
    Simple_Global_Detection();
    Use_Simple_GRA = 0;
    Use_Simple_Binder = 1;
    Strict_Binding_Mode = 1;
    Simple_Allocator_Chosen = 0;
}
