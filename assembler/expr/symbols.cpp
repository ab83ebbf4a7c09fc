// The symbol table: hashed sorted chains with class predicates, numeric local labels, the
// resolution of deferred equates between the passes, predefined "!NAME" symbols, register
// names of the installed variant, statement labels with their pending binding, and the sorted
// list that freezes the table for the listing. Symbols live until the run is reset.
#include "assembler/expr/symbols.h"

#include "assembler/frame/asm_state.h"
#include "assembler/object/dwarf_gen.h"
#include "assembler/expr/expressions.h"
#include "assembler/frame/listing.h"
#include "assembler/frame/messages.h"
#include "assembler/statements/pass1.h"
#include "assembler/frame/record_streams.h"
#include "assembler/expr/sections.h"
#include "assembler/frame/slabs.h"
#include "assembler/statements/statement_syntax.h"
#include "dvs/iset/install.h"
#include "dvs/iset/tables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

uint32_t predef_macro_count = 0;
uint32_t predef_macro_invocation = 0;
uint32_t predef_macro_arguments = 0;
unsigned list_name_width = 6;

namespace {
asm_symbol *buckets[SYM_BUCKETS];
asm_symbol *current = nullptr;
asm_symbol *sorted_head = nullptr;
bool frozen = false;
int cursor_bucket = 0;
asm_symbol *label_of_statement = nullptr;
// Every block of the run comes from this arena and is freed by the reset; never destroyed, so
// the blocks stay reachable at exit.
SlabArena &run_arena = *new SlabArena(size_t(64) << 10, SLABS_CHECKED);
// The first and last symbol of each name in its chain, so that neither a lookup nor an
// insertion walks a long chain; the chains stay as they are because their order is the order
// of the object's symbol table and of the listing. A new symbol goes behind those of equal
// name, so the first of a name never changes. Beside the run, the slot keeps the name's live
// symbols (all but purged macros) linked in chain order: a name redefined as a macro many
// thousands of times has that many purged macros but only a few live symbols, and no class but
// accept_any takes a purged macro. The index is a flat table (open addressing, grown at half
// full) to keep a lookup to a cache miss or two; a large one takes huge pages (slab_alloc), as
// a page fault per 4 KiB of it cost more than the lookups themselves.
struct NameSlot {
    uint64_t hash;
    asm_symbol *first;  // null: an empty slot
    asm_symbol *last;
    asm_symbol *live;   // through next_live
};
NameSlot *name_slots = nullptr;
size_t slot_count = 0;  // a power of two, or 0 before the first name
size_t name_count = 0;
// Per bucket, the first symbols of the names linked into its chain, in name order. A new name
// waits among its bucket's pending names until a walk of the chains needs it (only the object
// writer and the listing walk them): keeping every chain sorted at each insertion cost a search
// and a move per new name, which made a macro that defines a unique label per expansion take
// seconds before its work bound stopped it.
std::vector<asm_symbol *> *chain_firsts = new std::vector<asm_symbol *>[SYM_BUCKETS];
std::vector<asm_symbol *> *pending_firsts = new std::vector<asm_symbol *>[SYM_BUCKETS];
std::vector<int> &pending_buckets = *new std::vector<int>;

struct LocalLabel {
    uint32_t location;
    uint8_t section;
    int32_t previous;
};
LocalLabel *local_labels = nullptr;
int32_t local_count = 0, local_capacity = 0;
int32_t local_head[10];

const char PROCFLAGS_NAME[] = "._PPC_EMB_procflags";

size_t run_bytes = 0;

void *run_alloc(size_t size) {
    run_bytes += size;
    return run_arena.alloc(size);
}

asm_symbol *new_symbol(const char *name) {
    size_t n = strlen(name);
    asm_symbol *s = static_cast<asm_symbol *>(run_alloc(sizeof(asm_symbol) + n + 1));
    memset(s, 0, sizeof *s);
    s->size = 1;
    s->name = reinterpret_cast<char *>(s + 1);
    memcpy(s->name, name, n + 1);
    return s;
}

int compare_names(const char *a, const char *b) { return strcmp(a, b); }

uint64_t name_hash(const char *name) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (; *name; ++name) h = (h ^ static_cast<unsigned char>(*name)) * 1099511628211ull;
    return h;
}

