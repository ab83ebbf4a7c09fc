// The allocation verifier. Register contents are kept per single register row (a pair row is
// its two components), each holding a TN and which part of it (the whole value, or the high or
// low word of an 8-byte one), so writing one register clears every register overlapping it
// without a table of overlaps. A copy that binding removed makes its result one more name of
// what the source's registers hold. Memory homes are tracked by (base, displacement) text: a
// home whose displacement is not a literal could be anywhere, so it is never recorded and a
// store through it forgets every home outside the stack frame, which calls forget too.
#include "tests/regalloc/alloc_verify.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>

#include "codegen/cgins.h"
#include "codegen/expand/expand_map.h"
#include "codegen/sched/mem_access.h"
#include "core/ir/symtab.h"
#include "core/unit/tree_node.h"
#include "optimizer/alias/alias_queries.h"
#include "regalloc/shared/cgins_search.h"
#include "core/unit/bb.h"
#include "core/unit/ending_targets.h"
#include "core/md/dedicated_regs.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/md/parm_regs.h"
#include "core/md/registers.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/tn.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/rclass.h"

namespace {

enum Part : int8_t { WHOLE = 0, HIGH = 1, LOW = 2 };
const char *const Part_Names[3] = {"", "H", "L"};

// The TNs whose value (or one word of it) a register holds: one, or more after a removed copy
// or a call, after which a result register holds each result TN of the convention bound to it.
struct Cell {
    std::vector<std::pair<const TN *, int8_t>> held;
    bool has(const TN *tn, int8_t part) const {
        return std::find(held.begin(), held.end(), std::make_pair(tn, part)) != held.end();
    }
};

// Rows that only their dedicated TNs may occupy: r0, sp, rtoc, r13 (single and pair), l8.
bool reserved_row(int32_t row) { return row >= 84 && row <= 89; }

bool pair_row(int32_t row) { return CRDT_Rows[row].CRDT_ncomp >= 2; }

// The component of a pair that holds the high (or low) word, by the target's byte order.
int32_t component(int32_t pair, Part part) {
    bool first = (part == HIGH) == (Tcon_Settings.big_endian != 0);
    return CRDT_Rows[pair].CRDT_comp[first ? 0 : 1];
}

bool in_class(int32_t row, int32_t rclass) {
    if (rclass <= 0 || rclass >= RCLASS_COUNT) return false;
    uint32_t bits = CRDT_Rows[row].CRDT_classes;
    const RCLASS &c = RClass_Rows[rclass];
    if (!(c.RC_flags & RCF_COMPOSITE)) return (bits >> (rclass - 1)) & 1;
    for (int32_t k = 1; k < RCLASS_COUNT; k++)
        if (((c.RC_flags >> (k - 1)) & 1) && ((bits >> (k - 1)) & 1)) return true;
    return false;
}

// A pair shows as its two components ("r5:r6"), as the single rows it stands for.
std::string reg_name(int32_t row) {
    if (row <= 0 || row >= CRDT_ROW_COUNT) return "row " + std::to_string(row);
    const CRDT &r = CRDT_Rows[row];
    if (!pair_row(row)) return r.CRDT_name;
    return std::string(CRDT_Rows[r.CRDT_comp[0]].CRDT_name) + ":" + CRDT_Rows[r.CRDT_comp[1]].CRDT_name;
}

std::string tn_text(const TN *tn, int8_t part) {
    if (!tn) return "nothing";
    return "TN" + std::to_string(tn->TN_number) + Part_Names[part];
}

std::string literal_text(const TN *t) {
    if (!t) return "-";
    if (!TN_Is_Literal(t)) return "TN" + std::to_string(t->TN_number);
    if (t->TN_flags & TN_HAS_VALUE) return std::to_string(t->TN_litvalue);
    return t->TN_litstring ? t->TN_litstring : "";
}

struct Verifier {
    const BB *bb;
    const REGSET *volatile_regs;
    CALL_CLOBBERS per_call;
    std::vector<std::string> faults;
    std::vector<std::string> home_faults;     // the reload faults, also among faults
    Cell content[CRDT_ROW_COUNT];
    HOME_FACTS homes;                         // home -> what it holds now
    std::set<const TN *> spilled;             // TNs with a spill earlier in the block
    std::set<const TN *> home_valid;          // GRB_HOME_VALID here and not redefined since entry
    int32_t index = -1;
    const CGINS *cur = nullptr;
    bool home_fault = false;                  // the fault being reported is a reload's

