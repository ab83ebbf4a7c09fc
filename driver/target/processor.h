// Processor selection by -p: the "/F" and "/NF" forms, the lookup through the processor-variant
// descriptions (or, after -nRT, the built-in PowerPC table), and what the driver takes from a
// variant: its float setting, its linker command file and its SPE mark.
#pragma once

#include <string>

struct dvs_variant;

// Cuts a "/F" or "/NF" suffix off `name`, looks the processor up and sets the float setting,
// the description's command file and the SPE mark. Returns the forced float choice given with
// the name: 1 "/F", 0 "/NF", -1 none. An unknown name ends the process with exit code 1.
int proc_lookup(std::string &name);

// The linker command file that the description of `name` names ("" when none); the link
// set-up's second lookup, which reuses the variant loaded by the first. Fatal like proc_lookup.
std::string proc_command_file(const std::string &name);

// The variant query as the driver asks it: identification only, no instructions, no float
// extension. Null when the variant is unknown or incomplete.
dvs_variant *drv_query_variant(const char *name);

struct BuiltinProcessor {
  const char *name;
  unsigned char flags;  // bit 0: hardware floating point
};

// The built-in PowerPC table used after -nRT, and its size.
extern const BuiltinProcessor kPowerpcProcessors[];
extern const int kPowerpcProcessorCount;