// The slot of `name`: its own, or the empty one where it would go.
NameSlot *name_slot(const char *name, uint64_t hash) {
    size_t mask = slot_count - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        NameSlot &slot = name_slots[i];
        if (!slot.first || (slot.hash == hash && compare_names(slot.first->name, name) == 0)) return &slot;
    }
}

void free_name_slots() {
    free(name_slots);
    name_slots = nullptr;
    slot_count = 0;
}

void grow_name_slots() {
    NameSlot *old = name_slots;
    size_t old_count = slot_count;
    slot_count = old_count ? old_count * 2 : 4096;
    name_slots = static_cast<NameSlot *>(slab_alloc(slot_count * sizeof(NameSlot)));
    memset(name_slots, 0, slot_count * sizeof(NameSlot));
    for (size_t i = 0; i < old_count; ++i)
        if (old[i].first) *name_slot(old[i].first->name, old[i].hash) = old[i];
    free(old);
}

NameSlot *slot_of(const char *name) { return name_slot(name, name_hash(name)); }

// The first symbol of `name` that `accept` takes, in chain order, found through the name index.
asm_symbol *find_accepted(const char *name, SymPredicate accept) {
    if (!slot_count) return nullptr;
    NameSlot *slot = slot_of(name);
    // accept_any answers with the first of the name, which may be a purged macro.
    if (accept == accept_any) return slot->first;
    for (asm_symbol *s = slot->live; s; s = s->next_live)
        if (accept(s) == 1) return s;
    return nullptr;
}

// Enters a new symbol behind every symbol of equal name; a new name waits for its place in
// its bucket's chain until the chains are walked (link_pending_names).
asm_symbol *insert_symbol(const char *name) {
    if ((name_count + 1) * 2 > slot_count) grow_name_slots();
    uint64_t hash = name_hash(name);
    NameSlot *slot = name_slot(name, hash);
    asm_symbol *s = new_symbol(name);
    if (slot->first) {
        s->next = slot->last->next;
        slot->last->next = s;
        slot->last = s;
        asm_symbol **live = &slot->live;
        while (*live) live = &(*live)->next_live;
        *live = s;
        return s;
    }
    int bucket = sym_hash(name);
    if (pending_firsts[bucket].empty()) pending_buckets.push_back(bucket);
    pending_firsts[bucket].push_back(s);
    *slot = NameSlot{hash, s, s, s};
    ++name_count;
    return s;
}

// Links the names entered since the last walk into their buckets' chains, in name order: each
// name's symbols stay together, the first of a name first.
void link_pending_names() {
    auto by_name = [](const asm_symbol *a, const asm_symbol *b) { return compare_names(a->name, b->name) < 0; };
    for (int bucket : pending_buckets) {
        std::vector<asm_symbol *> &firsts = chain_firsts[bucket], &added = pending_firsts[bucket];
        std::sort(added.begin(), added.end(), by_name);
        size_t old_size = firsts.size();
        firsts.insert(firsts.end(), added.begin(), added.end());
        std::inplace_merge(firsts.begin(), firsts.begin() + static_cast<std::ptrdiff_t>(old_size), firsts.end(), by_name);
        added = std::vector<asm_symbol *>();
        asm_symbol **link = &buckets[bucket];
        for (asm_symbol *first : firsts) {
            *link = first;
            link = &slot_of(first->name)->last->next;
        }
        *link = nullptr;
    }
    pending_buckets.clear();
}

bool is_register_name(const std::string &name) {
    int type;
    return g_asm.flags[FLAG_R] && register_number(name, type) >= 0;
}

// Data type and provisional bit of a label by the directive of its statement.
uint32_t label_type_flags(int code) {
    switch (code) {
    case 0: case REC_MACRO_CALL:
        return (SYM_TYPE_CODE << SF_TYPE_SHIFT) | SF_PROVISIONAL;
    case 4: case 104: case 112:
        return SYM_TYPE_BYTE << SF_TYPE_SHIFT;
    case 107: case 180:
        return SYM_TYPE_HALF << SF_TYPE_SHIFT;
    case 108: case 179:
        return SYM_TYPE_WORD << SF_TYPE_SHIFT;
    case 106: case 178:
        return SYM_TYPE_SINGLE << SF_TYPE_SHIFT;
    case 105: case 177:
        return SYM_TYPE_DOUBLE << SF_TYPE_SHIFT;
    default:
        return SYM_TYPE_CODE << SF_TYPE_SHIFT;
    }
}

