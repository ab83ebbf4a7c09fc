// Pass 1 and pass 2 of the symbol directives. Pass 1 defines what it can at once and leaves a
// record; pass 2 evaluates again what only the end of pass 1 could settle (deferred equates,
// .SET values in statement order, globals, base registers, renames) and tells the listing
// what value to show in the location column.
#include "assembler/statements/symbol_directives.h"

#include "assembler/frame/asm_state.h"
#include "assembler/object/dwarf_gen.h"
#include "assembler/frame/listing.h"
#include "assembler/frame/messages.h"
#include "assembler/macros/macros.h"
#include "assembler/statements/pass2.h"
#include "assembler/frame/record_streams.h"
#include "assembler/expr/sections.h"
#include "assembler/statements/statement_syntax.h"
#include "assembler/expr/symbols.h"

#include <cstring>

// Turns the operands of symbol directives into symbol-table changes and a record, and replays that
// record in pass 2. symbol_directive picks a handler by directive code; the handlers move g_cursor
// along g_line and report errors as records too, or as tags inside the .GLOBL record.
// symbol_directive_pass2 reads the fields back in the order they were written, so a change to a
// writer needs the same change in its reader. Problems found in pass 2 go to g_stmt_msgs. Both
// passes update base_table and base_used, which base_register reads.
bool common_seen = false;

