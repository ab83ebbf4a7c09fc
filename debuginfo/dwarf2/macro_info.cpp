// The macro-information table: the text records after the IR file's global part are read into
// one list of entries in reading order, and written unchanged as .debug_macinfo lines (which
// keep their own spelling: a blank after the tab, one line per LEB128 byte).
#include "debuginfo/dwarf2/macro_info.h"

#include <cctype>
#include <utility>

#include "core/ir/line_map.h"
#include "debuginfo/dwarf2/dwarf2_output.h"

Macro_info_table Macro_Table;

namespace {

// A line number or file number as one ".byte" line per LEB128 byte.
void emit_leb_lines(FILE *stream, uint32_t value) {
    for (char b : Dwarf2_ULEB128_Bytes(value)) fprintf(stream, "\t.byte\t 0x%x\t\n", unsigned(uint8_t(b)));
}

void emit_text(FILE *stream, const std::string &text) {
    std::string lines = Dwarf2_String_Lines(text.data(), text.size(), "\t ", nullptr);
    fwrite(lines.data(), 1, lines.size(), stream);
}

// Formatted reading of the records: words separated by any white space, and whole lines.
struct RECORD_READER {
    FILE *stream;

    // The next word; false at the end of input.
    bool word(std::string &w) {
        int c;
        while ((c = getc(stream)) != EOF && isspace(c)) {
        }
        if (c == EOF) return false;
        w.clear();
        do w += char(c);
        while ((c = getc(stream)) != EOF && !isspace(c));
        if (c != EOF) ungetc(c, stream);
        return true;
    }

    // The rest of the line without its "\n" or "\r\n".
    std::string line() {
        std::string text;
        int c;
        while ((c = getc(stream)) != EOF && c != '\n') text += char(c);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        return text;
    }
};

// An unsigned decimal number of 32 bits (wrapping like the C library's conversion of a longer one).
bool unsigned_number(const std::string &w, uint32_t &value) {
    if (w.empty()) return false;
    value = 0;
    for (char c : w) {
        if (c < '0' || c > '9') return false;
        value = value * 10u + uint32_t(c - '0');
    }
    return true;
}

// A word that must be a number and is not ends the reading, like a kind that is not a number.
enum READ_RESULT { READ_OK, READ_END, READ_BAD };

READ_RESULT number_field(RECORD_READER &in, uint32_t &value) {
    std::string w;
    if (!in.word(w)) return READ_END;
    return unsigned_number(w, value) ? READ_OK : READ_BAD;
}

void invalid_entry() { printf("Invalid Entry in Macro_info_table::read_from_file\n"); }

}  // namespace

define_entry::define_entry(uint32_t line, std::string name, std::string value, std::string params)
    : line_(line), name_(std::move(name)), params_(std::move(params)), value_(std::move(value)) {}
void define_entry::print() { printf("Define: %s%s %s (line %u)\n", name_.c_str(), params_.c_str(), value_.c_str(), unsigned(line_)); }
std::string define_entry::get_name() { return name_; }
uint32_t define_entry::get_line() { return line_; }
uint32_t define_entry::get_file_number() { return line_; }
void define_entry::set_line(uint32_t line) { line_ = line; }
const char *define_entry::type_name() { return "define_entry"; }
void define_entry::write_record(FILE *stream) {
    fprintf(stream, "%u %s %u %s\n%s\n", 1u, name_.c_str(), unsigned(line_), value_.c_str(), params_.c_str());
}
void define_entry::emit_dwarf(FILE *stream) {
    fprintf(stream, "\t.byte\t 0x1\t# DW_MACINFO_define\n");
    emit_leb_lines(stream, line_);
    // The text is name, parameter list, a blank and the value; the string writer escapes '"',
    // '\' and control characters in all of it, so the section holds the value as it was read.
    emit_text(stream, name_ + params_ + " " + value_);
}

undef_entry::undef_entry(uint32_t line, std::string name) : line_(line), name_(std::move(name)) {}
void undef_entry::print() { printf("Undefine: %s (line %u)\n", name_.c_str(), unsigned(line_)); }
std::string undef_entry::get_name() { return name_; }
uint32_t undef_entry::get_line() { return line_; }
uint32_t undef_entry::get_file_number() { return line_; }
void undef_entry::set_line(uint32_t line) { line_ = line; }
const char *undef_entry::type_name() { return "undef_entry"; }
void undef_entry::write_record(FILE *stream) { fprintf(stream, "%u %s %u\n", 2u, name_.c_str(), unsigned(line_)); }
void undef_entry::emit_dwarf(FILE *stream) {
    fprintf(stream, "\t.byte\t 0x2\t# DW_MACINFO_undef\n");
    emit_leb_lines(stream, line_);
    emit_text(stream, name_);
}

