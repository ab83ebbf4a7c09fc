// The variant report and the self-test generator over the installed tables.
#include "assembler/frame/variant_report.h"

#include "dvs/iset/install.h"
#include "dvs/iset/tables.h"
#include "dvs/model.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The number in the branch targets that test_values hands out; it moves on only after
// selftest_instructions has written the matching label.
int g_label = 1;
// Once set, this stays set until variant_selftest_reset, so every mnemonic after the first printed
// branch form gets a label line too, whether or not it branches.
bool g_labels_used = false;

// Gathers the mnemonics from all hash chains, leaving out those without forms, and sorts them so
// that the output does not depend on bucket order. strcmp compares bytes, so in ASCII upper case
// comes before lower case.
std::vector<dvs_mnemonic *> sorted_mnemonics() {
    std::vector<dvs_mnemonic *> list;
    for (int b = 0; b < DVS_HASH_BUCKETS; ++b)
        for (dvs_mnemonic *m = dvs_mnemonic_table[b]; m != nullptr; m = m->next)
            if (m->forms != nullptr) list.push_back(m);
    std::sort(list.begin(), list.end(), [](const dvs_mnemonic *a, const dvs_mnemonic *b) {
        return std::strcmp(a->name, b->name) < 0;
    });
    return list;
}

std::vector<dvs_register *> sorted_registers() {
    std::vector<dvs_register *> list;
    for (int b = 0; b < DVS_HASH_BUCKETS; ++b)
        for (dvs_register *r = dvs_register_names[b]; r != nullptr; r = r->next_by_name)
            list.push_back(r);
    std::sort(list.begin(), list.end(), [](const dvs_register *a, const dvs_register *b) {
        int c = std::strcmp(a->name, b->name);
        // Equal names are ordered by value, which fixes the order of entries that share a name.
        return c != 0 ? c < 0 : a->value < b->value;
    });
    return list;
}

// Only three register types get a prefix in the report; every other operand shows its bare name.
const char *register_prefix(int type_code) {
    switch (type_code) {
    case DVS_GREG: return "r";
    case DVS_FREG: return "fr";
    case DVS_CRREG: return "crf";
    default: return "";
    }
}

const char *operand_description(int type_code) {
    switch (type_code) {
    case 1: return "General Register";
    case 2: return "Floating Point Register";
    case 3: return "Segment Register";
    case 4: return "SPR Register";
    case 5: return "Unsigned immediate value";
    case 6: case 7: return "Signed immediate value";
    case 8: return "26-bit address";
    case 9: return "26-bit PC-relative address";
    case 10: return "32-bit unsigned immediate value";
    case 11: case 15: return "Conditional Branch Control value";
    case 12: return "16-bit address";
    case 13: return "16-bit PC-relative address";
    case 16: return "Unsigned immediate value (mod size)";
    case 17: return "Signed displacement value";
    case 19: return "Altivec register";
    case 20: return "DCR register";
    case 21: return "PMR register";
    case 22: return "Condition register";
    case 23: return "Readable SPR register";
    case 24: return "Writeable SPR register";
    case 25: return "Readable PMR register";
    case 26: return "Writeable PMR register";
    case 27: return "Readable DCR register";
    case 28: return "Writeable DCR register";
    case 29: case 30: return "Negated signed immediate value";
    case 31: return "Unsigned displacement value (multiple of 2)";
    case 32: return "Unsigned displacement value (multiple of 4)";
    case 33: return "Unsigned displacement value (multiple of 8)";
    default: return "Unknown";
    }
}

const char *register_class(int type_code) {
    switch (type_code) {
    case DVS_GREG: return "General Register";
    case DVS_FREG: return "Floating Point Register";
    case DVS_SREG: return "Segment Register";
    case DVS_SPR: return "SPR Register";
    case DVS_VREG: return "Altivec Register";
    case DVS_DCR: return "DCR Register";
    case DVS_PMR: return "PMR Register";
    case DVS_CRREG: return "Condition Register";
    default: return "";
    }
}

// The form line of the report: mnemonic, blank, operands with their prefixes.
std::string form_line(const dvs_mnemonic *m, const dvs_instruction *f, bool prefixes) {
    std::string line = std::string(m->name) + " ";
    // Operands are counted from 1, and the third goes in parentheses without a comma when the form
    // has DVS_INS_PEXP_REQUIRED. General registers D and A around a displacement d give "rD, d
    // (rA)".
    int n = 1;
    for (const dvs_operand *op = f->operands; op != nullptr; op = op->next, ++n) {
        const char *prefix = prefixes ? register_prefix(op->type_code) : "";
        const char *name = op->name ? op->name : "";
        if (n == 3 && (f->flags & DVS_INS_PEXP_REQUIRED)) {
            line += std::string(" (") + prefix + name + ")";
        } else {
            line += std::string(n == 1 ? "" : ", ") + prefix + name;
        }
    }
    return line + "\n";
}

