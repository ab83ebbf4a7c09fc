// The option scanner and what each option sets, followed by the checks after the options:
// -V and -P alone, the one source file (tried again with ".src"), standard input, and the
// object and module names derived from the source.
#include "assembler/frame/command_line.h"

#include "assembler/frame/asm_state.h"
#include "assembler/frame/messages.h"
#include "assembler/frame/record_streams.h"
#include "assembler/frame/variant_list.h"
#include "dvs/iset/install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstring>

// Turns the words of the command line into settings in g_asm and leaves the source open for
// reading. asm_parse_options drives it: asm_getopt yields one letter at a time,
// option_with_argument handles the letters that need an argument, and the file names are settled
// once the letters are read. The -f lists are only collected here and handed back to the caller.
// Most errors end the run on the spot, while parse_q_option and select_processor return failure
// and leave the ending to their caller.
static const char USAGE_TEXT[] =
    " [-d optFile] [-Dsym[=value]] [-E] [-f flag_list] [-g] \n"
    "\t[-I include_dir] [-k] [-l[list_file]] [-o obj_file] [-p proc] \n"
    "\t[-P] [-Q opt] [-s] [-V] [-w] source_file\n";

static const char BANNER_PRODUCT[] = "Varnel PowerPC Assembler\tVersion";
static const char BANNER_VERSION[] = "3.5.4 ";
static const char BANNER_NOTICE1[] = "Part of the vxc PowerPC cross tool chain.";
static const char BANNER_NOTICE2[] = "Assembles PowerPC source into ELF32 relocatable objects.";

void print_usage(FILE *stream) {
    fprintf(stream, "\nUsage:  %s%s\n", g_asm.program_name.c_str(), USAGE_TEXT);
}

void usage_error() {
    print_usage(asm_err);
    asm_exit(1);
}

// "-D": a symbol name, optionally "=" and a signed decimal integer.
static void parse_define(const std::string &arg) {
    size_t i = 0;
    auto name_start = [](unsigned char c) { return isalpha(c) || c == '_' || c == '.'; };
    auto name_char = [](unsigned char c) { return isalnum(c) || c == '_' || c == '.'; };
    if (arg.empty() || !name_start(static_cast<unsigned char>(arg[0]))) {
        fprintf(asm_err, "-D option missing symbol name!\n");
        usage_error();
    }
    while (i < arg.size() && name_char(static_cast<unsigned char>(arg[i]))) ++i;
    // A bare "-Dsym" keeps the value 1.
    AsmPredef def{arg.substr(0, i), 1};
    if (i < arg.size()) {
        bool ok = arg[i] == '=';
        size_t j = i + 1;
        bool negative = false;
        if (ok && j < arg.size() && (arg[j] == '+' || arg[j] == '-')) negative = arg[j++] == '-';
        // An "=" or a sign with no digit after it is refused here, as in "-Dx=" and "-Dx=-".
        ok = ok && j < arg.size();
        uint64_t value = 0;
        for (; ok && j < arg.size(); ++j) {
            if (!isdigit(static_cast<unsigned char>(arg[j]))) ok = false;
            else value = value * 10u + static_cast<uint64_t>(arg[j] - '0');
            // Testing after each digit keeps value within 32 bits before the next multiplication,
            // so the 64-bit sum cannot wrap however long the number is. 4294967295 passes,
            // 4294967296 does not.
            if (value > 0xffffffffu) ok = false;  // more than 32 bits is no integer here
        }
        if (!ok) {
            fprintf(asm_err, "-D value must be integer\n");
            usage_error();
        }
        // The sign is applied modulo 2^32, so "-Dx=-1" gives 0u - 1 = 0xffffffff, stored as -1;
        // "-Dx=4294967295" stores the same value.
        uint32_t low = static_cast<uint32_t>(value);
        def.value = static_cast<int32_t>(negative ? 0u - low : low);
    }
    g_asm.predefs.push_back(def);
}

