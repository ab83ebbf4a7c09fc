// Stand-in macro-information reader: the records are read to the end of the stream and not
// kept, until the DWARF 2 writer's macro table exists.
#include "debuginfo/macro_info.h"

void read_macro_info_table(FILE *stream) {
    char buffer[4096];
    while (fread(buffer, 1, sizeof buffer, stream) == sizeof buffer) {
    }
}
