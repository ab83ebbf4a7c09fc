// The unit file reader: header, description text and procedure records, with every check of the
// layout counted as an error at the current line.
#include "optimizer/ipa/ipa_data.h"

#include "core/diag/diag.h"

void Ipa_Reader(IPA_FILE *) { VX_INTERNAL_ERROR("%s: not built yet", "Ipa_Reader"); }

char *Find_I_Marker() { VX_INTERNAL_ERROR("%s: not built yet", "Find_I_Marker"); }

char *ipa_read_word() { VX_INTERNAL_ERROR("%s: not built yet", "ipa_read_word"); }

IPA_PROC *Read_I_File(IPA_FILE *) { VX_INTERNAL_ERROR("%s: not built yet", "Read_I_File"); }
