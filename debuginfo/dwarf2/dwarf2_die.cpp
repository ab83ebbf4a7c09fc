// Abbreviations and the DIE tree's framing. An abbreviation is written on the first use of its
// shape and gets the next code; every DIE takes its own "..Ld.i" label from the sibling stack,
// where the previous DIE of its level left it as the target of that DIE's DW_AT_sibling.
#include <cstring>

#include "core/diag/diag.h"
#include "core/support/memory.h"
#include "debuginfo/dwarf2/dwarf2_output.h"

// Frames the entries of the debug tree and writes the abbreviations they use. Dwarf2_Start_Die
// opens an entry and asks Dwarf2_Abbrev for its code, which visits the abbreviation section and
// returns to the caller's section if the shape is new; a stored code of 0 marks such a shape. The
// caller's attributes follow. Children go between Dwarf2_Open_Children and Dwarf2_End_Children,
// and these calls must pair up, because one flag and one stack serve all levels.
int32_t Dwarf2_Abbrev(const DW2_SHAPE &shape) {
    if (shape.slot < 0 || shape.slot >= DWARF2_SHAPE_COUNT) VX_INTERNAL_ERROR("Dwarf2_Abbrev: shape %d out of range", int(shape.slot));
    int32_t &code = Dwarf2_Abbrev_Codes[shape.slot];
    if (code != 0) return code;
    code = Dwarf2_Next_Abbrev_Code++;
    Dwarf2_Push_Section(DWARF2_ABBREV_SECTION);
    if (shape.slot == DW2_SHAPE_COMPILE_UNIT) Dwarf2_Define_Label(DW2_DABBR_B, 1);
    Dwarf2_Put_ULEB128(uint32_t(code), nullptr);
    Dwarf2_Put_Byte(shape.tag, shape.tag_comment ? shape.tag_comment : Dwarf2_Tag_Name(shape.tag));
    Dwarf2_Put_Byte(shape.children ? 1 : 0, shape.children ? "DW_children_yes" : "DW_children_no");
    for (int32_t i = 0; i < shape.attr_count; i++) {
        Dwarf2_Put_Byte(shape.attrs[i].attr, Dwarf2_Attr_Name(shape.attrs[i].attr));
        Dwarf2_Put_Byte(shape.attrs[i].form, Dwarf2_Form_Name(shape.attrs[i].form));
    }
    Dwarf2_Put_Byte(0, "DW_AT_padding");
    Dwarf2_Put_Byte(0, "DW_FORM_none");
    Dwarf2_Pop_Section();
    return code;
}

void Dwarf2_Grow_Word_Stack(DW2_STACK *stack) {
    int32_t old = stack->capacity;
    if (old > INT32_MAX - stack->step) VX_FATAL_ERROR("DWARF 2 nesting too deep");
    int32_t grown = old + stack->step;
    // The static array cannot be passed to a reallocation, so the first growth copies it to a new
    // heap block.
    if (stack->words == stack->static_words) {
        auto *words = static_cast<int32_t *>(clear_realloc_n(nullptr, size_t(grown), sizeof(int32_t), 0));
        memcpy(words, stack->static_words, size_t(old) * sizeof(int32_t));
        stack->words = words;
    } else {
        stack->words = static_cast<int32_t *>(clear_realloc_n(stack->words, size_t(grown), sizeof(int32_t), size_t(old)));
    }
    stack->capacity = grown;
}

void Dwarf2_Grow_Sibling_Stack() { Dwarf2_Grow_Word_Stack(&Dwarf2_Sibling_Stack); }

void Dwarf2_Push_Word(DW2_STACK *stack, int32_t value) {
    if (stack->top + 1 >= stack->capacity) Dwarf2_Grow_Word_Stack(stack);
    stack->words[stack->top++] = value;
}

int32_t Dwarf2_Pop_Word(DW2_STACK *stack) {
    if (stack->top <= 0) VX_INTERNAL_ERROR("DWARF 2 label stack popped while empty");
    return stack->words[--stack->top];
}

// The stack's top is the label of the entry that may come next on this level. A unit takes label 1
// and pushes 2; its first child takes 3 and pushes 4; the second child pops 4 as its own and
// pushes 5.
int32_t Dwarf2_Start_Die(const DW2_SHAPE &shape) {
    int32_t own;
    if (shape.slot == DW2_SHAPE_COMPILE_UNIT || Dwarf2_New_Level) {
        Dwarf2_New_Level = 0;
        own = ++Dwarf2_Die_Label_Count;
    } else {
        own = Dwarf2_Pop_Word(&Dwarf2_Sibling_Stack);
    }
    Dwarf2_Push_Word(&Dwarf2_Sibling_Stack, ++Dwarf2_Die_Label_Count);
    int32_t code = Dwarf2_Abbrev(shape);
    Dwarf2_Define_Label(DW2_LD_I, own);
    Dwarf2_Put_ULEB128(uint32_t(code), nullptr);
    return own;
}

void Dwarf2_Open_Children() { Dwarf2_New_Level = 1; }

void Dwarf2_End_Children() {
    // If the flag is still set, no child was started and none left a label, so a pop would take
    // the parent's own sibling label.
    if (Dwarf2_New_Level)
        Dwarf2_New_Level = 0;
    else
        Dwarf2_Define_Label(DW2_LD_I, Dwarf2_Pop_Word(&Dwarf2_Sibling_Stack));
    Dwarf2_Put_Byte(0, "end of children chain");
}

void Dwarf2_Put_Sibling_Attr() {
    if (Dwarf2_Sibling_Stack.top <= 0) VX_INTERNAL_ERROR("DW_AT_sibling outside a DIE");
    int32_t next = Dwarf2_Sibling_Stack.words[Dwarf2_Sibling_Stack.top - 1];
    Dwarf2_Put_Label_Diff(DW2_LD_I, next, DW2_DINFO_B, Dwarf2_Cu_Number, nullptr);
}