void bound_type(int code, int &type, uint32_t &size) {
    switch (code) {
    case 4: case 104: case 112: case 159: type = SYM_TYPE_BYTE; size = 1; break;
    case 105: case 177: type = SYM_TYPE_DOUBLE; size = 8; break;
    case 106: case 178: type = SYM_TYPE_SINGLE; size = 4; break;
    case 107: case 180: type = SYM_TYPE_HALF; size = 2; break;
    case 108: case 179: type = SYM_TYPE_WORD; size = 4; break;
    default: type = SYM_TYPE_CODE; size = 4; break;
    }
}
}  // namespace

int is_defined_macro(const asm_symbol *s) {
    return (s->flags & SF_DEFINED) && s->kind == SYM_MACRO;
}
int is_section_name(const asm_symbol *s) {
    return (s->flags & SF_DEFINED) && s->kind == SYM_SECTION;
}
int in_symbol_class(const asm_symbol *s) {
    if ((s->flags & SF_DEFINED) && s->kind >= 210) return 0;
    return (s->flags & (SF_STARTOF | SF_SIZEOF)) ? 0 : 1;
}
int in_reference_class(const asm_symbol *s) {
    if (!(s->flags & SF_DEFINED)) return 1;
    if (s->flags & (SF_STARTOF | SF_SIZEOF)) return 0;
    return (s->kind == SYM_SECTION || s->kind >= 210) ? 0 : 1;
}
int accept_none(const asm_symbol *) { return 0; }
int accept_any(const asm_symbol *) { return 1; }
int excluded_from_listing(const asm_symbol *s) {
    if (!(s->flags & SF_DEFINED)) return 0;
    switch (s->kind) {
    case 201: case SYM_SECTION: case 210: case 214: case 215: return 1;
    default: return 0;
    }
}

void *asm_malloc(size_t size) {
    void *p = malloc(size ? size : 1);
    if (!p) asm_fatal(646);
    return p;
}

void *asm_realloc(void *block, size_t size) {
    void *p = realloc(block, size ? size : 1);
    if (!p) asm_fatal(646);
    return p;
}

char *asm_strdup(const char *text) {
    size_t n = strlen(text);
    char *p = static_cast<char *>(run_alloc(n + 1));
    memcpy(p, text, n + 1);
    return p;
}

int sym_hash(const char *name) {
    uint16_t s = 0;
    for (int i = 0; name[i]; ++i)
        s = static_cast<uint16_t>(s + static_cast<int>(static_cast<signed char>(name[i])) * (i + 3));
    return static_cast<uint16_t>(17u * s) % SYM_BUCKETS;
}

void sym_clear() {
    memset(buckets, 0, sizeof buckets);
    free_name_slots();
    name_count = 0;
    for (int b = 0; b < SYM_BUCKETS; ++b) {
        chain_firsts[b].clear();
        pending_firsts[b].clear();
    }
    pending_buckets.clear();
    current = sorted_head = nullptr;
    frozen = false;
    cursor_bucket = 0;
}

asm_symbol *sym_current() { return current; }

void sym_purge_macro(asm_symbol *s) {
    s->kind = SYM_PURGED_MACRO;
    if (!slot_count) return;
    for (asm_symbol **live = &slot_of(s->name)->live; *live; live = &(*live)->next_live)
        if (*live == s) {
            *live = s->next_live;
            s->next_live = nullptr;
            return;
        }
}
bool sym_frozen() { return frozen; }
int sym_data_type(const asm_symbol *s) { return (s->flags & SF_TYPE_MASK) >> SF_TYPE_SHIFT; }

asm_symbol *sym_lookup(const char *name, SymPredicate accept) {
    current = nullptr;
    if (frozen) return nullptr;
    current = find_accepted(name, accept);
    return current;
}

asm_symbol *sym_find_or_enter(const char *name, SymPredicate accept) {
    current = nullptr;
    if (frozen) return nullptr;
    asm_symbol *s = find_accepted(name, accept);
    if (!s) s = insert_symbol(name);
    current = s;
    return s;
}