namespace {
ExprList base_table[BASE_REGISTERS];
// Decides whether the list in base_table counts; dropping a register clears only this mark and
// leaves the old list in place.
bool base_used[BASE_REGISTERS];

// Tags of the .GLOBL record. A name may have a warning tag before its symbol tag, and either an
// end tag or an error tag closes the record.
enum { TAG_SYMBOL = 1, TAG_ERROR = 2, TAG_WARNING = 3, TAG_END = 4 };

// Past the end of the line this gives a newline, so callers can compare the character without a
// bounds check of their own.
char cur() { return g_cursor < g_line.size() ? g_line[g_cursor] : '\n'; }

void begin_record(int kind) {
    // Waiting warnings are flushed first, so they do not land in the middle of the record that
    // starts here.
    warn_ring_flush();
    put_rec_half(static_cast<uint16_t>(kind));
    put_statement_header(2);
}

bool is_register_name(const std::string &name) {
    int type;
    // With FLAG_R off no name counts as a register name, so the directives then give no warning
    // 130.
    return g_asm.flags[FLAG_R] && register_number(name, type) >= 0;
}

// "name ," at the start of the operands: 0, or the message code (38 or 41).
int name_and_comma(std::string &name) {
    skip_blanks();
    if (!is_name_start(static_cast<unsigned char>(cur()))) return 38;
    scan_name(name);
    skip_blanks();
    if (cur() != ',') return 41;
    ++g_cursor;
    return 0;
}

int error(int code) {
    // The argument is whatever the last scan or evaluation left in g_scan, so nothing may scan
    // again between the failure and this call.
    put_error_record(code, g_scan.msg_arg.c_str());
    return 1;
}

// An equate keeps its list through aux after the handler's local ExprList is gone, so the whole
// array is copied into symbol storage.
expr_item *copy_list(const expr_item *list) {
    expr_item *copy = static_cast<expr_item *>(sym_alloc(sizeof(expr_item) * EXPR_LIST));
    memcpy(copy, list, sizeof(expr_item) * EXPR_LIST);
    return copy;
}

// Only a cast: ref is a symbol for the symbol kinds alone, so test the item's kind before using
// the result.
asm_symbol *item_symbol(const expr_item &it) { return reinterpret_cast<asm_symbol *>(it.ref); }

bool symbol_item(const expr_item &it) {
    return it.kind == ITEM_SYMBOL || it.kind == ITEM_UNDEFINED || it.kind == ITEM_NEGATED;
}

int equ_directive() {
    std::string name;
    if (int code = name_and_comma(name)) return error(code);
    if (is_register_name(name)) put_warning_record(130);
    asm_symbol *s = sym_find_or_enter(name.c_str(), in_symbol_class);
    if (!s) return error(1);
    xref_add(s, true);
    // A defined name is accepted only if it was merely declared external, as .GLOBL leaves it. The
    // equate then supplies the definition and the symbol becomes global; an earlier label, equate,
    // .SET or .COMM gives 53.
    if (s->flags & SF_DEFINED) {
        bool declared = s->kind == 0 && (s->flags & SF_EXTERNAL) && !(s->flags & SF_SET) &&
                        !(s->flags & SF_COMMON);
        if (!declared) return error(53);
        s->flags |= SF_GLOBAL;
    } else {
        s->flags &= ~SF_GLOBAL;
        s->kind = 0;
        s->value = 0;
        grow_name_width(name.size());
    }
    // Deferred while its own expression is read: a name that refers to itself is a cycle
    // (649 when it is evaluated), not the value 0 of a symbol just being defined.
    s->flags = (s->flags & ~(SF_EXTERNAL | SF_SET)) | SF_DEFINED | SF_DEFERRED;
    ExprList list;
    int code = parse_expr(list);
    // Code 30 does not stop the equate: the list is evaluated anyway, and if 30 remains the equate
    // is deferred below.
    if (code == 0 || code == 30) code = eval_expr(list);
    s->flags &= ~SF_DEFERRED;
    if (code != 0 && code != 30) return error(code);
    expr_item &first = list[1];
    asm_symbol *ref = item_symbol(first);
    // A lone reference to a local symbol already placed in a section is folded into a section
    // item. With the symbol at 0x20 in section 1, symbol+4 becomes kind 1, value 0x24, and the
    // equate needs no deferral.
    if (code == 0 && list[2].kind == EXPR_END && first.kind == ITEM_SYMBOL && ref &&
        (ref->flags & SF_DEFINED) && ref->kind >= 1 && ref->kind <= 199 &&
        !(ref->flags & (SF_GLOBAL | SF_EXTERNAL))) {
        first = expr_item{ref->kind, 0, first.value + ref->value, 0};
    }
    // What still depends on a symbol cannot be settled yet, so the list is kept in aux and the
    // symbol stays deferred until it is evaluated.
    if (code == 30 || (code == 0 && symbol_item(first))) {
        s->flags |= SF_DEFERRED;
        s->aux = reinterpret_cast<uintptr_t>(copy_list(list));
    } else if (code == 0 && first.kind <= MAX_SECTIONS) {
        s->kind = first.kind;
        s->value = first.value;
        s->flags = (s->flags & ~SF_TYPE_MASK) | (SYM_TYPE_CODE << SF_TYPE_SHIFT);
    } else {
        s->kind = 0;
        s->value = 0;
        // The name stays defined as absolute 0 although the statement is in error.
        return error(9);
    }
    // The record holds only the items and not the symbol, because equ_pass2 works out just the
    // value for the listing.
    begin_record(2);
    put_items(list);
    return 1;
}

int set_directive() {
    std::string name;
    if (int code = name_and_comma(name)) return error(code);
    if (is_register_name(name)) put_warning_record(130);
    asm_symbol *s = sym_find_or_enter(name.c_str(), in_symbol_class);
    if (!s) return error(1);
    xref_add(s, true);
    bool was_defined = (s->flags & SF_DEFINED) != 0;
    // Only a name that .SET itself defined may be set again; labels, equates and .GLOBL
    // declarations give 53.
    if (was_defined && !(s->flags & SF_SET)) return error(53);
    bool was_external = (s->flags & SF_EXTERNAL) != 0;
    // Runs only after the operand has been read, so an expression such as x+1 in a .SET of x still
    // sees the old value of x. was_defined and was_external hold the state from before the
    // statement, since the flags are changed here.
    auto accept = [&]() {
        s->flags = (s->flags & ~(SF_EXTERNAL | SF_REAL | SF_DEFERRED)) | SF_DEFINED | SF_SET;
        if (!was_defined) {
            s->flags &= ~SF_GLOBAL;
            grow_name_width(name.size());
        }
        if (was_external) s->flags |= SF_GLOBAL;
    };
    s->flags |= SF_SET;
    size_t start = g_cursor;
    int token = scan_token(true);
    if (token == TOK_REGISTER) {
        uint32_t reg = g_scan.value;
        size_t after = g_cursor;
        // A register counts as a register equate only when it is the whole operand. Otherwise the
        // cursor goes back to start and the operand is scanned again as an expression.
        if (scan_token(false) == TOK_END) {
            // Undoes the look-ahead, leaving the cursor just after the register.
            g_cursor = after;
            accept();
            s->kind = SYM_REGISTER;
            s->value = reg;
            s->aux = 0;
            begin_record(REC_REGISTER_EQUATE);
            put_rec_word(reinterpret_cast<uintptr_t>(s));
            // The whole register value, so that pass 2 keeps the register's type.
            put_rec_word(reg);
            return 1;
        }
        g_cursor = start;
        token = scan_token(true);
    }
    if (token == TOK_REAL || token == TOK_STRING) {
        size_t after = g_cursor;
        bool alone = scan_token(false) == TOK_END;
        g_cursor = after;
        if (alone) {
            bool real = token == TOK_REAL;
            std::string text = real ? g_scan.real_text : g_scan.string_buf;
            if (real) {
                // Checked before accept, so a constant refused with 94 leaves the symbol's kind,
                // value and text as they were.
                if (real_from_text(8) == 94) return error(94);
                if (g_scan.real_warning) warn_ring_put(g_scan.real_warning);
            }
            accept();
            // The symbol counts as absolute 0 for its kind and value; the text itself hangs on
            // aux, and SF_REAL tells a real from a string.
            s->kind = 0;
            s->value = 0;
            s->aux = reinterpret_cast<uintptr_t>(asm_strdup(text.c_str()));
            if (real) s->flags |= SF_REAL;
            ExprList list;
            // Stands in for an expression in the record. set_pass2 stops at the ITEM_REAL kind, so
            // the symbol keeps what pass 1 gave it.
            list[1] = expr_item{ITEM_REAL, static_cast<uint8_t>(real ? 0 : 1), 0, 0};
            list[2] = expr_item{EXPR_END, 0, 0, 0};
            begin_record(12);
            put_rec_word(reinterpret_cast<uintptr_t>(s));
            put_items(list);
            return 1;
        }
    }
    ExprList list;
    int code = parse_expr(list, token);
    if (code == 0) code = eval_expr(list);
    const expr_item &first = list[1];
    // An alias keeps its target in aux and has value 0, leaving no room for an offset. A symbol
    // alone is accepted, but symbol+4 that stays symbolic falls through to error 9.
    if (code == 0 && !(symbol_item(first) && first.value != 0)) {
        accept();
        s->aux = 0;
        if (first.kind == ITEM_SYMBOL || first.kind == ITEM_SECTION_BASE) {
            s->kind = SYM_ALIAS;
            s->value = 0;
            s->aux = first.ref;
        } else {
            s->kind = first.kind;
            s->value = first.value;
        }
        s->flags = (s->flags & ~SF_TYPE_MASK) | (SYM_TYPE_WORD << SF_TYPE_SHIFT);
        begin_record(12);
        put_rec_word(reinterpret_cast<uintptr_t>(s));
        put_items(list);
        return 1;
    }
    // After a bad expression the name is still defined, as absolute 0, so that later statements
    // find a defined symbol.
    accept();
    s->kind = 0;
    s->value = 0;
    s->aux = 0;
    // Code 0 arrives here only for a symbol with an offset, which is reported as 9.
    return error(code ? code : 9);
}

int global_directive() {
    // The record is opened before any name is read, so errors from here on must be written as tags
    // inside it, not through error(). Names handled before an error keep their new flags and their
    // symbol tags.
    begin_record(23);
    for (;;) {
        skip_blanks();
        if (cur() == '!') {
            ++g_cursor;
            std::string name = "!";
            if (is_name_start(static_cast<unsigned char>(cur()))) {
                std::string rest;
                scan_name(rest);
                name += rest;
            }
            put_rec_byte(TAG_ERROR);
            put_message_record(47, name.c_str());
            return 1;
        }
        if (!is_name_start(static_cast<unsigned char>(cur()))) {
            put_rec_byte(TAG_ERROR);
            put_message_record(111);
            return 1;
        }
        std::string name;
        scan_name(name);
        if (is_register_name(name)) {
            put_rec_byte(TAG_WARNING);
            put_rec_half(130);
        }
        asm_symbol *s = sym_find_or_enter(name.c_str(), in_symbol_class);
        if (!s) {
            put_rec_byte(TAG_ERROR);
            put_message_record(1);
            return 1;
        }
        xref_add(s, false);
        // Tested before the kind, because a deferred equate may still have kind 0 and no final
        // value. It only gets marked global here; global_pass2 evaluates it.
        if (s->flags & SF_DEFERRED) {
            s->flags |= SF_GLOBAL;
        } else if (!(s->flags & SF_DEFINED)) {
            // An unknown name becomes an external declaration of kind 0, the state that
            // equ_directive and comm_directive accept for a later definition.
            s->kind = 0;
            s->flags |= SF_DEFINED | SF_EXTERNAL;
            grow_name_width(name.size());
        } else if (s->kind > 200 || (s->flags & SF_SET)) {
            put_rec_byte(TAG_ERROR);
            put_message_record(47, name.c_str());
            return 1;
        } else {
            s->flags |= SF_GLOBAL;
        }
        put_rec_byte(TAG_SYMBOL);
        put_rec_word(reinterpret_cast<uintptr_t>(s));
        skip_blanks();
        if (cur() == ',') {
            ++g_cursor;
            continue;
        }
        if (at_statement_end()) {
            put_rec_byte(TAG_END);
            return 1;
        }
        put_rec_byte(TAG_ERROR);
        put_message_record(41);
        return 1;
    }
}

// v - 1 flips the lowest set bit and those below it, so the AND is zero only for a single bit: 8 &
// 7 is 0, but 12 & 11 is 8. Zero is excluded separately.
bool power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

int comm_directive() {
    std::string name;
    if (int code = name_and_comma(name)) return error(code);
    if (is_register_name(name)) put_warning_record(130);
    asm_symbol *s = sym_find_or_enter(name.c_str(), in_symbol_class);
    if (!s) return error(1);
    xref_add(s, true);
    uint32_t old_size = 0;
    // Three states are accepted: a new name, a common symbol that already has a size, and an
    // external declaration with value 0, which becomes global. Anything else is a clash and gives
    // 53.
    if (!(s->flags & SF_DEFINED)) {
        s->flags |= SF_EXTERNAL;
        grow_name_width(name.size());
    } else if (s->kind == 0 && (s->flags & SF_EXTERNAL) && (s->flags & SF_COMMON) && s->value > 0) {
        old_size = s->value;
    } else if (s->kind == 0 && (s->flags & SF_EXTERNAL) && !(s->flags & SF_SET) && s->value == 0) {
        s->flags |= SF_GLOBAL;
    } else {
        return error(53);
    }
    s->flags = (s->flags & ~(SF_SET | SF_BINDING_MASK)) | SF_DEFINED | SF_EXTERNAL | SF_COMMON;
    s->kind = 0;
    common_seen = true;
    uint32_t size = 0;
    int code = absolute_expression(size);
    // The size is tested as signed, so 0 and sizes from 0x80000000 up are refused with 37.
    if (code == 0 && static_cast<int32_t>(size) < 1) code = 37;
    if (code != 0) {
        // A bad size leaves an earlier common with the size it had.
        s->value = old_size;
        if (old_size == 0) s->value = 0;
        return error(code);
    }
    // Repeated .COMM statements keep the largest size: 8 followed by 4 stays 8. The alignment in
    // aux is not merged this way; the last accepted statement sets it.
    s->value = size > old_size ? size : old_size;
    uint32_t alignment = g_asm.common_align_set ? static_cast<uint32_t>(g_asm.common_align) : 4u;
    skip_blanks();
    if (cur() == ',') {
        ++g_cursor;
        if (int c = absolute_expression(alignment)) return error(c);
        // An explicit alignment of 0 means 1; without this it would fail the power-of-two test.
        if (alignment == 0) alignment = 1;
        if (alignment > 0x80000000u || !power_of_two(alignment)) return error(115);
    }
    s->aux = alignment;
    check_trailing_text();
    // Kind 0 has no pass-2 action in symbol_directive_pass2, as all the work on the symbol is done
    // by now.
    begin_record(0);
    return 1;
}

int mundef_directive() {
    for (;;) {
        skip_blanks();
        if (!is_name_start(static_cast<unsigned char>(cur()))) return error(111);
        std::string name;
        scan_name(name);
        asm_symbol *s = sym_lookup(name.c_str(), is_defined_macro);
        if (!s) {
            put_error_record(116, name.c_str());
            return 1;
        }
        // Each macro is purged as soon as its name is read, so an unknown name later in the list
        // does not bring the earlier ones back.
        macro_purge(s);
        xref_add(s, false);
        skip_blanks();
        if (cur() != ',') break;
        ++g_cursor;
    }
    check_trailing_text();
    begin_record(0);
    return 1;
}

int rename_directive() {
    skip_blanks();
    if (!is_name_start(static_cast<unsigned char>(cur()))) return error(1);
    std::string name;
    scan_name(name);
    skip_blanks();
    if (cur() != ',') return error(41);
    ++g_cursor;
    skip_blanks();
    if (cur() != '"') return error(110);
    ++g_cursor;
    if (scan_quoted('"') != TOK_STRING) return error(g_scan.message);
    std::string new_name = g_scan.string_buf;
    check_trailing_text();
    begin_record(166);
    // The names go out as text, not as a symbol pointer, because the old name need not be in the
    // table yet; rename_pass2 looks it up.
    put_name_text(name);
    put_name_text(new_name);
    dwarf_note_rename(name, new_name);
    return 1;
}

// The register operand of .USING and .DROP: 0 with the number, or a message code.
int register_operand(int &number) {
    int token = scan_token(true);
    if (token == TOK_REGISTER) {
        uint32_t v = g_scan.value;
        // The scanned value carries the register type in its top byte and the number in its low
        // ten bits. 0x01000003 is type 1, register 3; other types give 168.
        if ((v >> 24) != 1) return 168;
        number = static_cast<int>(v & 0x3ff);
        if (number >= BASE_REGISTERS) return 37;
        return 0;
    }
    ExprList list;
    int code = parse_expr(list, token);
    if (code == 0) code = eval_expr(list);
    if (code != 0) return code;
    // A register may also be given as an expression, which must be absolute and no greater than
    // 31.
    if (list[1].kind != 0) return 40;
    if (list[1].value > 31) return 37;
    number = static_cast<int>(list[1].value);
    return 0;
}

int using_directive() {
    ExprList list;
    int code = parse_expr(list);
    if (code == 0 || code == 30) {
        int ev = eval_expr(list);
        if (code == 0) code = ev;
    }
    // Codes 30 and 9 are let through because using_pass2 evaluates the expression again and
    // reports them if they still hold.
    if (code != 0 && code != 30 && code != 9) return error(code);
    // A base address must be relocatable, so an expression already known to be absolute is refused
    // now.
    if (code == 0 && list[1].kind == 0) return error(207);
    skip_blanks();
    if (cur() != ',') return error(41);
    ++g_cursor;
    int number = 0;
    if (int c = register_operand(number)) return error(c);
    check_trailing_text();
    // The table changes only after both operands were accepted, so a failing statement leaves an
    // earlier base in force in pass 1.
    memcpy(base_table[number], list, sizeof(ExprList));
    base_used[number] = true;
    begin_record(31);
    put_rec_word(static_cast<uintptr_t>(number));
    put_items(list);
    return 1;
}

int drop_directive() {
    int number = 0;
    if (int c = register_operand(number)) return error(c);
    check_trailing_text();
    base_used[number] = false;
    begin_record(163);
    put_rec_word(static_cast<uintptr_t>(number));
    return 1;
}

// Pass 2 of .EQU: the value shown in the location column.
void equ_pass2(ListedStatement &listed) {
    ExprList list;
    get_items(list, EXPR_LIST);
    int code = eval_expr(list);
    if (code != 0 && code != 9) {
        // For code 30 the message also needs the name, which the evaluation left in
        // g_scan.msg_arg.
        g_stmt_msgs.code = code;
        if (code == 30) g_stmt_msgs.args.assign(1, g_scan.msg_arg);
        return;
    }
    listed.show_location = true;
    const expr_item &first = list[1];
    // A 9 is not an error for the listing: the value reached so far is shown as relocatable.
    if (code == 9) {
        listed.location = first.value;
        listed.flag = 'R';
        return;
    }
    if (first.kind <= MAX_SECTIONS) {
        listed.location = first.value;
        if (first.kind != 0) listed.flag = 'R';
        return;
    }
    asm_symbol *s = item_symbol(first);
    // A symbol placed in a section is shown by its address: value 0x10 with offset 4 gives 0x14.
    if (first.kind == ITEM_SYMBOL && s && (s->flags & SF_DEFINED) && s->kind >= 1 && s->kind <= MAX_SECTIONS) {
        listed.location = s->value + first.value;
        listed.flag = 'R';
        return;
    }
    // The value of a section-base item is a section number, not an offset, so it is exempt. Other
    // symbolic items with an offset cannot be shown and give 9.
    if (first.kind != ITEM_SECTION_BASE && first.value != 0) {
        g_stmt_msgs.code = 9;
        return;
    }
    listed.location = 0;
    listed.flag = 'E';
}

void set_pass2(ListedStatement &listed) {
    // The symbol comes first in the record, before the items, as set_directive wrote them.
    asm_symbol *s = reinterpret_cast<asm_symbol *>(get_rec_word());
    ExprList list;
    get_items(list, EXPR_LIST);
    if (list[1].kind == ITEM_REAL) return;  // a real or string value: nothing to replay
    int code = eval_expr(list);
    if (code != 0) {
        g_stmt_msgs.code = code;
        if (code == 30) g_stmt_msgs.args.assign(1, g_scan.msg_arg);
        return;
    }
    const expr_item &first = list[1];
    listed.show_location = true;
    if (first.kind <= MAX_SECTIONS) {
        // The assignment is made again so that following statements see the value in force at
        // their place. With n set to 1 and later to 2, pass 1 ends with 2, and without this replay
        // the statements in between would see 2 as well.
        s->kind = first.kind;
        s->value = first.value;
        s->aux = 0;
        listed.location = first.value;
        if (first.kind != 0) listed.flag = 'R';
        return;
    }
    asm_symbol *ref = item_symbol(first);
    s->kind = SYM_ALIAS;
    s->value = 0;
    s->aux = first.ref;
    listed.location = 0;
    listed.flag = ref && (ref->flags & SF_GLOBAL) ? 'R' : 'E';
}

void global_pass2() {
    for (;;) {
        int tag = get_rec_byte();
        if (tag == TAG_SYMBOL) {
            asm_symbol *s = reinterpret_cast<asm_symbol *>(get_rec_word());
            // The result of the evaluation is dropped; it is made for its effect on the deferred
            // symbol, whose kind is tested next.
            if ((s->flags & SF_DEFERRED) && (s->flags & SF_DEFINED)) {
                ExprList item;
                item[1] = expr_item{ITEM_SYMBOL, 0, 0, reinterpret_cast<uintptr_t>(s)};
                item[2] = expr_item{EXPR_END, 0, 0, 0};
                eval_expr(item);
            }
            asm_section *sec = s->kind >= 1 && s->kind <= MAX_SECTIONS ? section_by_number(s->kind) : nullptr;
            if (sec && sec->type == SECTION_TYPE_NONLOADABLE) queue_warning(263);
            // Pass 1 could not check the kind of a deferred equate. The first message is kept, so
            // this one is set only if there is none yet.
            if (s->kind > 200 && g_stmt_msgs.code == 0) {
                g_stmt_msgs.code = 47;
                g_stmt_msgs.args.assign(1, s->name);
            }
        } else if (tag == TAG_WARNING) {
            queue_warning(get_rec_half());
        } else if (tag == TAG_ERROR) {
            std::vector<std::string> args;
            int code = get_message_record(args);
            g_stmt_msgs.code = code;
            g_stmt_msgs.args = args;
            return;
        } else {
            return;
        }
    }
}

void using_pass2() {
    int number = static_cast<int>(get_rec_word());
    ExprList list;
    get_items(list, EXPR_LIST);
    if (number < 0 || number >= BASE_REGISTERS) return;
    // The register is emptied before anything can fail, so a .USING in error leaves no base
    // behind, neither the pass-1 entry nor that of an earlier .USING.
    base_used[number] = false;
    int code = eval_expr(list);
    if (code == 30) {
        g_stmt_msgs.code = 30;
        g_stmt_msgs.args.assign(1, g_scan.msg_arg);
        return;
    }
    if (code == 9) {
        g_stmt_msgs.code = 9;
        return;
    }
    if (code != 0) {
        g_stmt_msgs.code = code;
        return;
    }
    const expr_item &first = list[1];
    asm_symbol *s = item_symbol(first);
    // Finds the section the base lies in, from a section-base item, a section-relative item or a
    // local symbol defined in a section. Zero means none was found, and external symbols end there
    // too, with 40.
    int section = 0;
    if (first.kind == ITEM_SECTION_BASE) section = static_cast<int>(first.value);
    else if (first.kind >= 1 && first.kind <= MAX_SECTIONS) section = first.kind;
    else if (first.kind == ITEM_SYMBOL && s && (s->flags & SF_DEFINED) && !(s->flags & SF_EXTERNAL) &&
             s->kind >= 1 && s->kind <= MAX_SECTIONS)
        section = s->kind;
    if (section == 0) {
        g_stmt_msgs.code = 40;
        return;
    }
    asm_section *sec = section_by_number(section);
    if (sec && sec->type == SECTION_TYPE_NONLOADABLE) {
        g_stmt_msgs.code = 262;
        return;
    }
    // The list as evaluated in pass 2 replaces the one stored in pass 1.
    memcpy(base_table[number], list, sizeof(ExprList));
    base_used[number] = true;
}

void rename_pass2() {
    std::string old_name = get_name_text();
    std::string new_name = get_name_text();
    asm_symbol *s = sym_lookup(old_name.c_str(), in_reference_class);
    if (!s) {
        g_stmt_msgs.code = 213;
        g_stmt_msgs.args.assign(1, old_name);
        return;
    }
    // The first rename wins; a second one for the same symbol is ignored with warning 241.
    if (s->external_name) {
        queue_warning(241);
        return;
    }
    if (sym_lookup(new_name.c_str(), in_symbol_class)) {
        g_stmt_msgs.code = 242;
        return;
    }
    s->external_name = asm_strdup(new_name.c_str());
    // The new name also gets an entry of its own. It is a snapshot of kind, value and size, so
    // later changes to the old symbol do not reach it.
    asm_symbol *copy = sym_enter_new(new_name.c_str(), accept_none);
    if (!copy) return;
    copy->kind = s->kind;
    copy->value = s->value;
    copy->size = s->size;
    copy->flags |= SF_DEFINED;
}

void merge_end_pass2() {
    std::string name = get_name_text();
    asm_symbol *s = sym_lookup(name.c_str(), in_symbol_class);
    // The name must by now be a symbol defined in a section of this assembly; absolute and
    // external ones are refused with 252.
    if (!s || !(s->flags & SF_DEFINED) || (s->flags & SF_EXTERNAL) || s->kind < 1 || s->kind > MAX_SECTIONS) {
        g_stmt_msgs.code = 252;
        g_stmt_msgs.args.assign(1, name);
    }
}
}  // namespace

