// .INCLUDE: every limit is checked before the file is opened or a record written, so a refused
// include leaves no level behind; the file is closed on every path.
#include "assembler/frame/asm_state.h"
#include "assembler/frame/command_line.h"
#include "assembler/statements/conditionals.h"
#include "assembler/object/dwarf_gen.h"
#include "assembler/expr/expressions.h"
#include "assembler/macros/macros.h"
#include "assembler/statements/pass1.h"
#include "assembler/frame/record_streams.h"
#include "assembler/statements/statement_syntax.h"

#include <sys/stat.h>

namespace {

char cur() { return g_cursor < g_line.size() ? g_line[g_cursor] : '\n'; }

int error(int code) {
    put_error_record(code, g_scan.msg_arg.c_str());
    return 1;
}

// The object would be written over the include file: it is not written, and pass 2 reports
// the clash at the end.
void check_object_clash(FILE *f) {
    if (g_asm.object_clash || !g_asm.object_wanted) return;
    struct stat object, included;
    if (stat(g_asm.object_name.c_str(), &object) != 0 || fstat(fileno(f), &included) != 0) return;
    if (object.st_dev == included.st_dev && object.st_ino == included.st_ino) {
        g_asm.object_wanted = false;
        g_asm.object_clash = true;
    }
}

}  // namespace

int include_directive() {
    skip_blanks();
    if (at_statement_end()) return error(1);
    if (cur() != '"') return error(110);
    ++g_cursor;
    g_scan.path_text = true;
    int token = scan_quoted('"');
    g_scan.path_text = false;
    if (token != TOK_STRING) return error(g_scan.message ? g_scan.message : 110);
    std::string name = g_scan.string_buf;
    skip_blanks();
    bool trailing = !at_statement_end();
    if (g_asm.include_depth >= INCLUDE_MAX_LEVEL || g_asm.include_opens >= INCLUDE_MAX_OPENS) return error(99);
    if (g_asm.mdepth > 0 && g_asm.mdepth + 1 > g_asm.maxdepth) return error(99);
    FILE *f = nullptr;
    if (open_include(name, &f) != 0) return error(50);
    ++g_asm.include_opens;
    check_object_clash(f);
    if (trailing) put_warning_record(134);

    // The .INCLUDE line, then the level of the file.
    warn_ring_flush();
    put_rec_half(REC_PLAIN);
    put_statement_header(2);
    put_rec_half(REC_INCLUDE_BEGIN);
    put_name_text(name);
    bool debug = dwarf_active();
    if (debug) {
        put_rec_half(REC_DEBUG_BEGIN);
        put_statement_header(0);
        dwarf_file_index(name);
    }
    std::string including = g_asm.current_file;
    int level_before = g_asm.level;
    int mdepth_before = g_asm.mdepth;
    std::string line_before = g_line;
    ++g_asm.include_depth;
    int my_level = g_asm.include_depth;
    ++g_asm.level;
    if (g_asm.level <= 3) g_asm.line[g_asm.level] = 0;
    g_asm.current_file = name;
    SourceReader reader;
    source_reader_open(reader, f);
    SourceReader *input_before = g_input_reader;
    g_input_reader = &reader;
    bool in_expansion = g_asm.mdepth > 0;
    if (in_expansion) push_include_level();  // the file occupies one expansion level

    int result = 1;
    while (read_source_line(reader, g_line)) {
        measure_line(g_line, true);
        if (pass1_statement() == -1) {
            result = -1;
            break;
        }
    }
    fclose(f);
    g_input_reader = input_before;
    if (in_expansion) pop_include_level();
    if (result == -1) return -1;  // .END inside the file ended the assembly

    if (debug) {
        put_rec_half(REC_DEBUG_END);
        put_statement_header(0);
    }
    // Constructs left open in the file: their warnings belong to the file's last line.
    if (cond_close_include_level(my_level) > 0) {
        put_rec_half(REC_CONTINUATION);
        g_line.clear();
        put_statement_header(0);
    }
    put_rec_half(REC_INCLUDE_END);
    put_name_text(including);
    --g_asm.include_depth;
    g_asm.level = level_before;
    g_asm.mdepth = mdepth_before;
    g_asm.current_file = including;
    if (debug) dwarf_file_index(including);  // the rows that follow belong to the includer again
    g_line = line_before;
    return 1;
}
