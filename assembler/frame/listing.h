// The assembly listing: page headers, one line per listed statement with its line number,
// location, object bytes, value flag and source text, continuation lines, the statement's
// messages under it, and at the end the symbol table or cross reference. Cross-reference
// occurrences are gathered in pass 1 wherever a symbol is defined or named.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct asm_symbol;

struct XrefOccurrence {
    uint8_t level;  // nesting level 0-3; bit 7: a definition
    XrefOccurrence *next;
    long *lines;    // line numbers of levels 0..level
};

// Records an occurrence of `s` on the current line; pass 1 only, with list flag X on.
void xref_add(asm_symbol *s, bool is_definition);

// Width W of the line-number field and pad P, from the highest line numbers of pass 1.
void listing_compute_widths(const long line_max[4]);
int listing_width_w();
int listing_pad_p();

void list_page_header();
// What pass 2 tells the listing about a statement besides its text.
struct ListedStatement {
    bool show_location = false;
    uint32_t location = 0;
    char flag = ' ';  // 'R', 'E' or blank
    const uint8_t *bytes = nullptr;
    size_t byte_count = 0;
    bool all_bytes = false;  // an instruction: every byte is listed
};
// Writes the listing line of the current statement with its continuation lines.
void list_source_line(FILE *stream, const std::string &text, const ListedStatement &st);
// The statement's messages under its listing line; they count as lines of the page.
void list_statement_messages(FILE *stream);
// Writes a line to the listing with the page-break test and tab expansion.
void list_write(FILE *stream, const std::string &line);
void list_symbols(FILE *stream);

// The name as the listing and messages show it: the readable form of an encoded C++ name.
std::string demangle_for_message(const std::string &name);

void listing_reset();
