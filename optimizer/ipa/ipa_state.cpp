// The one solve's state and its reset.
#include "optimizer/ipa/ipa_data.h"
#include "optimizer/ipa/ipa.h"

#include <cstdlib>

IPA_RUN Ipa_Run = [] {
    IPA_RUN r{};
    // Negative means unset, so Ipa_Solve fills in IR_Language; a zero would be kept as the
    // language.
    r.language = -1;
    return r;
}();

void Ipa_Reset() {
    if (Ipa_Run.in) fclose(Ipa_Run.in);
    if (Ipa_Run.j_out) fclose(Ipa_Run.j_out);
    if (Ipa_Run.j_in) fclose(Ipa_Run.j_in);
    if (Ipa_Run.chunks) ipa_free_all();
    free(Ipa_Run.buf);
    free(Ipa_Run.word);
    // Forgets the closed files and freed buffers, so a repeated reset cannot release them twice.
    Ipa_Run = IPA_RUN{};
    Ipa_Run.language = -1;
    Ipa_Program_Whole = 0;
}
