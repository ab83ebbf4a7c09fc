// Escaping of names in the quoted strings of the stabs and AIX stabx writers.
#include "debuginfo/stab_quote.h"

void Stab_Put_Quoted(FILE *f, const char *text) {
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : ""); *p; p++) {
        if (*p == '"' || *p == '\\') fprintf(f, "\\%c", *p);
        else if (*p < 0x20 || *p == 0x7f) fprintf(f, "\\%03o", unsigned(*p));
        else fputc(*p, f);
    }
}