    void fault(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
        char text[512];
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(text, sizeof text, fmt, ap);
        va_end(ap);
        std::string where = "BB:" + std::to_string(bb->BB_num);
        if (cur) {
            const OPDT *row = Opdt_Row(cur->CGINS_ins->INS_opcode);
            where += " [" + std::to_string(index) + "] " +
                     (row && row->OPDT_name ? row->OPDT_name : Op_Name(cur->CGINS_ins->INS_opcode));
        }
        faults.push_back(where + ": " + text);
        if (home_fault) home_faults.push_back(faults.back());
    }

    // The register now holds the TN's part (keep: besides what it held).
    void write(int32_t row, const TN *tn, Part part, bool keep = false) {
        auto put = [&](int32_t single, Part p) {
            Cell &c = content[single];
            if (!keep) c.held.clear();
            if (tn && !c.has(tn, p)) c.held.push_back({tn, p});
        };
        if (pair_row(row) && part == WHOLE) {
            put(component(row, HIGH), HIGH);
            put(component(row, LOW), LOW);
            return;
        }
        for (int32_t k = 0; k < CRDT_Rows[row].CRDT_ncomp && k < 4; k++)
            if (CRDT_Rows[row].CRDT_comp[k] >= 0) put(CRDT_Rows[row].CRDT_comp[k], part);
    }

    static std::string held_text(const Cell &c) {
        if (c.held.empty()) return "nothing";
        return tn_text(c.held[0].first, c.held[0].second);
    }

    // Empty when the register holds the part of the TN; else what it holds.
    std::string holds(int32_t row, const TN *tn, Part part) {
        if (pair_row(row)) {
            if (part != WHOLE) return "a pair register named for one word";
            const Cell &h = content[component(row, HIGH)], &l = content[component(row, LOW)];
            if (h.has(tn, HIGH) && l.has(tn, LOW)) return "";
            return held_text(h) + ":" + held_text(l);
        }
        const Cell &c = content[row];
        if (c.has(tn, part)) return "";
        return held_text(c);
    }

    // General TNs: class-1 rows, for one word of an 8-byte value the matching component of a
    // class-2 pair, a class-2 row for a whole 8-byte value; floating TNs class-3 rows; TNs bound
    // to a register (PARM) that register or its component; others their own class.
    void check_class(const TN *tn, int32_t row, Part part, const char *field) {
        if (row <= 0 || row >= CRDT_ROW_COUNT) {
            fault("%s of TN%d names register row %d", field, tn->TN_number, row);
            return;
        }
        std::string reg = reg_name(row);
        const char *name = reg.c_str();
        if ((tn->TN_flags & TN_PARM) && tn->TN_reg > 0) {
            int32_t own = tn->TN_reg;
            bool ok = row == own || (part != WHOLE && pair_row(own) && component(own, part) == row);
            if (!ok) fault("%s: dedicated TN%d in %s, not in %s", field, tn->TN_number, name, reg_name(own).c_str());
            return;
        }
        if (reserved_row(row)) {
            fault("%s: TN%d in the reserved register %s", field, tn->TN_number, name);
            return;
        }
        Find_Standard_Classes();
        int32_t rclass = TN_Rclass(tn);
        // A value that expansion made for a machine operand (the condition of a compare with
        // zero) has the class of that operand, whatever its size says.
        if (!(tn->TN_flags & TN_PARM) && TN_Class_Map.values && tn->TN_number > 0 && tn->TN_number < TN_Class_Capacity) {
            uint32_t desc = uint32_t(TN_Class_Map.values[tn->TN_number]);
            int32_t made = int32_t(Desc_Value(desc));
            if (Desc_Kind(desc) == DESC_REG && made > 0 && made < RCLASS_COUNT && RClass_Rows[made].RC_set &&
                !(RClass_Rows[made].RC_flags & RCF_COMPOSITE))
                rclass = made;
        }
        bool floating = (tn->TN_flags & TN_FLOAT) || rclass == Float4_Class || rclass == Float8_Class;
        bool general = !floating && (rclass == Int4_Class || rclass == Int8_Class || rclass == Pair_Combine_Class);
        bool ok;
        if (floating) {
            ok = in_class(row, 3);
        } else if (general && part != WHOLE) {
            ok = false;
            for (int32_t p = 1; p < CRDT_ROW_COUNT && !ok; p++)
                ok = in_class(p, 2) && pair_row(p) && component(p, part) == row;
        } else if (general) {
            ok = in_class(row, tn->TN_size > 4 ? 2 : 1);
        } else {
            ok = in_class(row, rclass);
        }
        if (!ok)
            fault("%s: %s TN%d%s of %d bytes in %s", field, floating ? "floating" : general ? "general" : "class",
                  tn->TN_number, Part_Names[part], int(tn->TN_size), name);
    }

