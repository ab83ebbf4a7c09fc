// mkipa: writes the unit file a fixture describes.
//   mkipa FIXTURE -o FILE.I [--ir IRFIXTURE]       the fixture, with what the IR file decides
//   mkipa --minimal IRFIXTURE -o FILE.I [--order A,B,...]
// A bad fixture gives "FIXTURE:LINE: message" on standard error and status 1.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ipawrite/ipawrite.h"

namespace {

// Reads the whole file in binary mode, so the bytes reach the builder unchanged. A failed open is
// reported here with its path, which leaves the caller just the exit status to return.
bool read_text(const char *path, std::string &text) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        fprintf(stderr, "%s: cannot open\n", path);
        return false;
    }
    std::stringstream s;
    s << f.rdbuf();
    text = s.str();
    return true;
}

// Empty pieces are kept: "A,,B" gives "A", "" and "B", and an empty list gives one empty name.
std::vector<std::string> split_commas(const std::string &list) {
    std::vector<std::string> names;
    size_t pos = 0;
    for (;;) {
        size_t c = list.find(',', pos);
        names.push_back(list.substr(pos, c == std::string::npos ? std::string::npos : c - pos));
        if (c == std::string::npos) return names;
        pos = c + 1;
    }
}

int usage() {
    fprintf(stderr, "usage: mkipa FIXTURE -o FILE.I [--ir IRFIXTURE]\n"
                    "       mkipa --minimal IRFIXTURE -o FILE.I [--order NAME,...]\n");
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    const char *in = nullptr, *out = nullptr, *ir_path = nullptr, *order = nullptr;
    bool minimal = false;
    for (int i = 1; i < argc; i++) {
        // An option that needs a value but stands last fails its i + 1 test, falls through to the
        // end of the chain and gives the usage text.
        if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[++i];
        else if (strcmp(argv[i], "--ir") == 0 && i + 1 < argc) ir_path = argv[++i];
        else if (strcmp(argv[i], "--order") == 0 && i + 1 < argc) order = argv[++i];
        else if (strcmp(argv[i], "--minimal") == 0) minimal = true;
        else if (!in && argv[i][0] != '-') in = argv[i];
        else return usage();
    }
    // --ir is refused with --minimal because the input is then itself the IR fixture, and --order
    // has a meaning just for the minimal form.
    if (!in || !out || (minimal && ir_path) || (!minimal && order)) return usage();

    // The IR fixture: the one given with --ir, or under --minimal the input itself.
    const char *ir_fixture = minimal ? in : ir_path;
    // Declared outside the block because build() receives its address further down.
    irw::Output ir;
    if (ir_fixture) {
        std::string text;
        if (!read_text(ir_fixture, text)) return 1;
        ir = irw::build(text);
        if (!ir.ok) {
            fprintf(stderr, "%s:%d: %s\n", ir_fixture, ir.line, ir.message.c_str());
            return 1;
        }
    }
    ipw::Output o;
    if (minimal) {
        o = ipw::build_minimal(ir, order ? split_commas(order) : std::vector<std::string>{});
    } else {
        std::string text;
        if (!read_text(in, text)) return 1;
        o = ipw::build(text, ir_fixture ? &ir : nullptr);
    }
    if (!o.ok) {
        fprintf(stderr, "%s:%d: %s\n", in, o.line, o.message.c_str());
        return 1;
    }
    // The output is opened after the build has succeeded, so a bad fixture leaves an existing file
    // as it was.
    FILE *w = fopen(out, "wb");
    if (!w) {
        fprintf(stderr, "%s: cannot write\n", out);
        return 1;
    }
    bool good = fwrite(o.bytes.data(), 1, o.bytes.size(), w) == o.bytes.size();
    // Buffered bytes may reach the disk as late as fclose, so a full disk can show up here after
    // fwrite reported success.
    if (fclose(w) != 0) good = false;
    if (!good) {
        fprintf(stderr, "%s: cannot write\n", out);
        return 1;
    }
    return 0;
}