std::vector<std::string> nums(std::initializer_list<int> values) {
    std::vector<std::string> out;
    for (int v : values) out.push_back(std::to_string(v));
    return out;
}

// With names off, only the bare numbers come back. The prefixes passed in by test_values are not
// those of register_prefix: a floating point register is "f13" here but has "fr" in the report.
std::vector<std::string> reg_values(bool names, const char *prefix, std::initializer_list<int> values) {
    std::vector<std::string> out;
    for (int v : values) out.push_back((names ? std::string(prefix) : std::string()) + std::to_string(v));
    return out;
}

// Test values of one operand; empty when its type and size match no row.
std::vector<std::string> test_values(const dvs_operand *op, bool names, bool &branch) {
    // An empty result makes the caller leave out the whole form. `branch` is only ever set, never
    // cleared, so one flag serves all operands of a form.
    int size = op->size;
    switch (op->type_code) {
    case DVS_GREG: return reg_values(names, "r", {0, 13, 31});
    case DVS_FREG: return reg_values(names, "f", {0, 13, 31});
    case DVS_SREG: return reg_values(names, "sr", {0, 6, 15});
    case DVS_VREG: return reg_values(names, "v", {0, 13, 31});
    case DVS_CRREG: return reg_values(names, "cr", {0, 4, 7});
    case DVS_UIMM: {
        static const int sizes[] = {1, 2, 3, 4, 5, 8, 10, 16};
        static const int middle[] = {0, 2, 4, 7, 13, 97, 489, 31966};
        static const int maximum[] = {1, 3, 7, 15, 31, 255, 1023, 65535};
        // The three tables are read by the same index: size 5 is row 4 and gives 0, 13 and 31. A
        // size that is not listed, such as 6, gives no values.
        for (int i = 0; i < 8; ++i)
            if (sizes[i] == size) return nums({0, middle[i], maximum[i]});
        return {};
    }
    // The top value is 32, one more than five bits can hold directly.
    case DVS_UIMM_P1: return size == 5 ? nums({0, 13, 31, 32}) : std::vector<std::string>{};
    case DVS_UIMM32: return {"0", "0x003ff800", "0xffffffff"};
    case DVS_SIMM:
        // The two's complement limits of the field with zero between them: five bits run from -16
        // to 15.
        if (size == 5) return nums({-16, 0, 15});
        if (size == 16) return nums({-32768, 0, 32767});
        return {};
    // The values reach beyond signed 16 bits on both sides, down to -65536 and up to 65535,
    // although the operand size is 16.
    case DVS_SIMM_M2: return size == 16 ? nums({-65536, -32768, 0, 32767, 65535}) : std::vector<std::string>{};
    case DVS_NSIMM:
        // The limits of DVS_SIMM with their signs turned: -16 becomes 16 and 15 becomes -15.
        if (size == 5) return nums({-15, 0, 16});
        if (size == 16) return nums({-32767, 0, 32768});
        return {};
    case DVS_NSIMM_M2: return size == 16 ? nums({-65535, -32767, 0, 32768, 65536}) : std::vector<std::string>{};
    case DVS_DISP: return size == 16 ? nums({-32768, 0, 32767}) : std::vector<std::string>{};
    // For this and the next two types the value is a five-bit number times the unit: 13 and 31
    // give 26 and 62 for unit 2, 52 and 124 for unit 4, and 104 and 248 for unit 8.
    case DVS_DISPDIV2: return size == 5 ? nums({0, 26, 62}) : std::vector<std::string>{};
    case DVS_DISPDIV4: return size == 5 ? nums({0, 52, 124}) : std::vector<std::string>{};
    case DVS_DISPDIV8: return size == 5 ? nums({0, 104, 248}) : std::vector<std::string>{};
    case DVS_BO:
        if (size != 5) return {};
        return {"0", "1", "2", "3", "4", "5", "8", "9", "0xa", "0xb", "0xc", "0xd", "0x10", "0x11", "0x12", "0x13", "0x14"};
    case DVS_BO_4: return size == 5 ? std::vector<std::string>{"4", "5", "0xc", "0xd", "0x14"} : std::vector<std::string>{};
    case DVS_REL26: case DVS_REL26_PC: case DVS_REL16: case DVS_REL16_PC:
        branch = true;
        // Each branch is tried with two targets: "L" is the local label written after the
        // mnemonic's forms, and "E" is declared external beside it. Both carry the current
        // g_label.
        return {"L" + std::to_string(g_label), "E" + std::to_string(g_label)};
    default: return {};
    }
}

