// The source listing is opened with the file header and read as the emitted lines advance.
#include "codegen/output/source_listing.h"

#include "core/diag/diag.h"

FILE *Source_Listing_File = nullptr;
int Source_Listing_Next = 1;

void Open_Source_Listing(const char *name) {
    Source_Listing_Reset();
    Source_Listing_File = fopen(name, "r");
    if (!Source_Listing_File) Report_Msg(MSG_CANT_OPEN_TEMP, name);
}

void Source_Listing_Reset() {
    if (Source_Listing_File) fclose(Source_Listing_File);
    Source_Listing_File = nullptr;
    Source_Listing_Next = 1;
}