Start_file_entry::Start_file_entry(uint32_t line, uint32_t file_number, std::string name)
    : line_(line > 1 ? line - 1 : line), file_number_(file_number), name_(std::move(name)) {}
void Start_file_entry::print() {
    printf("Start File: %s (line %u, file %u)\n", name_.c_str(), unsigned(line_), unsigned(file_number_));
}
std::string Start_file_entry::get_name() { return name_; }
uint32_t Start_file_entry::get_line() { return line_; }
uint32_t Start_file_entry::get_file_number() { return file_number_; }
void Start_file_entry::set_line(uint32_t line) { line_ = line + 1; }
const char *Start_file_entry::type_name() { return "Start_file_entry"; }
void Start_file_entry::write_record(FILE *stream) {
    fprintf(stream, "%u %s %u %u\n", 3u, name_.c_str(), unsigned(line_), unsigned(file_number_));
}
void Start_file_entry::emit_dwarf(FILE *stream) {
    fprintf(stream, "\t.byte\t 0x3\t# DW_MACINFO_start_file\n");
    emit_leb_lines(stream, line_);
    // The line program's number of the file: its place in the source-file list, or one past
    // the list for a file the list does not hold.
    int32_t count = 0;
    const char **names = Source_File_Names(&count);
    int32_t number = count + 1;
    for (int32_t i = 0; i < count; i++) {
        if (names[i] && name_ == names[i]) {
            number = i + 1;
            break;
        }
    }
    emit_leb_lines(stream, uint32_t(number));
}

void End_file_entry::print() { printf(" End file Entry\n"); }
std::string End_file_entry::get_name() { return {}; }
uint32_t End_file_entry::get_line() { return 0; }
uint32_t End_file_entry::get_file_number() { return 0; }
void End_file_entry::set_line(uint32_t) {}
const char *End_file_entry::type_name() { return "End_file_entry"; }
void End_file_entry::write_record(FILE *stream) { fprintf(stream, "%u %s\n", 4u, "End_file_entry"); }
void End_file_entry::emit_dwarf(FILE *stream) { fprintf(stream, "\t.byte\t 0x4\t# DW_MACINFO_end_file\n"); }

void Macro_info_table::read_from_file(FILE *stream) {
    RECORD_READER in{stream};
    for (;;) {
        std::string w;
        uint32_t kind;
        if (!in.word(w)) return;
        if (!unsigned_number(w, kind)) {
            // Not a number: nothing after it can be trusted to start a record.
            invalid_entry();
            return;
        }
        std::string name;
        uint32_t line = 0, file_number = 0;
        READ_RESULT r = READ_OK;
        switch (kind) {
        case 1: {
            if (!in.word(name)) return;
            if ((r = number_field(in, line)) != READ_OK) break;
            // The value starts after the one blank that follows the line number.
            int c = getc(stream);
            if (c != ' ' && c != '\t' && c != EOF) ungetc(c, stream);
            std::string value = in.line();
            std::string params = in.line();
            add_define(line, name, value, params);
            break;
        }
        case 2:
            if (!in.word(name)) return;
            if ((r = number_field(in, line)) == READ_OK) add_undef(line, name);
            break;
        case 3:
            if (!in.word(name)) return;
            if ((r = number_field(in, line)) != READ_OK) break;
            if ((r = number_field(in, file_number)) == READ_OK) add_start_file(line, file_number, name);
            break;
        case 4:
            if (!in.word(w)) return;
            add_end_file();
            break;
        default:
            invalid_entry();
            break;
        }
        if (r == READ_END) return;
        if (r == READ_BAD) {
            invalid_entry();
            return;
        }
    }
}

void Macro_info_table::emit_dwarf(FILE *stream) {
    for (auto &e : entries_) e->emit_dwarf(stream);
    fprintf(stream, "\t.byte\t 0x0\n");
}

void Macro_info_table::write_record(FILE *stream) {
    for (auto &e : entries_) e->write_record(stream);
}

void Macro_info_table::print() {
    for (auto &e : entries_) e->print();
}

void Macro_info_table::add_define(uint32_t line, const std::string &name, const std::string &value, const std::string &params) {
    entries_.push_back(std::make_unique<define_entry>(line, name, value, params));
}
void Macro_info_table::add_undef(uint32_t line, const std::string &name) {
    entries_.push_back(std::make_unique<undef_entry>(line, name));
}
void Macro_info_table::add_start_file(uint32_t line, uint32_t file_number, const std::string &name) {
    entries_.push_back(std::make_unique<Start_file_entry>(line, file_number, name));
}
void Macro_info_table::add_end_file() { entries_.push_back(std::make_unique<End_file_entry>()); }

// One IR file per table: a second file read in the same process (tests) starts afresh.
void read_macro_info_table(FILE *stream) {
    Macro_Table.clear();
    Macro_Table.read_from_file(stream);
}