    void check_bindings() {
        std::map<const TN *, int> entries, exits;
        std::vector<const GRB *> in, out;
        for (const GRB *g = bb->BB_grb; g; g = g->GRB_next) {
            if (g->GRB_tn && (g->GRB_flags & GRB_HOME_VALID)) home_valid.insert(g->GRB_tn);
            if (g->GRB_reg < 0) {
                fault("TN%d is bound to register %d", g->GRB_tn ? g->GRB_tn->TN_number : 0, int(g->GRB_reg));
                continue;
            }
            if (g->GRB_flags & GRB_LIVE_IN) {
                if (++entries[g->GRB_tn] == 2) fault("TN%d has two entry bindings", g->GRB_tn->TN_number);
                if (g->GRB_reg) in.push_back(g);
            }
            if (g->GRB_flags & GRB_LIVE_OUT) {
                if (++exits[g->GRB_tn] == 2) fault("TN%d has two exit bindings", g->GRB_tn->TN_number);
                if (g->GRB_reg) out.push_back(g);
            }
        }
        auto overlaps = [&](const std::vector<const GRB *> &list, const char *side) {
            for (size_t a = 0; a < list.size(); a++)
                for (size_t b = a + 1; b < list.size(); b++)
                    if (list[a]->GRB_tn != list[b]->GRB_tn && Regs_Overlap(list[a]->GRB_reg, list[b]->GRB_reg))
                        fault("TN%d and TN%d are live on %s in overlapping registers %s and %s",
                              list[a]->GRB_tn->TN_number, list[b]->GRB_tn->TN_number, side,
                              reg_name(list[a]->GRB_reg).c_str(), reg_name(list[b]->GRB_reg).c_str());
        };
        overlaps(in, "entry");
        overlaps(out, "exit");
        // The caller leaves the return address in its register on entry, bound or not.
        if ((bb->BB_flag & BBF_ENTRY) && Rp_TN && (Rp_TN->TN_flags & TN_PARM) && Rp_TN->TN_reg > 0 &&
            Rp_TN->TN_reg < CRDT_ROW_COUNT)
            write(Rp_TN->TN_reg, Rp_TN, WHOLE);
        for (const GRB *g : in) {
            check_class(g->GRB_tn, g->GRB_reg, WHOLE, "entry binding");
            write(g->GRB_reg, g->GRB_tn, WHOLE);
        }
    }

    void check_exits() {
        cur = nullptr;
        for (const GRB *g = bb->BB_grb; g; g = g->GRB_next) {
            if (!(g->GRB_flags & GRB_LIVE_OUT) || g->GRB_reg <= 0 || g->GRB_reg >= CRDT_ROW_COUNT) continue;
            std::string other = holds(g->GRB_reg, g->GRB_tn, WHOLE);
            if (!other.empty())
                fault("TN%d is live on exit in %s, which holds %s at the end", g->GRB_tn->TN_number,
                      reg_name(g->GRB_reg).c_str(), other.c_str());
        }
    }

    // The home of a load or store: its last two operands (base and displacement); "" when the
    // displacement is no literal (an indexed access, whose address the key cannot tell).
    // Homes addressed from the stack frame begin with "frame ": no call and no store elsewhere
    // reaches them.
    static std::string home_key(const INS *ins) {
        int32_t n = ins->INS_nopnds;
        if (n < 2 || !ins->INS_opnd[n - 1] || !TN_Is_Literal(ins->INS_opnd[n - 1])) return "";
        std::string text = literal_text(ins->INS_opnd[n - 2]) + "+" + literal_text(ins->INS_opnd[n - 1]);
        return (frame_base(ins->INS_opnd[n - 2]) ? "frame " : "") + text;
    }