// Prints every combination, the first operand varying slowest; returns the lines printed.
long print_combinations(FILE *out, const dvs_instruction *f, const std::vector<std::vector<std::string>> &values,
                        size_t index, const std::string &line) {
    // All operands are filled in, so the line is finished. A form without operands gets here at
    // once and prints just its mnemonic.
    if (index == values.size()) {
        std::fprintf(out, "%s\n", line.c_str());
        return 1;
    }
    // The counts of the branches add up to the product of the list lengths: three operands with
    // three values each print 27 lines.
    long printed = 0;
    for (const std::string &v : values[index]) {
        std::string next = line;
        // Index 2 is the third operand, as in form_line, but no blank goes before the parenthesis:
        // "0", "-32768" and "13" become "0,-32768(13)".
        if (index == 2 && (f->flags & DVS_INS_PEXP_REQUIRED)) next += "(" + v + ")";
        else next += (index == 0 ? "" : ",") + v;
        printed += print_combinations(out, f, values, index + 1, next);
    }
    return printed;
}

// Works in two walks: the first prints test lines for each form and marks it, and the second lists
// the forms that are still unmarked. Both use one sorted list, so the orders agree.
void selftest_instructions(FILE *out, bool names) {
    std::vector<dvs_mnemonic *> mnemonics = sorted_mnemonics();
    for (dvs_mnemonic *m : mnemonics) {
        std::fprintf(out, "# Testing %s\n", m->name);
        for (dvs_instruction *f = m->forms; f != nullptr; f = f->next) {
            std::vector<std::vector<std::string>> values;
            bool branch = false;
            bool complete = true;
            for (const dvs_operand *op = f->operands; op != nullptr; op = op->next) {
                // A single operand without values makes the form incomplete, but the loop goes on.
                // Nothing is printed for the form except its blank line, and it turns up in the
                // list of untested ones.
                values.push_back(test_values(op, names, branch));
                if (values.back().empty()) complete = false;
            }
            if (complete && print_combinations(out, f, values, 0, std::string(m->name) + " ") > 0) {
                // The mark is kept in the installed table itself, not in a local set, so it
                // outlives this call.
                f->flags |= DVS_INS_TESTED;
                if (branch) g_labels_used = true;
            }
            std::fprintf(out, "\n");
        }
        // The label of this block serves the branch lines written so far.
        if (g_labels_used) {
            // Written after the forms that refer to it, so the local branches go forward. The
            // number then moves on, which keeps labels unique: L1 and E1 are followed by L2 and
            // E2.
            std::fprintf(out, "L%d:\n.extern E%d\n", g_label, g_label);
            ++g_label;
        }
    }
    bool heading = false;
    for (dvs_mnemonic *m : mnemonics)
        for (dvs_instruction *f = m->forms; f != nullptr; f = f->next) {
            if (f->flags & DVS_INS_TESTED) continue;
            // The heading waits for the first untested form, so a complete test prints none.
            if (!heading) std::fprintf(out, "\n##### Untested Instructions\n");
            heading = true;
            std::fprintf(out, "#Instruction %s", form_line(m, f, names).c_str());
        }
}

void selftest_registers(FILE *out, bool names) {
    std::vector<dvs_register *> registers = sorted_registers();
    for (dvs_register *r : registers) {
        // The operand under test is the register's name or its decimal value; the comment line
        // above it shows the name in both modes.
        std::string operand = names ? std::string(r->name) : std::to_string(r->value);
        const char *op = operand.c_str();
        // The table flags state what is forbidden, so a register with neither bit set counts as
        // both readable and writeable.
        bool readable = !(r->flags & DVS_REG_NOT_READABLE);
        bool writeable = !(r->flags & DVS_REG_NOT_WRITEABLE);
        bool written = false;
        switch (r->type_code) {
        case DVS_GREG: case DVS_FREG: case DVS_SREG: case DVS_VREG: case DVS_CRREG:
            std::fprintf(out, "# Testing register %s\n", r->name);
            // One fixed instruction is enough for each of these classes. The tested register is
            // its first operand, except for a segment register, which is the source of MFSR.
            if (r->type_code == DVS_GREG) std::fprintf(out, "ADD %s,r5,r7\n", op);
            if (r->type_code == DVS_FREG) std::fprintf(out, "MFFS %s\n", op);
            if (r->type_code == DVS_SREG) std::fprintf(out, "MFSR r5,%s\n", op);
            if (r->type_code == DVS_VREG) std::fprintf(out, "LVEBX %s,r3,r5\n", op);
            if (r->type_code == DVS_CRREG) std::fprintf(out, "CMPW %s,r3,r5\n", op);
            written = true;
            break;
        case DVS_SPR: case DVS_DCR: case DVS_PMR: {
            std::fprintf(out, "# Testing register %s\n", r->name);
            // Only reading differs for time base registers: they use MFTB, while their write line
            // below is MTSPR like that of any other SPR.
            const char *reader = r->type_code == DVS_SPR ? ((r->flags & DVS_REG_TIMEBASE) ? "MFTB" : "MFSPR")
                                 : r->type_code == DVS_DCR ? "MFDCR" : "MFPMR";
            const char *writer = r->type_code == DVS_SPR ? "MTSPR" : r->type_code == DVS_DCR ? "MTDCR" : "MTPMR";
            if (readable) std::fprintf(out, "%s r5,%s\n", reader, op);
            if (writeable) std::fprintf(out, "%s %s,r5\n", writer, op);
            // A register that can be neither read nor written gets its comment line but no
            // instruction, and so stays unmarked and is listed as untested.
            written = readable || writeable;
            break;
        }
        default:
            // This continues the register loop, skipping both the blank line and the mark, so
            // registers of other types end up in the untested list.
            continue;
        }
        std::fprintf(out, "\n");
        if (written) r->flags |= DVS_REG_TESTED;
    }
    bool heading = false;
    for (dvs_register *r : registers) {
        if (r->flags & DVS_REG_TESTED) continue;
        if (!heading) std::fprintf(out, "\n##### Untested Registers\n");
        heading = true;
        std::fprintf(out, "#REG %s\n", r->name);
    }
}

}  // namespace

