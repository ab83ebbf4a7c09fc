// The DWARF 2 output conventions: per-file state, the output primitives (every value as the
// "%x" of a 32-bit word, "#" comments only while Dwarf2_Comments_On), LEB128 in both the stream
// and the growable-buffer form, and strings made safe for the assembler's string syntax.
#include "debuginfo/dwarf2/dwarf2_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/run/outputs.h"

int32_t Dwarf2_Comments_On;
int32_t Dwarf2_Abbrev_Codes[DWARF2_SHAPE_COUNT];
int32_t Dwarf2_Next_Abbrev_Code = 1;
int32_t Dwarf2_Die_Label_Count;
int32_t Dwarf2_New_Level;
int32_t Dwarf2_Cu_Number;

namespace {
int32_t sibling_static[DWARF2_SIBLING_STEP];
int32_t hi_pc_static[DWARF2_HI_PC_STEP];

// The assembler keeps at most this many characters of one string operand.
constexpr size_t ASM_STRING_MAX = 8199;
// Bytes of text per .byte piece of a longer string: even fully escaped, a piece's line stays far
// below the assembler's line length.
constexpr size_t STRING_PIECE = 4000;
}  // namespace

DW2_STACK Dwarf2_Sibling_Stack = {sibling_static, 0, DWARF2_SIBLING_STEP, DWARF2_SIBLING_STEP, sibling_static};
DW2_STACK Dwarf2_Hi_Pc_Stack = {hi_pc_static, 0, DWARF2_HI_PC_STEP, DWARF2_HI_PC_STEP, hi_pc_static};
const char *Dwarf2_Info_Section = ".debug_info";
const char *Dwarf2_Line_Section = ".debug_line";
const char *Dwarf2_Frame_Section = ".debug_frame";
const char *Dwarf2_Section_Suffix = "";

void Dwarf2_Reset_Output_State(int32_t comments_on) {
    Dwarf2_Comments_On = comments_on;
    for (int32_t &code : Dwarf2_Abbrev_Codes) code = 0;
    Dwarf2_Next_Abbrev_Code = 1;
    Dwarf2_Info_Section = ".debug_info";
    Dwarf2_Line_Section = ".debug_line";
    Dwarf2_Frame_Section = ".debug_frame";
    Dwarf2_Section_Suffix = "";
}

void Dwarf2_Output_Reset_For_Run() {
    Dwarf2_Reset_Output_State(0);
    Dwarf2_Die_Label_Count = 0;
    Dwarf2_New_Level = 0;
    Dwarf2_Cu_Number = 0;
    for (DW2_STACK *s : {&Dwarf2_Sibling_Stack, &Dwarf2_Hi_Pc_Stack}) {
        if (s->words != s->static_words) free(s->words);
        s->words = s->static_words;
        s->top = 0;
        s->capacity = s->step;
    }
}

std::string Dwarf2_Label_Text(const char *prefix, int32_t n) {
    std::string label = prefix;
    if (n != 0) label += std::to_string(n);
    return label;
}

namespace {

FILE *out() { return Asm_Out_File; }

// The line end: "\t# comment\n" while comments are on and there is one, else "\n".
void end_line(std::string &line, const char *comment) {
    if (Dwarf2_Comments_On && comment) {
        line += "\t# ";
        line += comment;
    }
    line += '\n';
}

void hex(std::string &line, uint32_t value) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%x", unsigned(value));
    line += buf;
}

void put(const std::string &line) { fwrite(line.data(), 1, line.size(), out()); }

// "\t.byte\t0x.." with further bytes as ",0x..".
void leb_line(std::string &line, const std::string &bytes, const char *comment) {
    line += "\t.byte\t";
    for (size_t i = 0; i < bytes.size(); i++) {
        if (i) line += ',';
        hex(line, uint8_t(bytes[i]));
    }
    end_line(line, comment);
}

// The text as the inside of an assembler string: '"' and '\' escaped, control characters (and
// DEL) as three-digit octal escapes, so the bytes assembled are the bytes of the text.
void escape_into(std::string &line, const char *text, size_t n) {
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            line += '\\';
            line += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\%03o", unsigned(c));
            line += buf;
        } else {
            line += char(c);
        }
    }
}

}  // namespace

void Dwarf2_Push_File_Section(const char *name) {
    fprintf(out(), "\t%s\t%s%s\n", ".push_sect", name, Dwarf2_Section_Suffix);
}

void Dwarf2_Push_Section(const char *name) { fprintf(out(), "\t%s\t%s\n", ".push_sect", name); }