    static bool frame_base(const TN *base) {
        if (!base || TN_Is_Literal(base)) return false;
        if (base == Sp_TN || base == FP_tn) return true;
        return (base->TN_flags & TN_PARM) && base->TN_reg > 0 && base->TN_reg == MD_Dedicated.sp;
    }

    static bool frame_key(const std::string &key) { return key.rfind("frame ", 0) == 0; }

    // A call: stored homes outside the frame end, and every image the call may write.
    void forget_at_call(const CGINS *call) {
        for (auto h = homes.begin(); h != homes.end();) {
            bool gone = h->second.image ? call_may_write(call, h->second.access) : !frame_key(h->first);
            h = gone ? homes.erase(h) : std::next(h);
        }
    }

    // A call nothing describes may write anything; a described one what its MOD vector says.
    static bool call_may_write(const CGINS *call, const CGINS *access) {
        TN *ctn = CGINS_Call_TN(call, nullptr);
        if (!ctn) ctn = call->CGINS_ins->INS_TN;
        const TN *place = Mem_Access_TN(access);
        if (!ctn || !(ctn->TN_flags & TN_HAS_XTN) || !ctn->TN_xtn || !place) return true;
        return Call_Mods_TN(ctn, place) != 0;
    }

    // The code generator's own frame locations (spill temporaries, conversion slots): nothing
    // but an access to that very slot reaches them, and an access to them reaches nothing else.
    static bool own_location(const CGINS *c) {
        const INS *ir = c->CGINS_insch ? c->CGINS_insch->INSCH_ins : nullptr;
        for (const ND *tree : {c->CGINS_ins->INS_AST, ir ? ir->INS_AST : nullptr}) {
            if (tree && tree->ND_op == TO_LET && ND_Kid_Count(tree) > 0) tree = ND_Kid(tree, 0);
            if (tree && tree->ND_op == TK_ID && tree->ND_val && (static_cast<const ST *>(tree->ND_val)->ST_flags & 1u))
                return true;
        }
        return false;
    }

    static int32_t access_size(const CGINS *c) {
        const OPDT *row = Opdt_Row(c->CGINS_ins->INS_opcode);
        int32_t size = row ? int32_t((row->OPDT_form >> 16) / 8) : 0;
        return size > 0 ? size : 8;
    }

    // Two frame accesses through the same base with literal displacements: whether their bytes
    // meet. -1 when the two cannot be compared so.
    static int32_t frame_overlap(const CGINS *a, const CGINS *b) {
        const INS *x = a->CGINS_ins, *y = b->CGINS_ins;
        if (x->INS_nopnds < 2 || y->INS_nopnds < 2) return -1;
        const TN *xb = x->INS_opnd[x->INS_nopnds - 2], *yb = y->INS_opnd[y->INS_nopnds - 2];
        const TN *xd = x->INS_opnd[x->INS_nopnds - 1], *yd = y->INS_opnd[y->INS_nopnds - 1];
        if (xb != yb || !xd || !yd || !(xd->TN_flags & TN_HAS_VALUE) || !(yd->TN_flags & TN_HAS_VALUE)) return -1;
        int64_t p = xd->TN_litvalue, q = yd->TN_litvalue;
        return p < q + access_size(b) && q < p + access_size(a);
    }

    // Whether the alias queries leave it open that the two accesses touch the same memory.
    static bool queries_may_alias(const CGINS *store, const CGINS *access) {
        const OPDT *srow = Opdt_Row(store->CGINS_ins->INS_opcode), *arow = Opdt_Row(access->CGINS_ins->INS_opcode);
        if (!srow || !arow) return true;
        MEM_ACCESS sa, aa;
        Mem_Access_Info(store, srow, &sa);
        Mem_Access_Info(access, arow, &aa);
        return Mem_Accesses_Alias(access, &aa, store, &sa, 0) != 0;
    }

