// Description files and their reader: the description directory beside the program, the
// choice of a variant's file, and the load of one variant with the descriptions it requires
// into the descriptor. Failures reach the program only through the two host hooks below.
#pragma once

#include "dvs/model.h"
#include "dvs/xml.h"

#include <cstddef>

// Host hooks, supplied by each program under these names.
void dvs_no_memory();                 // an allocation failed; must not return
void dvs_bad_data(const char *path);  // a description file breaks a rule; may return

// Start-up: stores the family word and looks for the description directory.
void dvs_init(const char *family, const char *program_name);
int dvs_set_dir(const char *family, const char *program_name);  // 1 when the directory exists
const char *dvs_get_dir();  // null when no directory was found

// New malloc'd strings (dvs_no_memory on failure).
char *dvs_strdup(const char *text);  // null gives a copy of ""
char *dvs_join_path(const char *directory, const char *name);
void *dvs_alloc(size_t size);  // zeroed

// Real path of the variant's readable description file (malloc'd), or null.
char *dvs_file_path(const char *variant_name);
int dvs_select_file(const char *variant_name);  // null or "" selects "default"
const char *dvs_top_file();                     // path chosen by the last successful selection

void dvs_load_variant(dvs_variant *variant, int with_instructions, int need_identification,
                      int no_float, int probe);
int dvs_load_file(dvs_variant *variant, const char *path, int top, int with_instructions,
                  int need_identification, int no_float, int probe);

int dvs_note_file(const char *path);  // 1 when already read in this load, else noted
void dvs_forget_files();

// Element readers; each returns 0 when a required attribute is missing.
int dvs_read_version(dvs_variant *variant, const xml_node *element);
int dvs_read_defaults(dvs_variant *variant, const xml_node *element, int top,
                      char **special_type, uint32_t *special_mask, int *has_special);
int dvs_read_hierarchy(dvs_variant *variant, const xml_node *element, int with_instructions,
                       int *same_as, int no_float, int probe);
int dvs_read_instructions(const xml_node *element, dvs_instruction **forms);
int dvs_read_instruction(const xml_node *element, dvs_instruction **form);
int dvs_read_operand(const xml_node *element, dvs_instruction *form);
int dvs_read_registers(const xml_node *element, dvs_register **registers);
int dvs_read_register(const xml_node *element, dvs_register **reg);

// Frees a form with its operands, or a register, with their strings.
void dvs_free_instruction(dvs_instruction *form);
void dvs_free_register(dvs_register *reg);
// Frees the descriptor's instruction, register and hierarchy lists and empties them.
void dvs_free_variant_lists(dvs_variant *variant);

// Forgets the directory, family word, top file and loaded-file set (for tests).
void dvs_reader_reset();