asm_symbol *sym_enter_new(const char *name, SymPredicate accept) {
    current = nullptr;
    if (frozen) return nullptr;
    if (find_accepted(name, accept)) return nullptr;
    asm_symbol *s = insert_symbol(name);
    current = s;
    return s;
}

asm_symbol *sym_next(asm_symbol *s) {
    if (frozen) {
        current = s ? s->next : sorted_head;
        return current;
    }
    link_pending_names();
    int b;
    if (s) {
        if (s->next) return current = s->next;
        b = sym_hash(s->name) + 1;
    } else {
        b = 0;
    }
    for (; b < SYM_BUCKETS; ++b)
        if (buckets[b]) {
            cursor_bucket = b;
            return current = buckets[b];
        }
    return current = nullptr;
}

asm_symbol *sym_sorted_list(SymPredicate exclude) {
    if (frozen) return nullptr;
    link_pending_names();
    std::vector<asm_symbol *> all;
    for (int b = 0; b < SYM_BUCKETS; ++b)
        for (asm_symbol *s = buckets[b]; s; s = s->next)
            if (exclude(s) != 1) all.push_back(s);
    // Stable: names of equal text keep the order in which they were entered.
    std::stable_sort(all.begin(), all.end(), [](const asm_symbol *a, const asm_symbol *b) {
        return compare_names(a->name, b->name) < 0;
    });
    for (size_t i = 0; i < all.size(); ++i) all[i]->next = i + 1 < all.size() ? all[i + 1] : nullptr;
    sorted_head = all.empty() ? nullptr : all[0];
    frozen = true;
    current = nullptr;
    return sorted_head;
}

void local_label_define(int digit) {
    if (local_count == local_capacity) {
        local_capacity += 100;
        local_labels = static_cast<LocalLabel *>(
            asm_realloc(local_labels, sizeof(LocalLabel) * static_cast<size_t>(local_capacity)));
    }
    asm_section &sec = current_section();
    local_labels[local_count] = {sec.location, static_cast<uint8_t>(sec.number), local_head[digit]};
    local_head[digit] = local_count++;
}

bool local_label_ref() {
    const std::string &line = g_line;
    size_t p = g_cursor;
    if (p + 1 >= line.size() || !isdigit(static_cast<unsigned char>(line[p]))) return false;
    char dir = line[p + 1];
    if (dir != 'b' && dir != 'f') return false;
    if (p + 2 < line.size() && is_name_char(static_cast<unsigned char>(line[p + 2]))) return false;
    int digit = line[p] - '0';
    std::string text = line.substr(p, 2);
    g_cursor = p + 2;
    asm_section &sec = current_section();
    if (dir == 'b') {
        int32_t best = -1;
        for (int32_t i = local_head[digit]; i >= 0; i = local_labels[i].previous) {
            const LocalLabel &l = local_labels[i];
            if (l.section != sec.number) continue;
            if (best < 0 || l.location > local_labels[best].location) best = i;
        }
        if (best < 0) {
            g_scan.msg_arg = text;
            g_scan.message = 46;
            return true;  // the unknown-local-label token, reported by the parser
        }
        g_scan.ref = nullptr;
        g_scan.value = local_labels[best].location;
        g_scan.kind = sec.real ? static_cast<uint8_t>(sec.number) : 0;
        g_scan.message = 0;
        return true;
    }
    asm_symbol *s = sym_find_or_enter(text.c_str(), accept_any);
    if (s && !(s->flags & SF_DEFINED)) {
        s->value = 0;
        s->kind = 0;
    }
    g_scan.ref = s;
    g_scan.value = 0;
    g_scan.kind = ITEM_UNDEFINED;
    g_scan.msg_arg = text;
    g_scan.message = 0;
    return true;
}

bool local_label_forward(expr_item &item, const char *name) {
    if (!name || !isdigit(static_cast<unsigned char>(name[0])) || name[1] != 'f' || name[2]) return false;
    int digit = name[0] - '0';
    asm_section &sec = current_section();
    int32_t best = -1;
    for (int32_t i = local_head[digit]; i >= 0; i = local_labels[i].previous) {
        const LocalLabel &l = local_labels[i];
        if (l.section != sec.number || l.location <= sec.location) continue;
        // Entries are visited newest first, so "<" keeps the newest of equal locations.
        if (best < 0 || l.location < local_labels[best].location) best = i;
    }
    if (best < 0) return false;
    item.kind = sec.real ? static_cast<uint8_t>(sec.number) : 0;
    item.value += local_labels[best].location;
    item.ref = 0;
    return true;
}