    // Whether a store with home key `key` ("": an address the key cannot tell) may write
    // the home h holds.
    bool store_may_write(const CGINS *store, const std::string &key, const std::string &hkey, const HOME_FACT &h) {
        bool sframe = frame_key(key), hframe = frame_key(hkey);
        if (sframe && hframe && h.access) {
            int32_t meet = frame_overlap(store, h.access);
            if (meet >= 0) return meet != 0;
        }
        if (sframe && own_location(store)) return false;
        if (!h.image || !h.access) return !sframe && !hframe;
        if (hframe && own_location(h.access)) return false;
        return queries_may_alias(store, h.access);
    }

    static uint32_t props_of(const INS *ins) {
        const OPDT *row = Opdt_Row(ins->INS_opcode);
        return row ? row->OPDT_props : 0;
    }

    // A store: the home now holds the stored TN (nothing, for a literal); the other homes it
    // may write end.
    void note_store(const CGINS *c) {
        const INS *ins = c->CGINS_ins;
        if (!(props_of(ins) & OPP_STORE) || ins->INS_nopnds < 3) return;
        std::string key = home_key(ins);
        for (auto h = homes.begin(); h != homes.end();)
            h = h->first != key && store_may_write(c, key, h->first, h->second) ? homes.erase(h) : std::next(h);
        if (key.empty()) return;
        const TN *v = ins->INS_opnd[0];
        if (!v || TN_Is_Literal(v)) {
            homes.erase(key);
            return;
        }
        homes[key] = HOME_FACT{v, c, false};
        if (c->CGINS_flags & CGF_SPILL) spilled.insert(v);
    }

    // A reload must find its TN in the home: stored or loaded there in this block, known at
    // entry, or the home of a TN whose cell says so and that the block has not redefined yet.
    void check_reload(const CGINS *c) {
        const INS *ins = c->CGINS_ins;
        const TN *res = ins->INS_TN;
        if (!(c->CGINS_flags & CGF_SPILL) || !(props_of(ins) & OPP_LOAD) || !res || (res->TN_flags & TN_DUMMY)) return;
        std::string key = home_key(ins);
        home_fault = true;
        auto h = homes.find(key);
        if (h != homes.end()) {
            if (h->second.tn != res)
                fault("reload of TN%d from %s, which holds %s", res->TN_number, key.c_str(),
                      tn_text(h->second.tn, WHOLE).c_str());
        } else if (!key.empty() && home_valid.count(res)) {
            homes[key] = HOME_FACT{res, c, false};
        } else if (!spilled.count(res)) {
            fault("reload of TN%d without a spill of it before", res->TN_number);
        } else {
            fault("reload of TN%d from %s, which holds no spilled value", res->TN_number, key.c_str());
        }
        home_fault = false;
    }

    // A definition other than spill code makes the TN's earlier homes stale; a load of the TN
    // from a home then makes that home hold it.
    void forget_homes_of(const TN *tn) {
        home_valid.erase(tn);
        for (auto h = homes.begin(); h != homes.end();)
            h = h->second.tn == tn ? homes.erase(h) : std::next(h);
    }

    // A branch through the count or link register names a condition field beside its BO and BI
    // literals; with BO's bit 0x10 set the branch ignores the condition and reads no field.
    static bool unread_condition(const INS *ins, int32_t k) {
        if (k != 0 || (ins->INS_opcode != MOP_bctr && ins->INS_opcode != MOP_blr) || ins->INS_nopnds < 2) return false;
        const TN *bo = ins->INS_opnd[1];
        return bo && TN_Is_Literal(bo) && (bo->TN_flags & TN_HAS_VALUE) && (bo->TN_litvalue & 0x10);
    }

