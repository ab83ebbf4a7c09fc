// Option files: every argument "-dFILE" or "-d FILE" is replaced by the words of FILE, and the
// scan starts again from the first argument, so option files may name further option files.
// At most 31 "-d" arguments are taken in all; the 32nd ends the run.
#include "assembler/frame/asm_state.h"
#include "assembler/frame/command_line.h"

#include <cstdio>

bool split_option_words(const std::string &text, std::vector<std::string> &words) {
    size_t i = 0, n = text.size();
    auto is_word_char = [](unsigned char c) { return c > ' ' && c != 0x7f; };
    while (i < n) {
        if (!is_word_char(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) return false;
            i = end + 2;
            continue;
        }
        std::string word;
        while (i < n && is_word_char(static_cast<unsigned char>(text[i]))) {
            char c = text[i++];
            if (c == '"' || c == '\'') {
                // A quoted part runs to the same quote (or the end of the file), blanks included.
                size_t close = text.find(c, i);
                if (close == std::string::npos) close = n;
                word.append(text, i, close - i);
                i = close < n ? close + 1 : n;
            } else {
                word.push_back(c);
            }
        }
        words.push_back(word);
    }
    return true;
}

static bool read_whole_file(const std::string &name, std::string &text) {
    FILE *f = fopen(name.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

void asm_expand_option_files() {
    std::vector<std::string> &args = g_asm.args;
    int count = 0;
    size_t i = 1;
    while (i < args.size()) {
        if (args[i].compare(0, 2, "-d") != 0) {
            ++i;
            continue;
        }
        std::string name = args[i].substr(2);
        size_t taken = 1;
        if (name.empty()) {
            if (i + 1 >= args.size()) {  // a lone "-d" at the end stays as it is
                ++i;
                continue;
            }
            name = args[i + 1];
            taken = 2;
        }
        if (++count > ASM_MAX_OPTION_FILES) {
            // No object exists, so this must not end as a success.
            fprintf(asm_out, "(E) \"<cmd-line>\"; Too many -d's in command line\n");
            asm_exit(1);
        }
        std::string text;
        if (!read_whole_file(name, text)) {
            fprintf(asm_err, "vxcasm: can't open %s\n", name.c_str());
            asm_exit(1);
        }
        std::vector<std::string> words;
        if (!split_option_words(text, words)) {
            fprintf(asm_err, "vxcasm: unclosed comment in option file\n");
            asm_exit(1);
        }
        args.erase(args.begin() + i, args.begin() + i + taken);
        args.insert(args.begin() + i, words.begin(), words.end());
        i = 1;
    }
}
