// Writing into the current family row through its roles: every option that passes text on to
// a tool names a role, and the role picks the tool slot of the row whose user options grow.
#include "driver/target/family_row.h"

#include "driver/run/driver_state.h"
#include "driver/run/scratch_buffer.h"

ToolSlot &role_slot(int role) {
  FamilyRow &row = drv_row();
  return row.slots[row.roles[role]];
}

void role_append(int role, std::initializer_list<std::string> texts) {
  strvar_append(role_slot(role).user, texts);
}

void fe_append(std::initializer_list<std::string> texts) {
  role_append(ROLE_C_FE, texts);
  role_append(ROLE_CXX_FE, texts);
}