// Keep this list equal to the cases of symbol_directive: a code accepted here but not handled
// there would return 1 without writing a record.
bool is_symbol_directive(int code) {
    switch (code) {
    case 2: case 12: case 23: case 31: case 116: case 123: case 163: case 166:
    case 20: case 37: case 127: case 169: case 170: case 175: case 176:
        return true;
    default:
        return false;
    }
}

int symbol_directive(int code) {
    switch (code) {
    case 2: return equ_directive();
    case 12: return set_directive();
    case 23: return global_directive();
    case 31: return using_directive();
    case 116: return mundef_directive();
    case 123: return comm_directive();
    case 163: return drop_directive();
    case 166: return rename_directive();
    case 20: case 37: case 175: return section_directive(code);
    case 127: case 176: return previous_section(code);
    case 169: return merge_start_directive();
    case 170: return merge_end_directive();
    default: return 1;
    }
}

bool symbol_directive_pass2(int kind, ListedStatement &listed) {
    switch (kind) {
    case 2: equ_pass2(listed); return true;
    case 12: set_pass2(listed); return true;
    case 23: global_pass2(); return true;
    case 31: using_pass2(); return true;
    case REC_REGISTER_EQUATE: {
        // Replays a register equate from the symbol and the full register value, in that order, as
        // set_directive wrote them.
        asm_symbol *s = reinterpret_cast<asm_symbol *>(get_rec_word());
        s->kind = SYM_REGISTER;
        s->value = static_cast<uint32_t>(get_rec_word());
        listed.show_location = true;
        listed.location = 0;
        return true;
    }
    case 163: {
        int number = static_cast<int>(get_rec_word());
        // Repeats the drop, so that the table matches the place of the statement in pass 2 as
        // well.
        if (number >= 0 && number < BASE_REGISTERS) base_used[number] = false;
        return true;
    }
    case 166: rename_pass2(); return true;
    case 170: merge_end_pass2(); return true;
    default: return false;
    }
}

// The pointer leads into the table itself, so the next .USING of the same register overwrites what
// it shows. The expression starts at item 1.
const expr_item *base_register(int number) {
    if (number < 0 || number >= BASE_REGISTERS || !base_used[number]) return nullptr;
    return base_table[number];
}

void using_table_reset() {
    // The lists stay as they are; with the marks cleared, base_register returns null for them.
    for (bool &b : base_used) b = false;
}

void symbol_directives_reset() {
    using_table_reset();
    common_seen = false;
}