void Dwarf2_Pop_Section() { fprintf(out(), "\t%s\n", ".pop_sect"); }

void Dwarf2_Put_Byte(uint32_t value, const char *comment) {
    std::string line;
    Dwarf2_Sprint_Byte(line, value, comment);
    put(line);
}

void Dwarf2_Put_ULEB128(uint64_t value, const char *comment) {
    std::string line;
    Dwarf2_Sprint_ULEB128(line, value, comment);
    put(line);
}

void Dwarf2_Put_SLEB128(int64_t value, const char *comment) {
    std::string line;
    Dwarf2_Sprint_SLEB128(line, value, comment);
    put(line);
}

void Dwarf2_Put_Short(uint32_t value) { fprintf(out(), "\t%s\t0x%x\n", ".uashort", unsigned(value)); }

void Dwarf2_Put_Word(uint32_t value, const char *comment) {
    std::string line = "\t.ualong\t";
    hex(line, value);
    end_line(line, comment);
    put(line);
}

void Dwarf2_Put_Label_Ref(const char *prefix, int32_t n, const char *comment) {
    std::string line = "\t.ualong\t" + Dwarf2_Label_Text(prefix, n);
    end_line(line, comment);
    put(line);
}

void Dwarf2_Put_Label_Diff(const char *end_prefix, int32_t end_n, const char *start_prefix, int32_t start_n,
                           const char *comment) {
    std::string line = "\t.ualong\t" + Dwarf2_Label_Text(end_prefix, end_n) + "-" + Dwarf2_Label_Text(start_prefix, start_n);
    end_line(line, comment);
    put(line);
}

void Dwarf2_Put_String(char *text, const char *comment) {
    for (char *p = text; *p; p++)
        if (*p == '\\') *p = '/';
    Dwarf2_Put_Const_String(text, comment);
}

void Dwarf2_Put_Const_String(const char *text, const char *comment) {
    put(Dwarf2_String_Lines(text, strlen(text), "\t", comment));
}

std::string Dwarf2_String_Lines(const char *text, size_t n, const char *blank, const char *comment) {
    std::string lines;
    if (n <= ASM_STRING_MAX) {
        lines = std::string("\t.string") + blank + "\"";
        escape_into(lines, text, n);
        lines += '"';
        end_line(lines, comment);
        return lines;
    }
    // Longer than one string operand may be: the same bytes as .byte pieces, then the end byte.
    for (size_t at = 0; at < n; at += STRING_PIECE) {
        lines += std::string("\t.byte") + blank + "\"";
        escape_into(lines, text + at, n - at < STRING_PIECE ? n - at : STRING_PIECE);
        lines += "\"\n";
    }
    lines += std::string("\t.byte") + blank + "0x0";
    end_line(lines, comment);
    return lines;
}

void Dwarf2_Put_Align(uint32_t value) { fprintf(out(), "\t%s\t0x%x\n", ".align", unsigned(value)); }

void Dwarf2_Define_Label(const char *prefix, int32_t n) { fprintf(out(), "%s:\n", Dwarf2_Label_Text(prefix, n).c_str()); }

void Dwarf2_Define_Name_Label(const char *prefix, const char *name) { fprintf(out(), "%s%s:\n", prefix, name); }

std::string Dwarf2_ULEB128_Bytes(uint64_t value) {
    std::string bytes;
    do {
        uint8_t b = uint8_t(value & 0x7f);
        value >>= 7;
        if (value) b |= 0x80;
        bytes += char(b);
    } while (value);
    return bytes;
}

std::string Dwarf2_SLEB128_Bytes(int64_t value) {
    std::string bytes;
    for (;;) {
        uint8_t b = uint8_t(uint64_t(value) & 0x7f);
        value >>= 7;  // arithmetic shift: C++20 semantics, and what every supported compiler does
        bool done = (value == 0 && !(b & 0x40)) || (value == -1 && (b & 0x40));
        if (!done) b |= 0x80;
        bytes += char(b);
        if (done) return bytes;
    }
}

void Dwarf2_Sprint_Byte(std::string &buffer, uint32_t value, const char *comment) {
    buffer += "\t.byte\t";
    hex(buffer, value);
    end_line(buffer, comment);
}

void Dwarf2_Sprint_ULEB128(std::string &buffer, uint64_t value, const char *comment) {
    leb_line(buffer, Dwarf2_ULEB128_Bytes(value), comment);
}

void Dwarf2_Sprint_SLEB128(std::string &buffer, int64_t value, const char *comment) {
    leb_line(buffer, Dwarf2_SLEB128_Bytes(value), comment);
}