// A leading 'm' selects the form "ms" plus message numbers such as "ms A500,A501"; anything else
// is read as single letters. Settings made before a refused item stay in force, so a caller that
// carries on after false keeps them.
bool parse_q_option(const std::string &arg) {
    auto sep = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    size_t i = 0, n = arg.size();
    while (i < n && sep(arg[i])) ++i;
    if (i < n && arg[i] == 'm') {
        ++i;
        while (i < n && sep(arg[i])) ++i;
        if (i >= n || arg[i] != 's') return false;
        ++i;
        int numbers = 0;
        for (;;) {
            while (i < n && sep(arg[i])) ++i;
            if (i >= n) break;
            if (arg[i] != 'A' || i + 1 >= n || !isdigit(static_cast<unsigned char>(arg[i + 1]))) {
                fprintf(asm_err, "Illegal message number\n");
                return false;
            }
            long long number = 0;
            for (++i; i < n && isdigit(static_cast<unsigned char>(arg[i])); ++i) {
                number = number * 10 + (arg[i] - '0');
                // The test runs per digit, so number never outgrows long long and the casts to int
                // below keep its value.
                if (number > INT_MAX) {
                    fprintf(asm_err, "Illegal message number\n");
                    return false;
                }
            }
            if (msg_is_fixed(static_cast<int>(number))) {
                fprintf(asm_err, "(A%04d) Invalid or non-discretionary message number\n",
                        static_cast<int>(number));
                return false;
            }
            msg_switch_off(static_cast<int>(number) - MSG_FIRST);
            ++numbers;
        }
        // "ms" without a number is refused without a text of its own.
        return numbers > 0;
    }
    for (; i < n; ++i) {
        char c = arg[i];
        if (sep(c)) continue;
        // The letters e and w only ever raise message_level, to 4 and 3, so "ew" and "we" both end
        // at 4.
        if (c == 'F') g_asm.names_as_written = true;
        else if (c == 'e') g_asm.message_level = g_asm.message_level < 4 ? 4 : g_asm.message_level;
        else if (c == 's') g_asm.summary_on = false;
        else if (c == 'w') g_asm.message_level = g_asm.message_level < 3 ? 3 : g_asm.message_level;
        else return false;
    }
    return true;
}

// The name is compared in lower case and may end in "/f" or "/nf": "X/NF" becomes name "x" with
// suffix "nf". Another suffix or an empty name returns 0 before the install state is touched.
int select_processor(const std::string &given) {
    std::string name;
    for (char c : given) name.push_back(static_cast<char>(tolower(static_cast<unsigned char>(c))));
    std::string suffix;
    size_t slash = name.find('/');
    if (slash != std::string::npos) {
        suffix = name.substr(slash + 1);
        name.erase(slash);
        if (suffix != "f" && suffix != "nf") return 0;
    }
    if (name.empty()) return 0;
    // Once a processor is selected, a later request must name the same one. It may still add a
    // floating-point suffix, because the code below runs for a repeated name too.
    if (dvs_install.selected_name && name != dvs_install.selected_name) return 0;
    if (!dvs_install.selected_name) dvs_set_selected_variant(name.c_str());
    if (suffix == "f") dvs_set_float_wanted(1);
    if (suffix == "nf") dvs_set_no_float(1);
    return 1;
}

static bool readable_file(const std::string &name) {
    struct stat st;
    // Directories are excluded explicitly because on Linux fopen for reading accepts one and only
    // the later reads fail.
    return stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && access(name.c_str(), R_OK) == 0;
}