void resolve_equates() {
    g_asm.pass = 2;
    for (asm_symbol *s = sym_next(nullptr); s; s = sym_next(s)) {
        if ((s->flags & (SF_DEFINED | SF_DEFERRED)) != (SF_DEFINED | SF_DEFERRED) || s->busy) continue;
        expr_item *list = reinterpret_cast<expr_item *>(s->aux);
        s->busy = 1;
        int code = eval_expr(list);
        s->busy = 0;
        current = s;
        if (!(s->flags & SF_DEFERRED)) continue;  // finished while another one was evaluated
        if (code != 0 || list[2].kind != EXPR_END) continue;
        const expr_item &it = list[1];
        asm_symbol *ref = reinterpret_cast<asm_symbol *>(it.ref);
        if ((it.kind == ITEM_SYMBOL || it.kind == ITEM_UNDEFINED) && ref) {
            if (ref->kind >= 1 && ref->kind <= 199 && (ref->flags & SF_DEFINED)) {
                s->kind = ref->kind;
                s->value = it.value + ref->value;
            } else {
                s->kind = SYM_ALIAS;
                s->aux = reinterpret_cast<uintptr_t>(ref);
            }
        } else if (it.kind < 200) {
            s->kind = it.kind;
            s->value = it.value;
        } else {
            continue;
        }
        s->flags &= ~SF_DEFERRED;
    }
}

bool predefined_symbol(const std::string &name, bool &is_string, uint32_t &value,
                       std::string &text) {
    auto strip = [](std::string t) {
        if (!t.empty() && t.back() == '\n') t.pop_back();
        return t;
    };
    is_string = false;
    value = 0;
    if (name == "ALDATA") value = g_asm.flags[FLAG_A] ? 1 : 0;
    else if (name == "BCOUNT") value = predef_macro_invocation;
    else if (name == "LPAGE") value = g_asm.lpage == 65535 ? 0 : static_cast<uint32_t>(g_asm.lpage);
    else if (name == "LSTITLE") is_string = true, text = strip(g_asm.subtitle);
    else if (name == "LTITLE") is_string = true, text = strip(g_asm.title);
    else if (name == "LWIDTH") value = static_cast<uint32_t>(g_asm.lwidth);
    else if (name == "LWRAP") value = g_asm.flags[FLAG_W] ? 1 : 0;
    else if (name == "MAXDEPTH") value = static_cast<uint32_t>(g_asm.maxdepth);
    else if (name == "MCOUNT") value = predef_macro_count;
    else if (name == "MDEPTH") value = static_cast<uint32_t>(g_asm.mdepth);
    else if (name == "MEXP") value = g_asm.flags[FLAG_M] ? 1 : 0;
    else if (name == "MLIST") value = predef_macro_arguments;
    else return false;
    return true;
}

int register_number(const std::string &name, int &type_code) {
    type_code = 0;
    if (name.empty() || name.size() > 64) return -1;
    std::string upper = upcase_copy(name);
    dvs_register *r = find_register_name(upper.c_str());
    if (!r || r->value > 1023) return -1;
    type_code = r->type_code;
    return r->value;
}

uint32_t register_value(const std::string &name) {
    if (!g_asm.flags[FLAG_R]) return NO_REGISTER;
    int type;
    int number = register_number(name, type);
    if (number < 0) return NO_REGISTER;
    asm_symbol *keep = current;
    bool symbol_exists = sym_lookup(name.c_str(), in_symbol_class) != nullptr;
    current = keep;
    if (symbol_exists) return NO_REGISTER;
    return (static_cast<uint32_t>(type) << 24) | static_cast<uint32_t>(number);
}

void grow_name_width(size_t length) {
    if (length > list_name_width) list_name_width = static_cast<unsigned>(std::min<size_t>(length, 65535));
}

