// Conditional branches at emission: the long form of a branch whose target is beyond the reach
// of bc by the block offset estimate (inverted branch round an unconditional one), local
// numeric labels, and the split of a switch table's address offset that the C++ front ends write.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_bb.h"
#include "codegen/emit/emit_bb_state.h"
#include "codegen/emit/emit_frame.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/expand.h"
#include "core/unit/bb.h"
#include "core/ir/ir_file.h"
#include "core/md/opcode_codes.h"
#include "core/run/outputs.h"
#include "core/unit/tn.h"

namespace {

// bc reaches 32,764 bytes forward; one instruction of slack covers a low estimate.
constexpr int32_t Branch_Reach = 32766;

bool numeric_label(const TN *t) { return t && TN_Is_Literal(t) && (t->TN_flags & TN_HAS_VALUE); }

// Returned by reference so that callers can replace the target in place. Operand 3 is read
// unchecked, so test INS_nopnds >= 4 first.
TN *&target_operand(CGINS *cg) { return cg->CGINS_ins->INS_opnd[3]; }

}  // namespace

// The result is never null: a missing operand, a register or a numeric label gives "", so callers
// can pass it straight to strcmp or test its first character.
const char *Label_Text(const TN *t) {
    return t && TN_Is_Literal(t) && !(t->TN_flags & TN_HAS_VALUE) && t->TN_litstring ? t->TN_litstring : "";
}

// Block labels are matched by spelling: with Label_Base 100, block 7 is named by "L..107" only.
int32_t Label_Names_Block(const char *text, const BB *target) {
    if (!target) return 0;
    char own[32];
    snprintf(own, sizeof own, "L..%d", int(target->BB_num + Label_Base));
    return strcmp(text, own) == 0;
}

// Offsets are indexed by block number, and a block ends where its successor starts. The last block
// has none and uses entry BB_Count, so the table must hold BB_Count + 1 values.
int32_t BB_End_Offset(const BB *bb) {
    const BB *next = bb->BB_next;
    return BB_Offsets[next ? next->BB_num : BB_Count];
}

// Turns label number 5 into the text "CL.t.5", the spelling emit_insn writes for MOP_label. Both
// must change together. Text labels are left alone.
void Use_Numeric_Label_Text(CGINS *cg, int32_t k) {
    TN *&t = cg->CGINS_ins->INS_opnd[k];
    if (!numeric_label(t)) return;
    char text[32];
    snprintf(text, sizeof text, "CL.t.%d", int(t->TN_litvalue));
    t = Gen_String_Literal_TN(text, 0);
}

namespace {

// The block's final conditional branch: the one that goes to one of its two targets.
CGINS *final_branch(BB *bb) {
    // Searches backwards because other instructions may follow the bc; gives null when the block
    // holds none.
    CGINS *last = bb->BB_lastCG;
    while (last && last->CGINS_ins->INS_opcode != MOP_bc) last = last->CGINS_prev;
    return last;
}

}  // namespace

int32_t Branch_Out_Of_Range(BB *bb) {
    // Without the offset table nothing can be measured, so the branch stays short. The same answer
    // is given for a block that does not end in a two-way branch.
    if (!Long_Branch_Mode || !BB_Offsets || !bb || bb->BB_num < 0 || bb->BB_ending_type != BB_LOGIF) return 0;
    CGINS *last = final_branch(bb);
    if (!last || last->CGINS_ins->INS_nopnds < 4) return 0;
    const char *text = Label_Text(target_operand(last));
    BB *target = Label_Names_Block(text, BB_branch(bb, 0)) ? BB_branch(bb, 0) : BB_branch(bb, 1);
    // A number equal to BB_Count is accepted because the offset table has an entry there.
    if (!target || target->BB_num < 0 || target->BB_num > BB_Count) return 0;
    int64_t distance = int64_t(BB_Offsets[target->BB_num]) - int64_t(BB_End_Offset(bb));
    return distance >= Branch_Reach || distance <= -Branch_Reach;
}

// Writes the branch without ending its line: Bb_Emit.line_len tells emit_insn how many characters
// are already out, so that line_end can place the source comment.
void Emit_Cond_Branch(CGINS *cg, BB *bb) {
    FILE *f = Asm_Out_File;
    INS *ins = cg->CGINS_ins;
    if (ins->INS_nopnds >= 4 && numeric_label(target_operand(cg))) {
        // A numeric target skips the distance test, which only knows targets named as blocks.
        Use_Numeric_Label_Text(cg, 3);
    } else if (ins->INS_nopnds >= 4 && Long_Branch_CGINS && final_branch(bb) == cg && Branch_Out_Of_Range(bb)) {
        char label[32];
        // The counter runs on across routines, so the label stays unique in the output.
        snprintf(label, sizeof label, "L..LB.%d", int(++Long_Branch_Count));
        TN *&bo = ins->INS_opnd[1];
        // Flipping bit 8 of the BO field inverts the condition: 12 (branch if true) becomes 4
        // (branch if false), and back. So "bc 12,2,L..40" is written as "bc 4,2,L..LB.1", "b
        // L..40", "L..LB.1:".
        if (bo && numeric_label(bo)) bo = Gen_Literal_TN(bo->TN_litvalue ^ 8, 4, 0);
        TN *target = target_operand(cg);
        target_operand(cg) = Gen_String_Literal_TN(label, 0);
        // Long_Branch_CGINS is one shared instruction whose operand is overwritten for each long
        // branch. The old target has to be saved before the bc is pointed at the new label.
        Long_Branch_CGINS->CGINS_ins->INS_opnd[0] = target;
        fprintf(f, "\t%s\n", sPrint_CGINS(cg, CGT_OUTPUT));
        fprintf(f, "\t%s\n", sPrint_CGINS(Long_Branch_CGINS, CGT_OUTPUT));
        fprintf(f, "%s:", label);
        // The open line is now the label, which has no leading tab: its length plus the colon.
        Bb_Emit.line_len = strlen(label) + 1;
        return;
    }
    const char *text = sPrint_CGINS(cg, CGT_OUTPUT);
    fprintf(f, "\t%s", text);
    Bb_Emit.line_len = 1 + strlen(text);
}

