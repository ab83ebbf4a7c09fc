// Markup parser for description files: a strict XML subset (elements, attributes, comments,
// processing instructions; no text, entities or escapes). Trees come from pools that only grow
// and are never released, so every tree read stays valid for the life of the program.
// A syntax error prints one line on standard output and ends the program with status 1.
#pragma once

#include <cstdint>
#include <cstdio>

struct xml_attribute {
  char *name;
  char *value;          // the text between the quotes
  xml_attribute *next;  // next attribute of the same element, document order
};

struct xml_node {
  char *tag;
  xml_attribute *attrs;  // first attribute, or null
  xml_node *next;        // next sibling; top-level elements after the root are its siblings
  xml_node *child;       // first child element, or null
};

// Parses the whole file; returns its root element, or null when the file cannot be opened.
xml_node *xml_parse_file(const char *path);
// Parses an open stream to its end (the caller closes it); used by xml_parse_file.
xml_node *xml_parse_stream(FILE *stream);

// When set, called after a syntax message in place of ending the program; it must not
// return (the fuzz target jumps back out of the parse with it).
extern void (*xml_syntax_exit)();

int xml_child_count(const xml_node *element);
xml_node *xml_child(const xml_node *element, int index);  // null when there are fewer children
const char *xml_name(const xml_node *element);
int xml_has_attr(const xml_node *element, const char *name);  // presence only, value ignored
const char *xml_attr(const xml_node *element, const char *name);  // "" when absent
// Value as a number: "0x" + hexadecimal, else decimal like atol; low 32 bits; 0 when absent.
int32_t xml_attr_num(const xml_node *element, const char *name);

// Low 32 bits of the number that `text` spells by the rules of xml_attr_num.
int32_t xml_text_num(const char *text);

// Number of files parsed so far (successfully opened); lets tests count reads.
extern long xml_files_parsed;
