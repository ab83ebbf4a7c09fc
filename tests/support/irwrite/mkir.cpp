// mkir: writes the IR file a fixture describes. "mkir fixture.ir -o out.B"; a bad fixture gives
// "fixture.ir:LINE: message" on standard error and status 1.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/irwrite/irwrite.h"

int main(int argc, char **argv) {
    const char *in = nullptr, *out = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[++i];
        else if (!in) in = argv[i];
        else in = nullptr, i = argc;
    }
    if (!in || !out) {
        fprintf(stderr, "usage: mkir fixture.ir -o out.B\n");
        return 1;
    }
    std::ifstream f(in, std::ios::binary);
    if (!f) {
        fprintf(stderr, "%s: cannot open\n", in);
        return 1;
    }
    std::stringstream text;
    text << f.rdbuf();
    irw::Output o = irw::build(text.str());
    if (!o.ok) {
        fprintf(stderr, "%s:%d: %s\n", in, o.line, o.message.c_str());
        return 1;
    }
    FILE *w = fopen(out, "wb");
    if (!w || fwrite(o.bytes.data(), 1, o.bytes.size(), w) != o.bytes.size() || fclose(w) != 0) {
        fprintf(stderr, "%s: cannot write\n", out);
        return 1;
    }
    return 0;
}
