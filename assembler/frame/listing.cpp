// The listing: page headers with the page-break test, the listing line of a statement with its
// continuation and object-byte lines, and the symbol table or cross reference at the end.
// Cross-reference occurrences are appended in pass 1 with the line numbers of every nesting
// level, so that the table can print "n.m" for lines of include files and expansions.
#include "assembler/frame/listing.h"

#include "assembler/frame/asm_state.h"
#include "assembler/macros/demangle.h"
#include "assembler/expr/expressions.h"
#include "assembler/frame/messages.h"
#include "assembler/expr/sections.h"
#include "assembler/expr/symbols.h"

#include <cstring>

namespace {
// Both widths stay at these start values until listing_compute_widths runs; every column position
// below is counted from width_w + pad_p.
int width_w = 0;
int pad_p = 1;
// Zero means no header has been written yet, which makes page_break_test write one before the
// first listing line.
int page = 0;
bool symbol_mode = false;  // the symbol table is being written: no column titles
bool command_line_written = false;

std::string hex8(uint32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// The result is 3 * count characters wide whatever total is, so the columns to its right stay
// aligned: with total 2, from 0 and count 4 it gives two hex pairs and six blanks.
std::string byte_columns(const uint8_t *bytes, size_t from, size_t count, size_t total) {
    std::string s;
    for (size_t i = from; i < from + count; ++i) {
        if (i < total) {
            char buf[8];
            snprintf(buf, sizeof buf, "%02X ", bytes[i]);
            s += buf;
        } else {
            s += "   ";
        }
    }
    return s;
}

std::string line_number_text() {
    std::string s = std::to_string(g_asm.line[0]);
    for (int l = 1; l <= g_asm.level && l <= 3; ++l)
        if (g_asm.line[l] != 0) s += "." + std::to_string(g_asm.line[l]);
    if (static_cast<int>(s.size()) < width_w) s.append(static_cast<size_t>(width_w) - s.size(), ' ');
    return s;
}

// Streams other than the listing have no pages. An lpage of 65535 turns page breaks off, yet the
// first header is still written because page is zero then.
void page_break_test(FILE *stream) {
    if (stream != g_asm.listing) return;
    if (page == 0 || (g_asm.lpage != 65535 && g_asm.page_line_count >= g_asm.lpage)) list_page_header();
}

// A negative count gives an empty string; list_symbols relies on this when a name is wider than
// its column.
std::string blanks(int n) { return std::string(n > 0 ? static_cast<size_t>(n) : 0, ' '); }

// The kind and value column of a symbol; `section_width` is S.
std::string kind_column(const asm_symbol *s, unsigned section_width, int depth = 0) {
    // The filler stands for the section name and its colon, and the usual kind text or hex value
    // after it takes 8 characters. The tests run in order and the first match wins, so an
    // undefined symbol shows Undef whatever its other flags say.
    std::string filler = blanks(static_cast<int>(section_width) + 1);
    if (!(s->flags & SF_DEFINED)) return filler + "  Undef ";
    if (s->flags & SF_SIZEOF) return filler + "  SIZE  ";
    if (s->flags & SF_STARTOF) return filler + " START  ";
    // An alias is kept out of this test because its aux points to another symbol, not to a value
    // of its own.
    if ((s->flags & SF_SET) && s->aux && s->kind != SYM_ALIAS)
        return filler + ((s->flags & SF_REAL) ? "    Real" : "  String");
    if (s->kind == SYM_MACRO) return filler + "  Macro ";
    if (s->kind == SYM_PURGED_MACRO) {
        // The text is 14 characters, six more than the usual 8, so six blanks of the filler are
        // dropped to end in the same column.
        if (filler.size() < 6) return "Macro (purged)";
        return filler.substr(6) + "Macro (purged)";
    }
    if (s->kind == SYM_REGISTER) return filler + "Register";
    if (s->kind == SYM_ALIAS) {
        const asm_symbol *t = reinterpret_cast<const asm_symbol *>(s->aux);
        // The depth limit ends a chain of aliases that leads back to itself.
        if (!t || depth > 8) return filler + "Complex  ";
        std::string inner = kind_column(t, section_width, depth + 1);
        if (inner.find("Complex") != std::string::npos) return filler + "Complex";
        return inner;
    }
    if ((s->flags & SF_DEFERRED) || s->kind > MAX_SECTIONS) return filler + "Complex  ";
    std::string column = filler;
    // Kind 0 keeps the blank filler before the value. Otherwise the section name is padded to S:
    // with S = 6, ".text" and value 0x10 the column reads ".text :00000010".
    if (s->kind >= 1) {
        asm_section *sec = section_by_number(s->kind);
        std::string name = sec ? sec->name : std::string();
        if (name.size() < section_width) name.append(section_width - name.size(), ' ');
        column = name + ":";
    }
    if (s->flags & SF_EXTERNAL) return column + "External";
    return column + hex8(s->value);
}

bool listed_name(const asm_symbol *s) {
    if (!s->name[0] || s->name[0] == '!' || (s->flags & SF_HIDDEN)) return false;
    return strcmp(s->name, "._PPC_EMB_procflags") != 0;
}
}  // namespace

void xref_add(asm_symbol *s, bool is_definition) {
    if (!s || g_asm.pass != 1 || !g_asm.flags[FLAG_X]) return;
    int level = g_asm.level > 3 ? 3 : g_asm.level;
    XrefOccurrence *o = static_cast<XrefOccurrence *>(sym_alloc(sizeof(XrefOccurrence)));
    // The level takes the low bits and bit 7 marks a definition; list_symbols masks them apart
    // again and prints "-" before a definition.
    o->level = static_cast<uint8_t>(level | (is_definition ? 0x80 : 0));
    o->next = nullptr;
    o->lines = static_cast<long *>(sym_alloc(sizeof(long) * static_cast<size_t>(level + 1)));
    for (int l = 0; l <= level; ++l) o->lines[l] = g_asm.line[l];
    if (!s->xref) {
        s->xref = static_cast<XrefList *>(sym_alloc(sizeof(XrefList)));
        s->xref->first = s->xref->last = nullptr;
    }
    // Appending at the tail keeps the references in the order pass 1 met them, which is the order
    // they are printed in.
    if (s->xref->last) s->xref->last->next = o;
    else s->xref->first = o;
    s->xref->last = o;
}

void listing_compute_widths(const long line_max[4]) {
    width_w = 0;
    for (int l = 0; l < 4; ++l) {
        long n = line_max[l];
        width_w += n == 0 ? 0 : n <= 10 ? 2 : n <= 100 ? 3 : n <= 1000 ? 4 : 5;
    }
    // The pad is 1 to 8 and makes width_w + pad_p + 25 a multiple of 8: a width of 7 gives 8 - (32
    // % 8) = 8, and 7 + 8 + 25 = 40.
    pad_p = 8 - ((width_w + 25) % 8);
}

int listing_width_w() { return width_w; }
int listing_pad_p() { return pad_p; }

void list_page_header() {
    FILE *f = g_asm.listing;
    if (!f) return;
    ++page;
    // The count restarts here and then takes in the header's own lines, so they use up room on the
    // page: 3 in the symbol table, otherwise 4, or 5 when the command line is written too.
    g_asm.page_line_count = 0;
    write_message_line(f, "\f            Varnel ASMPPC V3.5.4  Page " + std::to_string(page) + " " +
                              g_asm.date_text + g_asm.title + "\n" + g_asm.subtitle + "\n");
    g_asm.page_line_count += 3;
    if (symbol_mode) return;
    if (!command_line_written) {
        command_line_written = true;
        write_message_line(f, "Command line: " + g_asm.command_line + "\n");
        ++g_asm.page_line_count;
    }
    write_message_line(f, "Line" + blanks(width_w + pad_p - 4) + "Address  Opcode         Source\n");
    ++g_asm.page_line_count;
}

void list_write(FILE *stream, const std::string &line) {
    page_break_test(stream);
    write_message_line(stream, line);
    if (stream == g_asm.listing) ++g_asm.page_line_count;
}

// The level limits must match those in write_statement_messages, or the page count would differ
// from what is printed. The page test comes once before the whole group, so no header falls
// between the messages of one statement.
void list_statement_messages(FILE *stream) {
    int lines = 0;
    if (stmt_has_error() && g_asm.message_level < 4) ++lines;
    if (g_asm.message_level < 3) lines += stmt_warning_count();
    if (lines == 0) return;
    page_break_test(stream);
    write_statement_messages(stream);
    if (stream == g_asm.listing) g_asm.page_line_count += lines;
}

void list_source_line(FILE *stream, const std::string &text, const ListedStatement &st) {
    std::string source = text;
    while (!source.empty() && (source.back() == '\n' || source.back() == '\r')) source.pop_back();
    // With lwidth 132, width 7 and pad 8 the room is 91 characters, and at least 1 is kept so that
    // each next_piece call shortens the rest and the loops end.
    int room = g_asm.lwidth - width_w - pad_p - 26;
    if (room < 1) room = 1;
    std::string line = line_number_text() + blanks(pad_p);
    line += st.show_location ? hex8(st.location) : blanks(8);
    line += " ";
    line += byte_columns(st.bytes, 0, 4, st.byte_count);
    line += " ";
    line += st.flag;
    line += " ";
    std::string first = source.substr(0, static_cast<size_t>(room));
    std::string rest = source.size() > first.size() ? source.substr(first.size()) : std::string();
    // Without flag W the source text past the first line is dropped, not wrapped.
    if (!g_asm.flags[FLAG_W]) rest.clear();
    list_write(stream, line + first + "\n");
    auto next_piece = [&]() {
        std::string piece = rest.substr(0, static_cast<size_t>(room));
        rest = rest.size() > piece.size() ? rest.substr(piece.size()) : std::string();
        return piece;
    };
    // Four bytes are already on the first line. A statement of 10 bytes gets two more lines, bytes
    // 4 to 7 and 8 to 9, each also taking a piece of the remaining source text if there is any.
    if (stream == g_asm.listing && (st.all_bytes || g_asm.flags[FLAG_O])) {
        for (size_t i = 4; i < st.byte_count; i += 4) {
            std::string extra = blanks(width_w + pad_p + 9) + byte_columns(st.bytes, i, 4, st.byte_count);
            if (!rest.empty()) extra += "   " + next_piece();
            while (!extra.empty() && extra.back() == ' ') extra.pop_back();
            list_write(stream, extra + "\n");
        }
    }
    while (!rest.empty()) list_write(stream, blanks(width_w + pad_p + 25) + next_piece() + "\n");
}

void list_symbols(FILE *stream) {
    if (!stream) return;
    bool xref = g_asm.flags[FLAG_X] != 0;
    unsigned section_width = list_section_width;
    int n = static_cast<int>(list_name_width);
    int lwidth = g_asm.lwidth;
    // The name column shrinks only if the value column still fits: lwidth 80, n 100 and section
    // width 10 give 80 - 10 - 13 = 57.
    if (lwidth < n && static_cast<int>(section_width) + 13 < lwidth) n = lwidth - static_cast<int>(section_width) - 13;
    // This must be set before the header call below, which would otherwise add the column titles
    // of the statement lines.
    symbol_mode = true;
    if (g_asm.lpage != 65535) list_page_header();
    write_message_line(stream, std::string("                   ") + (xref ? "Cross  Reference" : "Symbol Table") +
                                   "\n\nLabel  " + blanks(static_cast<int>(section_width) - 4 + n) +
                                   "Value" + (xref ? "       References" : "") + "\n\n");
    g_asm.page_line_count += 4;
    for (asm_symbol *s = sym_sorted_list(excluded_from_listing); s; s = s->next) {
        if (!listed_name(s)) continue;
        std::string entry;
        std::string name = s->name;
        // Splits a long text into full lines and a last piece, which decides where the value
        // column starts. With lwidth 80, 200 characters give two lines of 80 and a last piece of
        // 40.
        auto cut = [&](const std::string &text) {
            std::string out;
            size_t piece = static_cast<size_t>(lwidth > 0 ? lwidth : 132);
            size_t i = 0;
            for (; text.size() - i > piece; i += piece) out += text.substr(i, piece) + "\n";
            return std::make_pair(out, text.substr(i));
        };
        auto [lead, last] = cut(name);
        entry += lead + last;
        std::string shown = demangle_for_message(name);
        // The readable form goes on lines of its own below the encoded name, so the value then
        // starts on a fresh line with nothing to its left.
        if (shown != name) {
            auto [dlead, dlast] = cut(shown);
            entry += "\n" + dlead + dlast + "\n";
            last = "";
        }
        int column = static_cast<int>(last.size());
        entry += blanks(n + 2 - column);
        // A last piece wider than n + 2 gets no blanks, and column must then hold its real width
        // for the wrap test below.
        column = std::max(column, n + 2);
        std::string kind = kind_column(s, section_width);
        entry += kind;
        column += static_cast<int>(kind.size());
        if (xref && s->xref) {
            for (XrefOccurrence *o = s->xref->first; o; o = o->next) {
                std::string occ = "  ";
                if (o->level & 0x80) occ += "-";
                int level = o->level & 0x7f;
                for (int l = 0; l <= level; ++l) occ += (l ? "." : "") + std::to_string(o->lines[l]);
                // A reference is never split: one that would pass lwidth moves whole to a new
                // line, indented to the reference column.
                if (column + static_cast<int>(occ.size()) > lwidth) {
                    entry += "\n" + blanks(n + static_cast<int>(section_width) + 13);
                    column = n + static_cast<int>(section_width) + 13;
                }
                entry += occ;
                column += static_cast<int>(occ.size());
            }
        }
        entry += "\n";
        list_write(stream, entry);
    }
    symbol_mode = false;
}

std::string demangle_for_message(const std::string &name) {
    // Longer names and texts are shown as written, as the message buffers hold no more.
    const std::size_t limit = 8199;
    // An embedded null would cut the name short when it is passed on as a C string.
    if (name.size() > limit || name.find('\0') != std::string::npos) return name;
    const char *shown = demangle_name(name.c_str());
    if (shown == name.c_str() || std::strlen(shown) > limit) return name;
    return shown;
}

// With page at zero again, the next line written to the listing brings a new first header,
// including the command line.
void listing_reset() {
    width_w = 0;
    pad_p = 1;
    page = 0;
    symbol_mode = false;
    command_line_written = false;
}