static void option_with_argument(char letter, const std::string &arg, std::string &flag_list) {
    switch (letter) {
    case 'D':
        parse_define(arg);
        break;
    case 'f':
        // Lists from several -f options are joined in order, so "-f a -f b" hands back "a,b". An
        // empty argument adds no letters, which is why the caller also needs flags_given.
        if (!flag_list.empty()) flag_list += ',';
        flag_list += arg;
        break;
    case 'I':
        if (arg.size() > ASM_MAX_INCLUDE_DIR) {
            fprintf(asm_err, "Include directory name too long. Maximum is %d\n", ASM_MAX_INCLUDE_DIR);
            asm_exit(1);
        }
        // The slash is added here because open_include puts directory and file name together
        // without a separator. The length test above counts the argument without it.
        g_asm.include_dirs.push_back(arg + "/");
        break;
    case 'o':
        g_asm.object_name = arg;
        break;
    case 'p':
        if (!select_processor(arg)) {
            fprintf(asm_err, "Unknown processor type specified - %s\n", arg.c_str());
            usage_error();
        }
        break;
    case 'Q':
        if (!parse_q_option(arg)) {
            fprintf(asm_err, "Illegal argument for -%c\n", 'Q');
            usage_error();
        }
        break;
    }
}

// The scan resumes where the last call stopped: pos 0 means a new word, another value the next
// letter in the same word. For "-gk" the first call returns 'g' and leaves pos at 2; the second
// returns 'k' and moves to the next word.
int asm_getopt(const std::vector<std::string> &args, const char *letters, AsmOptScan &scan,
               std::string &arg) {
    arg.clear();
    if (scan.pos == 0) {
        if (scan.index >= args.size()) return -1;
        const std::string &a = args[scan.index];
        // A lone "-" counts as the first non-option word and ends the scan.
        if (a.size() < 2 || a[0] != '-') return -1;
        scan.pos = 1;
    }
    const std::string &a = args[scan.index];
    char c = a[scan.pos++];
    scan.letter = c;
    bool last_in_word = scan.pos >= a.size();
    auto next_word = [&] {
        ++scan.index;
        scan.pos = 0;
    };
    // The colon is a marker in the letters string, not an option, so it must not match itself.
    const char *at = c == ':' ? nullptr : strchr(letters, c);
    if (!at) {
        if (last_in_word) next_word();
        return '?';
    }
    // With "l?" in the table, "-lout" gives "out" and "-l" an empty argument; the word after it is
    // never taken.
    if (at[1] == '?') {  // an argument only when attached
        arg = a.substr(scan.pos);
        next_word();
        return c;
    }
    if (at[1] != ':') {
        if (last_in_word) next_word();
        return c;
    }
    if (!last_in_word) {
        arg = a.substr(scan.pos);
        next_word();
    } else {
        next_word();
        // scan.letter still holds the option here, so the caller can name it in its message.
        if (scan.index >= args.size()) return ':';
        arg = args[scan.index];
        next_word();
    }
    // A leading '-' is refused for attached arguments too: "-o-x" yields ':'. It catches a
    // forgotten argument, as in "-o -g".
    return !arg.empty() && arg[0] == '-' ? ':' : c;
}

