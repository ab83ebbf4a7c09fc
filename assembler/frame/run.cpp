// The main program of vxcasm as one list of steps: signal handlers, description directory,
// run state, command line, pass 1, the processor-flags symbol, files, pass 2, summary and
// exit. Fatal messages and signals may end the run at any step; they remove a partial object.
#include "assembler/frame/run.h"

#include "assembler/frame/asm_state.h"
#include "assembler/frame/command_line.h"
#include "assembler/object/dwarf_gen.h"
#include "assembler/frame/listing.h"
#include "assembler/macros/macros.h"
#include "assembler/frame/messages.h"
#include "assembler/object/object_output.h"
#include "assembler/statements/pass1.h"
#include "assembler/statements/pass2.h"
#include "assembler/frame/record_streams.h"
#include "assembler/expr/sections.h"
#include "assembler/statements/symbol_directives.h"
#include "assembler/expr/symbols.h"
#include "assembler/frame/variant_report.h"
#include "dvs/iset/install.h"
#include "dvs/iset/tables.h"
#include "dvs/program_path.h"
#include "dvs/reader.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace {

// Ends through _exit, which skips atexit handlers and stdio flushing, so whatever must still
// happen is done by the two calls before it.
void on_interrupt(int) {
    msg_flush_from_signal();
    discard_object_from_signal();
    _exit(1);
}

