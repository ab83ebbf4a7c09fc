// The macro-information table: reading the text records, writing them back, and emitting them
// as .debug_macinfo lines.
#include "debuginfo/macro_info.h"

#include <utility>

#include "core/diag.h"

// Keeps the macro history of a compilation as one list of define, undef, start-file and end-file
// entries. The add functions append in call order and the table owns what they create, so the
// order of calls is the order of the records. All four kinds answer the same questions about name,
// line and file number, and type_name tells them apart where the answers alone do not.
Macro_info_table Macro_Table;

// The value comes before the parameter text, and both are strings, so swapped arguments still
// compile.
define_entry::define_entry(uint32_t line, std::string name, std::string value, std::string params)
    : line_(line), name_(std::move(name)), params_(std::move(params)), value_(std::move(value)) {}
void define_entry::print() { VX_INTERNAL_ERROR("define_entry::print: not built yet"); }
std::string define_entry::get_name() { return name_; }
uint32_t define_entry::get_line() { return line_; }
// Gives the line, just as get_line does; only Start_file_entry stores a file number, so check the
// kind before using the result as one.
uint32_t define_entry::get_file_number() { return line_; }
void define_entry::set_line(uint32_t line) { line_ = line; }
const char *define_entry::type_name() { return "define_entry"; }
void define_entry::write_record(FILE *) { VX_INTERNAL_ERROR("define_entry::write_record: not built yet"); }
void define_entry::emit_dwarf(FILE *) { VX_INTERNAL_ERROR("define_entry::emit_dwarf: not built yet"); }

undef_entry::undef_entry(uint32_t line, std::string name) : line_(line), name_(std::move(name)) {}
void undef_entry::print() { VX_INTERNAL_ERROR("undef_entry::print: not built yet"); }
std::string undef_entry::get_name() { return name_; }
uint32_t undef_entry::get_line() { return line_; }
uint32_t undef_entry::get_file_number() { return line_; }
void undef_entry::set_line(uint32_t line) { line_ = line; }
const char *undef_entry::type_name() { return "undef_entry"; }
void undef_entry::write_record(FILE *) { VX_INTERNAL_ERROR("undef_entry::write_record: not built yet"); }
void undef_entry::emit_dwarf(FILE *) { VX_INTERNAL_ERROR("undef_entry::emit_dwarf: not built yet"); }

Start_file_entry::Start_file_entry(uint32_t line, uint32_t file_number, std::string name)
    : line_(line > 1 ? line - 1 : line), file_number_(file_number), name_(std::move(name)) {}
void Start_file_entry::print() { VX_INTERNAL_ERROR("Start_file_entry::print: not built yet"); }
std::string Start_file_entry::get_name() { return name_; }
uint32_t Start_file_entry::get_line() { return line_; }
uint32_t Start_file_entry::get_file_number() { return file_number_; }
// Shifts the opposite way from the constructor: set_line(5) makes get_line return 6, so passing
// get_line's result back in changes the entry.
void Start_file_entry::set_line(uint32_t line) { line_ = line + 1; }
const char *Start_file_entry::type_name() { return "Start_file_entry"; }
void Start_file_entry::write_record(FILE *) { VX_INTERNAL_ERROR("Start_file_entry::write_record: not built yet"); }
void Start_file_entry::emit_dwarf(FILE *) { VX_INTERNAL_ERROR("Start_file_entry::emit_dwarf: not built yet"); }

void End_file_entry::print() { VX_INTERNAL_ERROR("End_file_entry::print: not built yet"); }
std::string End_file_entry::get_name() { return {}; }
// An end-file entry carries no data, so its line is 0 whatever set_line was given.
uint32_t End_file_entry::get_line() { return 0; }
uint32_t End_file_entry::get_file_number() { return 0; }
void End_file_entry::set_line(uint32_t) {}
const char *End_file_entry::type_name() { return "End_file_entry"; }
void End_file_entry::write_record(FILE *) { VX_INTERNAL_ERROR("End_file_entry::write_record: not built yet"); }
void End_file_entry::emit_dwarf(FILE *) { VX_INTERNAL_ERROR("End_file_entry::emit_dwarf: not built yet"); }

void Macro_info_table::read_from_file(FILE *) { VX_INTERNAL_ERROR("Macro_info_table::read_from_file: not built yet"); }
void Macro_info_table::emit_dwarf(FILE *) { VX_INTERNAL_ERROR("Macro_info_table::emit_dwarf: not built yet"); }
void Macro_info_table::write_record(FILE *) { VX_INTERNAL_ERROR("Macro_info_table::write_record: not built yet"); }
void Macro_info_table::print() { VX_INTERNAL_ERROR("Macro_info_table::print: not built yet"); }
// A repeated name is not looked up; each call adds another entry. The strings are copied, so the
// caller keeps its own.
void Macro_info_table::add_define(uint32_t line, const std::string &name, const std::string &value, const std::string &params) {
    entries_.push_back(std::make_unique<define_entry>(line, name, value, params));
}
// The earlier define stays in the list, since the undef is a later event and not a removal.
void Macro_info_table::add_undef(uint32_t line, const std::string &name) {
    entries_.push_back(std::make_unique<undef_entry>(line, name));
}
void Macro_info_table::add_start_file(uint32_t line, uint32_t file_number, const std::string &name) {
    entries_.push_back(std::make_unique<Start_file_entry>(line, file_number, name));
}
// Pairing with add_start_file is left to the caller.
void Macro_info_table::add_end_file() { entries_.push_back(std::make_unique<End_file_entry>()); }

// Until the reader is built the records are read to the end and dropped, as before.
void read_macro_info_table(FILE *stream) {
    char buffer[4096];
    // A short read ends the loop, at end of file and on a read error alike. A stream of 10000
    // bytes takes three reads: 4096, 4096 and 1808.
    while (fread(buffer, 1, sizeof buffer, stream) == sizeof buffer) {
    }
}