    void step(const CGINS *c) {
        const INS *ins = c->CGINS_ins;
        uint32_t flags = c->CGINS_flags;
        if (c->CGINS_seq != uint32_t(index)) fault("cycle %u, not %d", unsigned(c->CGINS_seq), index);
        for (int32_t k = 0; k < ins->INS_nopnds; k++) {
            const TN *t = ins->INS_opnd[k];
            if (!t || TN_Is_Literal(t) || unread_condition(ins, k)) continue;
            if (k >= 4) {
                fault("operand %d (TN%d) has no register field", k, t->TN_number);
                continue;
            }
            int32_t reg = c->CGINS_opnd_reg[k];
            std::string field = "operand " + std::to_string(k);
            if (reg == 0) {
                fault("%s (TN%d) has register field 0", field.c_str(), t->TN_number);
                continue;
            }
            Part part = (flags & CGF_High(k)) ? HIGH : (flags & CGF_Low(k)) ? LOW : WHOLE;
            check_class(t, reg, part, field.c_str());
            if (reg >= CRDT_ROW_COUNT || reg < 0) continue;
            std::string other = holds(reg, t, part);
            if (!other.empty())
                fault("%s reads %s for %s, which holds %s", field.c_str(), reg_name(reg).c_str(),
                      tn_text(t, part).c_str(), other.c_str());
        }
        check_reload(c);
        note_store(c);
        if (flags & CGF_CALL) {
            const REGSET *changed = per_call ? per_call(c) : volatile_regs;
            if (!changed) changed = volatile_regs;
            // A recorded set names every row overlapping what the callee wrote, so a pair row
            // there stands for its components, which are named as well; the special registers
            // that calls keep (r0, sp, rtoc, r13) a callee only borrows.
            for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
                if (!BV_Bit(changed, r) || (changed != volatile_regs && pair_row(r))) continue;
                if ((CRDT_Rows[r].CRDT_flags & CRF_DEDICATED) && BV_Bit(&Call_Preserved_Regs, r)) continue;
                write(r, nullptr, WHOLE);
            }
            forget_at_call(c);
            for (int32_t kind = 1; kind <= PARM_KIND_COUNT; kind++)
                for (int32_t k = 0; k < 2 && Parm_Reg_Rows[kind].nresults > 0; k++) {
                    const TN *rt = Parm_Reg_Rows[kind].results[k];
                    if (rt && rt->TN_reg > 0 && rt->TN_reg < CRDT_ROW_COUNT) write(rt->TN_reg, rt, WHOLE, true);
                }
        }
        const TN *res = ins->INS_TN;
        if (!res || TN_Is_Literal(res)) return;
        int32_t reg = c->CGINS_res_reg;
        if (reg == 0) {
            if (!(res->TN_flags & TN_DUMMY)) fault("result (TN%d) has register field 0", res->TN_number);
            return;
        }
        Part part = (flags & CGF_RES_HIGH) ? HIGH : (flags & CGF_RES_LOW) ? LOW : WHOLE;
        // One half of a split 8-byte operation writes the low word unless it is marked high.
        if (part == WHOLE && (flags & (CGF_PAIR_FIRST | CGF_PAIR_SECOND)) && res->TN_size > 4 &&
            !(res->TN_flags & TN_FLOAT) && reg > 0 && reg < CRDT_ROW_COUNT && !pair_row(reg))
            part = LOW;
        check_class(res, reg, part, "result");
        if (!(flags & CGF_SPILL)) {
            forget_homes_of(res);
            std::string key = home_key(ins);
            if ((props_of(ins) & OPP_LOAD) && !key.empty() && part == WHOLE && !(res->TN_flags & TN_DUMMY))
                homes[key] = HOME_FACT{res, c, true};
        }
        if (reg < 0 || reg >= CRDT_ROW_COUNT) return;
        write(reg, res, part);
    }

    // A register word holding what a removed copy read holds its result too: the same part of
    // it for a copy of the whole value, the word the copy wrote for a copy of one word.
    static void name_copy_result(Cell &c, const VANISHED_COPY &v) {
        std::vector<std::pair<const TN *, int8_t>> more;
        bool whole = v.result_part == WHOLE && v.source_part == WHOLE;
        for (const auto &h : c.held) {
            if (h.first != v.source || (!whole && h.second != v.source_part)) continue;
            int8_t part = whole ? h.second : v.result_part;
            if (!c.has(v.result, part)) more.push_back({v.result, part});
        }
        c.held.insert(c.held.end(), more.begin(), more.end());
    }

    // The removed copies placed right before `before`.
    void apply_vanished(const std::vector<VANISHED_COPY> &vanished, const CGINS *before) {
        for (const VANISHED_COPY &v : vanished) {
            if (v.before != before) continue;
            if (!v.source) {
                // A compare whose field an earlier instruction now sets in passing.
                if (v.reg > 0 && v.reg < CRDT_ROW_COUNT && !content[v.reg].has(v.result, WHOLE))
                    content[v.reg].held.push_back({v.result, WHOLE});
                continue;
            }
            for (Cell &c : content) name_copy_result(c, v);
        }
    }

