// The byte writers of the generated debug sections and their copy into the object: the
// contents in order, then one R_PPC_ADDR32 relocation per note against the section symbol of
// the note's target.
#include "assembler/frame/asm_state.h"
#include "assembler/object/dwarf_gen.h"
#include "assembler/object/object_output.h"
#include "assembler/object/relocations.h"
#include "assembler/expr/sections.h"

// Values are appended to a section's byte buffer, halves and words in the byte order of g_asm, and
// the finished buffers go to the object once. A note records the buffer's current length as its
// offset, so dwarf_note_reloc has to run just before the word it relocates is put. Lengths not yet
// known are put as placeholders and filled in later by dwarf_patch_word.
void dwarf_put_byte(DwarfSectionData &s, uint8_t byte) { s.bytes.push_back(byte); }

void dwarf_put_half(DwarfSectionData &s, uint16_t value) {
    if (g_asm.little_endian) {
        s.bytes.push_back(static_cast<uint8_t>(value));
        s.bytes.push_back(static_cast<uint8_t>(value >> 8));
    } else {
        s.bytes.push_back(static_cast<uint8_t>(value >> 8));
        s.bytes.push_back(static_cast<uint8_t>(value));
    }
}

void dwarf_put_word(DwarfSectionData &s, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        int shift = g_asm.little_endian ? 8 * i : 8 * (3 - i);
        s.bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
// The loop tests at its end, so zero still gives one byte.
void dwarf_put_uleb(DwarfSectionData &s, uint32_t value) {
    do {
        uint8_t byte = value & 0x7f;
        value >>= 7;
        if (value) byte |= 0x80;
        s.bytes.push_back(byte);
    } while (value);
}

void dwarf_put_sleb(DwarfSectionData &s, int32_t value) {
    int64_t v = value;
    for (;;) {
        uint8_t byte = static_cast<uint8_t>(v & 0x7f);
        v >>= 7;  // arithmetic on the 64-bit copy: the sign is kept
        // The last byte's bit 0x40 is the sign a reader extends, so it must agree with what
        // remains. 64 leaves 0 but has that bit set, hence C0 00; -1 ends at once as 7F.
        bool done = (v == 0 && !(byte & 0x40)) || (v == -1 && (byte & 0x40));
        if (!done) byte |= 0x80;
        s.bytes.push_back(byte);
        if (done) return;
    }
}

void dwarf_put_string(DwarfSectionData &s, const std::string &text) {
    s.bytes.insert(s.bytes.end(), text.begin(), text.end());
    s.bytes.push_back(0);
}

void dwarf_patch_word(DwarfSectionData &s, uint32_t offset, uint32_t value) {
    // A word not wholly inside the buffer is left unpatched; the buffer never grows here.
    if (offset + 4 > s.bytes.size()) return;
    for (int i = 0; i < 4; ++i) {
        int shift = g_asm.little_endian ? 8 * i : 8 * (3 - i);
        s.bytes[offset + static_cast<uint32_t>(i)] = static_cast<uint8_t>(value >> shift);
    }
}

void dwarf_note_reloc(DwarfSectionData &s, int target_section, uint32_t addend) {
    DwarfNote note{static_cast<uint32_t>(s.bytes.size()), target_section, addend};
    auto at = s.notes.end();
    // Notes stay sorted by offset: normally the new one goes at the end, otherwise before the
    // first that is not smaller.
    if (!s.notes.empty() && note.offset < s.notes.back().offset) {
        at = s.notes.begin();
        while (at != s.notes.end() && at->offset < note.offset) ++at;
    }
    s.notes.insert(at, note);
}

namespace {

void write_one(int number, const DwarfSectionData &data) {
    asm_section *sec = section_by_number(number);
    if (!sec || sec->dropped || !sec->used) return;
    set_current_section(number, 0);
    if (!data.bytes.empty())
        obj_section_data(data.bytes.data(), static_cast<uint32_t>(data.bytes.size()), number, false);
    sec->location = static_cast<uint32_t>(data.bytes.size());
    for (const DwarfNote &note : data.notes) {
        asm_section *target = section_by_number(note.target);
        // A target with no section in the object has nothing to relocate against, so its note is
        // passed over.
        if (!target || target->object_index == 0) continue;
        obj_add_reloc(sec->object_index, note.offset, target->object_index, R_PPC_ADDR32, note.addend);
    }
}

}  // namespace

void dwarf_write_sections() {
    if (!g_dwarf.generated || g_dwarf.written) return;
    // Set before any output, so a second call does nothing.
    g_dwarf.written = true;
    // The statements after the region (.END) keep the section and location they had.
    int section = current_section_number();
    uint32_t location = current_section().location;
    write_one(DWARF_LINE_SECTION, g_dwarf.line);
    write_one(DWARF_ABBREV_SECTION, g_dwarf.abbrev);
    write_one(DWARF_INFO_SECTION, g_dwarf.info);
    set_current_section(section, location);
}