void asm_parse_options(std::string &flag_list, bool &flags_given) {
    std::vector<std::string> &args = g_asm.args;
    // Only argument 0 is present. Asking for nothing is not an error, so the usage goes to
    // standard output with status 0.
    if (args.size() <= 1) {
        print_usage(asm_out);
        asm_exit(0);
    }
    // Must come before the scan, since -Q can switch single messages off again.
    msg_enable_all();
    asm_expand_option_files();

    bool listing_given = false, object_given = false, list_wanted = false;
    bool v_first = false, any_option = false;
    AsmOptScan scan;
    for (;;) {
        std::string arg;
        int c = asm_getopt(args, ASM_OPTION_LETTERS, scan, arg);
        if (c == -1) break;
        // Only the first option counts: "-V -g" without a source ends with status 0 below, while
        // "-g -V" goes on to the standard input checks.
        if (!any_option) v_first = c == 'V';
        any_option = true;
        // 'L' is in the letter table, yet it is refused just like an unknown letter.
        if (c == '?' || c == 'L') usage_error();
        if (c == ':') {
            if (scan.letter == 'Q') {
                fprintf(asm_err, "-Q option needs an argument! - program aborted.\n");
                asm_exit(1);
            }
            fprintf(asm_err, "-%c option needs an argument!\n", scan.letter);
            usage_error();
        }
        switch (c) {
        case 'l':
            listing_given = true;
            g_asm.listing_name = arg;
            break;
        case 'o': object_given = true; option_with_argument(c, arg, flag_list); break;
        case 'f': flags_given = true; option_with_argument(c, arg, flag_list); break;
        case 'D': case 'I': case 'p': case 'Q': option_with_argument(static_cast<char>(c), arg, flag_list); break;
        case 'P': list_wanted = true; break;
        case 's': g_asm.drop_debug = true; break;
        case 'g': g_asm.debug_g = true; break;
        case 'k': g_asm.keep_object = true; break;
        case 'E': g_asm.little_endian = true; g_asm.endian_fixed = true; break;
        case 'w': g_asm.warnings_on = false; break;
        case 'V':
            fprintf(asm_err, "%s %s\n%s\n%s\n", BANNER_PRODUCT, BANNER_VERSION, BANNER_NOTICE1,
                    BANNER_NOTICE2);
            break;
        }
    }
    size_t i = scan.index;
    size_t sources = args.size() - i;

    if (v_first && sources == 0) asm_exit(0);
    if (list_wanted) {
        if (sources != 0) usage_error();
        list_variants();
        asm_exit(0);
    }
    if (sources > 1) usage_error();
    if (sources == 1) {
        std::string name = args[i];
        if (!readable_file(name)) {
            // The name is tried as written first. "prog" then becomes "prog.src", but a base name
            // that already has a dot comes back unchanged, which ends the search.
            std::string with_suffix = add_default_suffix(name, ".src");
            if (with_suffix == name || !readable_file(with_suffix)) {
                fprintf(asm_err, "%s: can't open %s\n", g_asm.program_name.c_str(), name.c_str());
                asm_exit(1);
            }
            name = with_suffix;
        }
        g_asm.source_name = name;
    }
    // Without -l there is no listing, and flags S and X lose their start-up values. The -f lists
    // have not been applied at this point.
    if (!listing_given) {
        g_asm.listing_enabled = false;
        g_asm.listing_on = false;
        g_asm.flags[FLAG_S] = 0;
        g_asm.flags[FLAG_X] = 0;
    }
    if (sources == 0) {
        if (isatty(0)) {
            fprintf(asm_err, "source input file absent\n");
            usage_error();
        }
        // Standard input has no name from which an object name could be derived.
        if (!object_given) {
            fprintf(asm_err, "object file needs name, use -o option.\n");
            usage_error();
        }
        g_asm.source = stdin;
        g_asm.source_is_stdin = true;
        g_asm.source_name = "STDIN";
    } else {
        g_asm.source = fopen(g_asm.source_name.c_str(), "r");
        if (!g_asm.source) {
            fprintf(asm_err, "could not open input source file %s\n", g_asm.source_name.c_str());
            usage_error();
        }
    }
    struct stat st;
    // The identity comes from the open stream, so it also covers redirected standard input.
    // same_as_source compares output names with it, which is why it must be recorded before the
    // outputs are opened.
    if (fstat(fileno(g_asm.source), &st) == 0) {
        g_asm.source_id.known = true;
        g_asm.source_id.dev = st.st_dev;
        g_asm.source_id.ino = st.st_ino;
    }
    // "dir/a.src" gives module "a"; with standard input the -o name supplies it.
    g_asm.module_name = asm_base_name(sources ? g_asm.source_name : g_asm.object_name);
    // The base name drops the directory, so "dir/a.src" produces "a.obj" in the current directory.
    if (!object_given) g_asm.object_name = asm_base_name(g_asm.source_name) + ".obj";
    if (sources && g_asm.debug_g && !g_asm.names_as_written)
        g_asm.source_name = full_source_name(g_asm.source_name);
    // -s wins whichever order the two options came in, because both are looked at only after the
    // scan.
    if (g_asm.drop_debug && g_asm.debug_g) {
        g_asm.debug_g = false;
        warn_ring_put(43);  // "Both -g and -s selected, -g ignored"
    }
}