    // Where a removed copy's register already holds its result: the instruction after the last
    // one before the copy's place that writes the register, calls or defines the result; null
    // when that is the place itself or the result has a value of its own in the block.
    const CGINS *early_place(const VANISHED_COPY &v, const std::vector<const CGINS *> &list) {
        if (!v.source || v.reg <= 0 || v.reg >= CRDT_ROW_COUNT) return nullptr;
        for (const GRB *g = bb->BB_grb; g; g = g->GRB_next)
            if (g->GRB_tn == v.result && (g->GRB_flags & GRB_LIVE_IN)) return nullptr;
        size_t place = std::find(list.begin(), list.end(), v.before) - list.begin();
        size_t k = place;
        for (; k > 0; k--) {
            const CGINS *c = list[k - 1];
            bool writes = c->CGINS_res_reg > 0 && c->CGINS_res_reg < CRDT_ROW_COUNT && c->CGINS_ins->INS_TN &&
                          Regs_Overlap(c->CGINS_res_reg, v.reg);
            if (writes || (c->CGINS_flags & CGF_CALL) || c->CGINS_ins->INS_TN == v.result) break;
        }
        for (size_t j = 0; j < k; j++)
            if (list[j]->CGINS_ins->INS_TN == v.result) return nullptr;
        return k < place ? list[k] : nullptr;
    }

    // The removed copies whose register holds their result from right before `at`: that
    // register's words name the result besides the source.
    void apply_early(const std::vector<std::pair<const CGINS *, const VANISHED_COPY *>> &early, const CGINS *at) {
        for (const auto &e : early) {
            if (e.first != at) continue;
            const CRDT &row = CRDT_Rows[e.second->reg];
            for (int32_t k = 0; k < row.CRDT_ncomp && k < 4; k++) {
                if (row.CRDT_comp[k] < 0) continue;
                name_copy_result(content[row.CRDT_comp[k]], *e.second);
            }
        }
    }

    void run(const std::vector<VANISHED_COPY> &vanished, const HOME_FACTS *entry_homes = nullptr) {
        if (entry_homes) homes = *entry_homes;
        check_bindings();
        std::vector<const CGINS *> list;
        for (const CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) list.push_back(c);
        std::vector<std::pair<const CGINS *, const VANISHED_COPY *>> early;
        for (const VANISHED_COPY &v : vanished)
            if (const CGINS *at = early_place(v, list)) early.push_back({at, &v});
        index = 0;
        for (const CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next, index++) {
            cur = c;
            apply_early(early, c);
            apply_vanished(vanished, c);
            step(c);
        }
        apply_vanished(vanished, nullptr);
        check_exits();
    }
};

}  // namespace

std::vector<std::string> Verify_Bound_BB(const BB *bb, const REGSET *volatile_regs,
                                         const std::vector<VANISHED_COPY> &vanished, const CALL_CLOBBERS &per_call) {
    Verifier v;
    v.bb = bb;
    v.volatile_regs = volatile_regs;
    v.per_call = per_call;
    v.run(vanished);
    return v.faults;
}