// Puts the label state back to its start, so that another run in the same process numbers its
// labels from L1 again. The tested marks in the tables are not touched.
void variant_selftest_reset() {
    g_label = 1;
    g_labels_used = false;
}

void variant_report(FILE *out, bool full) {
    // A null or an empty selected name is reported as "default".
    const char *name = dvs_install.selected_name && *dvs_install.selected_name ? dvs_install.selected_name : "default";
    std::fprintf(out, "\nPowerPC Variant: %s\n", name);
    std::fprintf(out, "Default maximum alignment for data (i.e., data bus size): %d\n", dvs_install.max_data_align);
    std::fprintf(out, "\nInstructions\n");
    std::fprintf(out, "============\n");
    for (dvs_mnemonic *m : sorted_mnemonics()) {
        for (dvs_instruction *f = m->forms; f != nullptr; f = f->next) {
            std::fprintf(out, "%s", form_line(m, f, true).c_str());
            // The short report stops here with one line per form; flags, operands and the
            // separating blank line belong to the full one.
            if (!full) continue;
            static const struct { uint32_t bit; const char *text; } flag_texts[] = {
                {DVS_INS_GENERIC, "Generic"},
                {DVS_INS_SUPERVISOR, "Supervisor"},
                {DVS_INS_PSEUDO, "Pseudo-instruction"},
                {DVS_INS_PREDICTION, "Branch Prediction allowed"},
            };
            bool any = false;
            for (const auto &row : flag_texts) {
                if (!(f->flags & row.bit)) continue;
                // The first text is led by a tab and later ones by a comma, giving for example
                // "Generic, Supervisor". `any` also decides whether the line needs its newline.
                std::fprintf(out, "%s%s", any ? ", " : "\t", row.text);
                any = true;
            }
            if (any) std::fprintf(out, "\n");
            int n = 1;
            for (const dvs_operand *op = f->operands; op != nullptr; op = op->next, ++n)
                std::fprintf(out, "\toperand %d: %s (%s, %d bits)\n", n, op->name ? op->name : "",
                             operand_description(op->type_code), op->size);
            std::fprintf(out, "\n");
        }
    }
    std::fprintf(out, "\n");
    std::fprintf(out, "Registers\n");
    std::fprintf(out, "=========\n");
    for (dvs_register *r : sorted_registers()) {
        // Names are padded to ten columns but never cut, and the value is shown in both bases: 268
        // prints as "268 (0x10c)".
        std::fprintf(out, "%-10s: %d (0x%x), %s", r->name, r->value, r->value, register_class(r->type_code));
        if (r->flags & DVS_REG_NOT_READABLE) std::fprintf(out, ", non-readable");
        if (r->flags & DVS_REG_NOT_WRITEABLE) std::fprintf(out, ", non-writeable");
        if (r->flags & DVS_REG_SUPERVISOR) std::fprintf(out, ", supervisor level");
        std::fprintf(out, "\n");
    }
}

// Modes 1 and 2 test instructions, 3 and 4 registers; the even one of each pair writes register
// names instead of numbers. Any other mode prints nothing, so asm_run_passes can call this without
// a test of its own.
void variant_selftest(FILE *out, int mode) {
    if (mode == 1 || mode == 2) selftest_instructions(out, mode == 2);
    else if (mode == 3 || mode == 4) selftest_registers(out, mode == 4);
}