int define_label(const std::string &name, bool alone_on_line) {
    if (name.empty()) return 0;
    if (isdigit(static_cast<unsigned char>(name[0]))) {
        local_label_define(name[0] - '0');
        return 0;
    }
    if (is_register_name(name)) put_warning_record(130);
    asm_symbol *s = sym_find_or_enter(name.c_str(), in_symbol_class);
    if (!s) return 0;
    xref_add(s, true);
    bool first = !(s->flags & SF_DEFINED);
    if (!first) {
        // Declared by .EXTERN/.GLOBL before its definition: the label makes it a global one.
        bool declared = (s->flags & SF_EXTERNAL) && s->kind == 0 && !(s->flags & SF_COMMON) &&
                        !(s->flags & SF_SET);
        if (!declared) return 53;
        s->flags = (s->flags & ~SF_EXTERNAL) | SF_GLOBAL;
    }
    asm_section &sec = current_section();
    s->kind = static_cast<uint8_t>(sec.number);
    s->value = sec.location;
    if (first) {
        s->flags &= ~SF_GLOBAL;
        grow_name_width(name.size());
    }
    int code = alone_on_line ? 0 : pass1_record_kind();
    s->flags = (s->flags & ~(SF_EXTERNAL | SF_SET | SF_TYPE_MASK | SF_PROVISIONAL)) | SF_DEFINED |
               label_type_flags(code);
    label_of_statement = s;
    sec.pending.push_back(s);
    dwarf_add_label(s);
    if (!alone_on_line) sec.used = true;
    return 0;
}

void bind_pending_labels() {
    asm_section &sec = current_section();
    if (sec.pending.empty()) return;
    int type;
    uint32_t size;
    bound_type(pass1_record_kind(), type, size);
    for (asm_symbol *s : sec.pending) {
        s->value = sec.location;
        s->kind = static_cast<uint8_t>(sec.number);
        s->flags = (s->flags & ~(SF_TYPE_MASK | SF_PROVISIONAL)) |
                   (static_cast<uint32_t>(type) << SF_TYPE_SHIFT);
        if (s->size == 1) s->size = size;
    }
    sec.pending.clear();
}

void set_statement_label(asm_symbol *s, uint32_t size, uint32_t value) {
    if (!s) s = label_of_statement;
    if (!s) return;
    if (size > 1) s->size = size;
    s->value = value;
}

void statement_label_reset() { label_of_statement = nullptr; }

void define_command_line_symbols() {
    for (const AsmPredef &d : g_asm.predefs) {
        asm_symbol *s = sym_find_or_enter(d.name.c_str(), in_reference_class);
        if (!s) continue;
        s->kind = 0;
        s->value = static_cast<uint32_t>(d.value);
        s->flags = (s->flags & ~(SF_GLOBAL | SF_EXTERNAL)) | SF_DEFINED | SF_SET;
        grow_name_width(d.name.size());
    }
}

void symbols_reset() {
    run_arena.release();
    run_bytes = 0;
    sym_clear();
    free(local_labels);
    local_labels = nullptr;
    local_count = local_capacity = 0;
    for (int32_t &h : local_head) h = -1;
    label_of_statement = nullptr;
    list_name_width = 6;
    predef_macro_count = predef_macro_invocation = predef_macro_arguments = 0;
}

asm_symbol *find_symbol(const std::string &name) {
    asm_symbol *keep = current;
    asm_symbol *s = frozen ? nullptr : sym_lookup(name.c_str(), in_symbol_class);
    current = keep;
    return s;
}

bool define_procflags_symbol(uint32_t value) {
    asm_symbol *s = sym_enter_new(PROCFLAGS_NAME, accept_any);
    if (!s) return false;
    s->kind = 0;
    s->value = value;
    s->flags |= SF_DEFINED;
    return true;
}

void set_procflags_value(uint32_t value) {
    if (frozen) {
        for (asm_symbol *s = sorted_head; s; s = s->next)
            if (strcmp(s->name, PROCFLAGS_NAME) == 0 && s->kind == 0) s->value = value;
        return;
    }
    asm_symbol *s = find_accepted(PROCFLAGS_NAME, accept_any);
    if (s && s->kind == 0) s->value = value;
}

// Storage for texts and item lists that symbols own, freed with the run.
void *sym_alloc(size_t size) { return run_alloc(size); }

size_t sym_bytes_used() { return run_bytes + slot_count * sizeof(NameSlot) + name_count * sizeof(asm_symbol *); }