namespace {

// The blocks a block's ending can branch to, as the flow graph's builder reads the endings: an
// ended block that does not branch (a RETURN, or no ending) leads nowhere.
std::vector<const BB *> successors(const BB *b) {
    std::vector<const BB *> out;
    For_Each_Ending_Target(const_cast<BB *>(b), [&](BB *t) { out.push_back(t); });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

namespace {

bool defines(const BB *bb, const TN *tn) {
    for (const CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next)
        if (c->CGINS_ins && c->CGINS_ins->INS_TN == tn) return true;
    return false;
}

// A variable read before it is set on some path has no value to hand on along that path: when
// the unit defines the TN but no definition lies on any path into the predecessor (nor in it),
// the edge carries nothing and needs no exit binding.
bool undefined_along(const BB *p, const TN *tn, const std::map<const BB *, std::vector<const BB *>> &preds,
                     const BB *first) {
    bool defined_somewhere = false;
    for (const BB *b = first; b && !defined_somewhere; b = b->BB_next) defined_somewhere = defines(b, tn);
    if (!defined_somewhere) return false;
    std::set<const BB *> seen{p};
    std::vector<const BB *> work{p};
    while (!work.empty()) {
        const BB *b = work.back();
        work.pop_back();
        if (defines(b, tn)) return false;
        auto it = preds.find(b);
        if (it == preds.end()) continue;
        for (const BB *q : it->second)
            if (seen.insert(q).second) work.push_back(q);
    }
    return true;
}

}  // namespace

std::vector<std::string> Verify_Unit_Edges(const BB *first) {
    std::vector<std::string> faults;
    std::map<const BB *, std::vector<const BB *>> preds;
    for (const BB *b = first; b; b = b->BB_next)
        for (const BB *s : successors(b)) preds[s].push_back(b);
    for (const BB *p = first; p; p = p->BB_next)
        for (const BB *s : successors(p))
            for (const GRB *g = s->BB_grb; g; g = g->GRB_next) {
                if (!(g->GRB_flags & GRB_LIVE_IN) || !g->GRB_reg) continue;
                bool found = false;
                for (const GRB *h = p->BB_grb; h && !found; h = h->GRB_next)
                    found = (h->GRB_flags & GRB_LIVE_OUT) && h->GRB_tn == g->GRB_tn && h->GRB_reg == g->GRB_reg;
                if (found || undefined_along(p, g->GRB_tn, preds, first)) continue;
                char line[160];
                snprintf(line, sizeof line, "BB:%d -> BB:%d: TN%d is live on entry in %s without a live-on-exit binding there",
                         int(p->BB_num), int(s->BB_num), int(g->GRB_tn->TN_number), reg_name(g->GRB_reg).c_str());
                faults.push_back(line);
            }
    return faults;
}

std::vector<std::string> Verify_Unit_Homes(const BB *first, const REGSET *volatile_regs, const CALL_CLOBBERS &per_call) {
    std::vector<const BB *> blocks;
    std::map<const BB *, std::vector<const BB *>> preds;
    for (const BB *b = first; b; b = b->BB_next) {
        blocks.push_back(b);
        for (const BB *s : successors(b)) preds[s].push_back(b);
    }
    // Exit facts, absent until the block was visited (then every fact meets them).
    std::map<const BB *, HOME_FACTS> out;
    auto entry_of = [&](const BB *b) {
        HOME_FACTS in;
        if ((b->BB_flag & BBF_ENTRY) || preds[b].empty()) return in;
        bool first_pred = true;
        for (const BB *p : preds[b]) {
            auto o = out.find(p);
            if (o == out.end()) continue;
            if (first_pred) {
                in = o->second;
                first_pred = false;
                continue;
            }
            // The same TN on every path: the home holds it; an image on any path stays an image
            // (more writers end it than end a stored value).
            for (auto h = in.begin(); h != in.end();) {
                auto f = o->second.find(h->first);
                if (f == o->second.end() || f->second.tn != h->second.tn) {
                    h = in.erase(h);
                    continue;
                }
                if (f->second.image && !h->second.image) h->second = f->second;
                ++h;
            }
        }
        return in;
    };
    auto run = [&](const BB *b, const HOME_FACTS &in, HOME_FACTS *exit, std::vector<std::string> *faults) {
        Verifier v;
        v.bb = b;
        v.volatile_regs = volatile_regs;
        v.per_call = per_call;
        v.run({}, &in);
        if (exit) *exit = v.homes;
        if (faults) faults->insert(faults->end(), v.home_faults.begin(), v.home_faults.end());
    };
    // Facts only shrink once a block has been visited, so the rounds end; the bound is a guard.
    for (size_t round = 0, changed = 1; changed && round < 4 * blocks.size() + 4; round++) {
        changed = 0;
        for (const BB *b : blocks) {
            HOME_FACTS exit;
            run(b, entry_of(b), &exit, nullptr);
            auto o = out.find(b);
            if (o == out.end() || o->second != exit) {
                out[b] = exit;
                changed = 1;
            }
        }
    }
    std::vector<std::string> faults;
    for (const BB *b : blocks) run(b, entry_of(b), nullptr, &faults);
    return faults;
}