void on_fatal_signal(int sig) {
    // Only async-signal-safe calls: the text is built by hand and written directly.
    msg_flush_from_signal();
    // 32 bytes are enough: 7 for "Signal ", at most 11 digits and 8 for the tail make 26.
    char buf[32] = "Signal ";
    size_t n = 7;
    char digits[12];
    int d = 0;
    unsigned v = static_cast<unsigned>(sig);
    // Digits come out lowest first and are copied back in reverse: 15 is stored as '5', '1' and
    // written as "15". The do-while makes a zero still give one digit.
    do {
        digits[d++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && d < 11);
    while (d) buf[n++] = digits[--d];
    // The 8 bytes leave out the terminating NUL, which write does not need because it gets the
    // length n.
    memcpy(buf + n, " caught\n", 8);
    n += 8;
    ssize_t ignored = write(1, buf, n);
    (void)ignored;
    discard_object_from_signal();
    _exit(1);
}

void install(int sig, void (*handler)(int)) {
    struct sigaction old;
    // A signal that was already ignored when the program started stays ignored, as for a
    // background job whose shell turned SIGINT off.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// Strips the directory and then a ".exe" or ".EXE" ending: "bin/vxcasm.exe" gives "vxcasm". A
// mixed-case ending such as ".Exe" stays, and a path ending in a slash gives an empty name.
std::string program_base_name(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t n = base.size();
    if (n >= 4 && (base.compare(n - 4, 4, ".EXE") == 0 || base.compare(n - 4, 4, ".exe") == 0))
        base.erase(n - 4);
    return base;
}

// Doubles the buffer from 256 bytes for as long as getcwd reports ERANGE. Any other failure, such
// as a removed directory, gives an empty string instead of ending the run.
std::string current_directory() {
    std::string buf(256, '\0');
    for (;;) {
        if (getcwd(&buf[0], buf.size())) return std::string(buf.c_str());
        if (errno != ERANGE) return std::string();
        buf.resize(buf.size() * 2);
    }
}

// Runs before pass 1 and again before the listing is opened for pass 2, so a title or subtitle
// left over from the first pass does not reach the second.
void reset_title_and_using() {
    std::string name = g_asm.source_name;
    // Only a very long name loses its directory part; one without a slash is kept whole whatever
    // its length.
    if (name.size() > 8176) {
        size_t slash = name.rfind('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
    }
    g_asm.title = "ASSEMBLY LISTING OF " + name + "\n";
    g_asm.subtitle.clear();
    using_table_reset();
}

// Must run before pass 1, so that the saved copy holds the switches as they stood before any
// source statement was processed.
void copy_run_switches() {
    g_asm.saved.listing_on = g_asm.listing_on;
    g_asm.saved.warnings_on = g_asm.warnings_on;
    for (int i = 0; i < FLAG_ROWS; ++i) g_asm.saved.flags[i] = g_asm.flags[i];
}

void write_summary() {
    // A run without errors and warnings prints no summary at all, even when the summary is
    // switched on.
    if (g_asm.errors + g_asm.warnings == 0 || !g_asm.summary_on) return;
    if (msg_header_pending() && !g_asm.listing_is_tty) msg_header_write();
    // A message level of 3 marks only the warnings as suppressed; from 4 up both counts are
    // marked. The counts themselves are printed either way.
    std::string line = " Errors: " + std::to_string(g_asm.errors) +
                       (g_asm.message_level > 3 ? " (suppressed)" : "") +
                       ", Warnings: " + std::to_string(g_asm.warnings) +
                       (g_asm.message_level > 2 ? " (suppressed)" : "") + "\n";
    write_message_line(asm_err, line);
    // The listing gets its own copy only when it is not a terminal, where the line would otherwise
    // appear a second time.
    if (g_asm.listing_enabled && !g_asm.listing_is_tty && g_asm.listing)
        write_message_line(g_asm.listing, "\n" + line);
}

}  // namespace

void install_signal_handlers() {
    install(SIGINT, on_interrupt);
    install(SIGTERM, on_fatal_signal);
    install(SIGABRT, on_fatal_signal);
    install(SIGSEGV, on_fatal_signal);
    install(SIGILL, on_fatal_signal);
}

// Each argument counts with its trailing blank, and the first one that brings the total to 128
// ends the line, so the result has at most 127 characters. Arguments of 100 and 30 characters give
// totals of 101 and 132: only the first is kept, and shorter ones after it are dropped too.
std::string join_command_line(const std::vector<std::string> &args) {
    std::string line;
    size_t total = 0;
    for (const std::string &a : args) {
        total += a.size() + 1;
        if (total >= 128) break;
        line += a;
        line += ' ';
    }
    return line;
}

std::string listing_date_text() {
    static const char *days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char buf[64];
    // tm_year counts from 1900, so 100 prints as 2000. The day is padded with a blank to two
    // places, which keeps the columns of the text fixed.
    snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %d\n", days[t.tm_wday % 7],
             months[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    return buf;
}

int asm_run_passes() {
    create_predefined_sections();
    define_command_line_symbols();
    copy_run_switches();
    reset_title_and_using();
    macro_stack_alloc(g_asm.maxdepth);
    define_builtin_macros();
    pass1();
    rec_rewind();
    // Defined only after pass 1, when the symbols of the source are already known. A failure is
    // kept as a clash, and the value is then not set after pass 2 either.
    bool procflags_defined = define_procflags_symbol(dvs_install.proc_flags);
    g_asm.procflags_clash = !procflags_defined;
    resolve_equates();
    sort_merge_blocks();
    // Dropping the debug sections wins over generating them. With debug_g alone, a source that
    // already uses debug sections ends in fatal 506 rather than getting a second set.
    if (g_asm.drop_debug) drop_debug_sections();
    else if (g_asm.debug_g && debug_sections_used()) asm_fatal(506);
    else if (g_asm.debug_g) dwarf_generate();
    reset_title_and_using();
    // Pass 2 does not read the source stream, so it is closed here, except standard input. The
    // null pointer keeps later code from using a closed stream.
    if (g_asm.source && g_asm.source != stdin) fclose(g_asm.source);
    g_asm.source = nullptr;
    open_listing();
    // When the object would be the source file itself, the request is withdrawn before open_object
    // can touch that file, and the clash is remembered.
    if (!g_asm.object_clash && g_asm.object_wanted && object_is_source()) {
        g_asm.object_wanted = false;
        g_asm.object_clash = true;
    } else if (g_asm.object_wanted) {
        open_object();
        g_asm.fixed_line = 99999;
        obj_begin(g_asm.object, g_asm.little_endian);
        g_asm.fixed_line = 0;
    }
    pass2();
    // The symbol gets its value only now, after pass 2 has gone through the statements, and before
    // obj_finish completes the object.
    if (procflags_defined) set_procflags_value(dvs_install.proc_flags);
    if (g_asm.object) {
        g_asm.fixed_line = 99999;
        obj_finish();
    }
    if (g_asm.listing_enabled && (g_asm.flags[FLAG_X] || g_asm.flags[FLAG_S])) {
        g_asm.fixed_line = 88888;
        list_symbols(g_asm.listing);
    }
    write_summary();
    write_left_out_count();
    g_asm.fixed_line = 77777;
    if (g_asm.flags[FLAG_V]) variant_report(stdout, g_asm.flags[FLAG_F] != 0);
    variant_selftest(stdout, g_asm.selftest_mode);
    fflush(stdout);
    if (g_asm.listing && g_asm.listing_is_file) {
        if (fflush(g_asm.listing) != 0) check_stream(g_asm.listing);
        check_stream(g_asm.listing);
    } else if (g_asm.listing) {
        fflush(g_asm.listing);
    }
    // Errors alone decide the status: warnings still give 0 and a closed object. After errors the
    // object is discarded unless keep_object asks for it, and the status is 1 in both cases.
    if (g_asm.errors) {
        if (g_asm.keep_object) close_object();
        else discard_object();
        return 1;
    }
    close_object();
    return 0;
}

void asm_main(int argc, char **argv) {
    asm_reset();
    variant_selftest_reset();
    // A null entry becomes an empty string, and an empty list gets the program's name, so args[0]
    // exists for all the steps below.
    for (int i = 0; i < argc; ++i) g_asm.args.push_back(argv[i] ? argv[i] : "");
    if (g_asm.args.empty()) g_asm.args.push_back("vxcasm");
    // A program path that cannot be found (odd argument 0) falls back to the name as given.
    g_asm.program_path = find_program_path(g_asm.args[0].c_str());
    if (g_asm.program_path.empty()) g_asm.program_path = g_asm.args[0];
    g_asm.args[0] = g_asm.program_path;
    install_signal_handlers();
    g_asm.program_name = program_base_name(g_asm.program_path);
    dvs_init("PPC", g_asm.program_path.c_str());

    g_asm.cwd = current_directory();
    dvs_clear_tables();
    dvs_install_reset();
    g_asm.date_text = listing_date_text();
    g_asm.current_file = "STDIN";

    // Joined while args[0] still holds the full program path; only afterwards is it replaced by
    // the base name. Swapping the two lines would change the recorded command line.
    g_asm.command_line = join_command_line(g_asm.args);
    g_asm.args[0] = g_asm.program_name;

    // These defaults must come before option parsing, or they would overwrite what the options put
    // there.
    g_asm.little_endian = false;
    g_asm.endian_fixed = false;
    std::string flag_list;
    bool flags_given = false;
    asm_parse_options(flag_list, flags_given);
    // The flag list is collected over the whole command line and applied once, after the last
    // option.
    if (flags_given) apply_flag_list(flag_list);
    asm_exit(asm_run_passes());
}