namespace {

// "LCSW<n>" with its offset: leading '(' and blanks, the symbol, any ')', then +d or -d.
bool switch_offset(const char *text, std::string *symbol, int32_t *offset) {
    // Both "(LCSW12)+40" and "(LCSW12+40)" give symbol "LCSW12" and offset 40, as closing
    // parentheses are skipped before the sign and after the number.
    const char *p = text;
    while (*p == '(' || *p == ' ' || *p == '\t') p++;
    if (strncmp(p, "LCSW", 4) != 0 || !isdigit(static_cast<unsigned char>(p[4]))) return false;
    const char *q = p + 4;
    while (isdigit(static_cast<unsigned char>(*q))) q++;
    *symbol = std::string(p, size_t(q - p));
    while (*q == ')') q++;
    if (*q != '+' && *q != '-') return false;
    bool negative = *q++ == '-';
    // strtoll would itself accept blanks or a second sign here, so a digit is required first.
    if (!isdigit(static_cast<unsigned char>(*q))) return false;
    char *end = nullptr;
    long long v = strtoll(q, &end, 10);
    while (end && *end == ')') end++;
    // Trailing text or a zero offset means there is nothing to split. The upper limit keeps the
    // negated value within int32_t too.
    if (!end || *end || v == 0 || v > 0x7fffffffLL) return false;
    *offset = negative ? -int32_t(v) : int32_t(v);
    return true;
}

CGINS *made(int32_t opcode, TN *result, int32_t res_reg, TN *a, int32_t a_reg, TN *b, int32_t b_reg) {
    CGINS *cg = Gen_CGINS(opcode, nullptr, result, 4, 0, 2, a, b);
    cg->CGINS_res_reg = int16_t(res_reg);
    cg->CGINS_opnd_reg[0] = int16_t(a_reg);
    cg->CGINS_opnd_reg[1] = int16_t(b_reg);
    return cg;
}

}  // namespace

void Split_Switch_Offset(CGINS *cg, BB *bb) {
    if (IR_Language != 4 && IR_Language != 5) return;
    INS *ins = cg->CGINS_ins;
    if (ins->INS_nopnds < 2) return;
    const char *text = Label_Text(ins->INS_opnd[1]);
    std::string symbol;
    int32_t d = 0;
    if (!*text || !switch_offset(text, &symbol, &d)) return;
    // Nothing is changed until the ai with the same text is found later in the block, so either
    // both halves lose the offset or neither does.
    CGINS *ai = cg->CGINS_next;
    while (ai && !(ai->CGINS_ins->INS_opcode == MOP_ai && ai->CGINS_ins->INS_nopnds >= 2 &&
                   strcmp(Label_Text(ai->CGINS_ins->INS_opnd[1]), text) == 0))
        ai = ai->CGINS_next;
    if (!ai) return;
    TN *sym = Gen_String_Literal_TN(symbol.c_str(), 0);
    // Both halves keep their high- and low-half flags; only the text loses the offset.
    ins->INS_opnd[1] = sym;
    ai->CGINS_ins->INS_opnd[1] = sym;
    TN *r = ai->CGINS_ins->INS_TN;
    int32_t reg = ai->CGINS_res_reg;
    // An offset that fits a signed 16-bit immediate needs just one addi on the finished address.
    if (d >= -32768 && d <= 32767) {
        Insert_CGINS(bb, made(MOP_addi, r, reg, r, reg, Gen_Literal_TN(d, 4, 0), 0), ai, 0);
        return;
    }
    int32_t r0 = R0_TN ? R0_TN->TN_reg : 0;
    uint32_t u = uint32_t(d);
    // As the base of addis, r0 reads as zero, so this loads a constant. The low half is then or-ed
    // in unsigned and needs no carry correction: 70000 gives 1 and 4464, -40000 gives -1 and
    // 25536. The old content of r0 is lost.
    CGINS *hi = made(MOP_addis, R0_TN, r0, R0_TN, r0, Gen_Literal_TN(int32_t(int16_t(u >> 16)), 4, 0), 0);
    CGINS *lo = made(MOP_oril, R0_TN, r0, R0_TN, r0, Gen_Literal_TN(int32_t(u & 0xFFFFu), 4, 0), 0);
    CGINS *add = made(MOP_a, r, reg, r, reg, R0_TN, r0);
    // Each insertion goes directly after ai, so the three are inserted in reverse to run as hi,
    // lo, add.
    Insert_CGINS(bb, add, ai, 0);
    Insert_CGINS(bb, lo, ai, 0);
    Insert_CGINS(bb, hi, ai, 0);
}
