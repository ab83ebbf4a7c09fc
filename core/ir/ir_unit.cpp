// Read_PU: one program unit of the IR file, step by step in the order of the unit record. Every
// table of the unit comes from the unit arena; blocks, TNs and tree nodes are arrays indexed as
// the file indexes them, and every index, count and number is checked before it is used, so a
// damaged file gives the reader's failure report rather than a wrong unit.
#include "core/ir/ir_unit.h"

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/control_assign.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/ir/ir_fields.h"
#include "core/ir/ir_file.h"
#include "core/ir/ir_index.h"
#include "core/ir/ir_tn_defs.h"
#include "core/md/md_unit_setup.h"
#include "core/support/memory.h"
#include "core/md/parm_regs.h"
#include "core/run/phase.h"
#include "core/run/profile.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

// Rebuilds one program unit from its record in the IR file. Read_PU reads the counts, allocates
// the TN, block and node arrays, and then fills them section by section: symbols, trees, blocks,
// instructions, block contents, TNs, dedicated TNs. Since the arrays exist before their records
// are read, a block or instruction can point at a TN or block that is filled later. Instructions
// are found by number through ins_numbers, which is given back once the TNs have been read.
// Globals here describe the current unit and are overwritten by the next.
int32_t Cur_PU_Species, Cur_Pu_Scope, PU_Flags, PU_Calls_Alloca, Reserved_Spill_Space, Reserved_Spill_Offset;
int32_t First_Regular_TN, Formal_Size, Num_Entries, Num_Debug_Formals;
ST **Entry_List, **Debug_Formals;
ND *PIC_Base_Tree, *PIC_Base_Text_Tree;
// Entry 0 is a placeholder; the file's blocks begin at 1, so a file index is used directly as the
// array index.
BB *PU_Blocks;
ND *PU_Nodes;
// PU_Next_Node restarts at 1 for each unit, and PU_Nodes has PU_Numast + 1 entries to match.
int32_t PU_Numast, PU_Next_Node;

namespace {

int32_t unit_bb_count = 0;   // BB_Count of the file
int32_t unit_current_tn = 0, unit_literal_tn = 0;
TN *tn_zero = nullptr;       // the record that TN index 0 falls on
TN *tn_first = nullptr;      // the first record of the TN array
// Indexed by the file's instruction number, with null meaning not read yet. Filled by read_ins and
// needed until read_tns has resolved the TN_to_INS words.
std::vector<INS *> ins_numbers;
// Jump table symbols in the order the blocks first name them; kept after the unit is read, until
// the next Read_PU or reset.
std::vector<ST *> jump_table_syms;
std::unordered_set<const ST *> jump_table_seen;  // the members of jump_table_syms

// The reader's own module name, for the source-point check after a unit.
constexpr const char *READER_MODULE = "btom";

// With a BB_Count of 4 the valid indexes are 1 to 3. The result is an address in the array, so a
// block may refer to one whose record comes later.
BB *block_at(int32_t index, int32_t minus_one_is_none, const char *field) {
    if (index == -1 && minus_one_is_none) return nullptr;
    if (index < 1 || index >= unit_bb_count) IR_FAIL("%s: block %1d outside 1..%1d", field, int(index), int(unit_bb_count - 1));
    return &PU_Blocks[index];
}

// Valid only between read_instructions and the release of ins_numbers in Read_PU.
INS *ins_at(int32_t number, const char *field) {
    if (number < 1 || size_t(number) >= ins_numbers.size() || !ins_numbers[size_t(number)])
        IR_FAIL("%s: instruction %1d was not read", field, int(number));
    return ins_numbers[size_t(number)];
}

// Reads the words that end a block record; how many there are depends on BB_ending_type, so that
// field must be set before. An unknown type must fail, because the start of the next record could
// not be found.
void read_exits(BB *b) {
    switch (b->BB_ending_type) {
    case BB_GOTO:
        BB_goto(b) = block_at(Get_IR_Word("BB_goto"), 1, "BB_goto");
        break;
    case BB_LOGIF: {
        BB_branch(b, 0) = block_at(Get_IR_Word("BB_branch(,0)"), 1, "BB_branch(,0)");
        BB_branch(b, 1) = block_at(Get_IR_Word("BB_branch(,1)"), 1, "BB_branch(,1)");
        int32_t cond = Get_IR_Word("BB_condition");
        // The condition is range-checked here, before it is stored in the block.
        if (cond < 0 || cond > 58) IR_FAIL("BB_condition %1d outside 0..58", int(cond));
        BB_condition(b) = cond;
        BB_condval1(b) = IR_Unit_TN(Get_IR_Word("BB_condval1"), 0, "BB_condval1");
        BB_condval2(b) = IR_Unit_TN(Get_IR_Word("BB_condval2"), 0, "BB_condval2");
        break;
    }
    case BB_VARGOTO: {
        BB_vargoto(b) = IR_Unit_TN(Get_IR_Word("BB_vargoto"), 0, "BB_vargoto");
        BB_vargoto_listvar(b) = Get_IR_ST("BB_vargoto_listvar", 1);
        // Several blocks can jump through one table; the set lets its symbol into the list once
        // while the vector keeps the order.
        if (ST *list = BB_vargoto_listvar(b))
            if (jump_table_seen.insert(list).second) jump_table_syms.push_back(list);
        int32_t n = Get_IR_Word("BB_vargoto_cnt");
        IR_Check_Count(n, "BB_vargoto_cnt", 4);
        BB_vargoto_cnt(b) = n;
        BB_vargoto_branches(b) = nullptr;
        if (n > 0) {
            BB **targets = static_cast<BB **>(pu_alloc(size_t(n) * sizeof(BB *)));
            // A target of -1 becomes a null entry, so users of the list have to allow for null.
            for (int32_t i = 0; i < n; i++) targets[i] = block_at(Get_IR_Word("BB_vargoto_branch"), 1, "BB_vargoto_branch");
            BB_vargoto_branches(b) = targets;
        }
        break;
    }
    case BB_RETURN:
        BB_return_tn(b) = IR_Unit_TN(Get_IR_Word("BB_return_tn"), 1, "BB_return_tn");
        BB_return_tn2(b) = IR_Unit_TN(Get_IR_Word("BB_return_tn2"), 1, "BB_return_tn2");
        BB_return_addr(b) = IR_Unit_TN(Get_IR_Word("BB_return_addr"), 1, "BB_return_addr");
        break;
    case BB_DOHEAD:
        BB_goto(b) = block_at(Get_IR_Word("BB_goto"), 1, "BB_goto");
        BB_dotail(b) = block_at(Get_IR_Word("BB_dotail"), 0, "BB_dotail");
        // These exit words have no value in the file and get an explicit unused mark.
        b->BB_exit[2].word = b->BB_exit[3].word = b->BB_exit[5].word = BB_EXIT_UNUSED;
        break;
    case BB_DOTAIL: {
        int32_t ivar = Get_IR_Word("BB_doivar_tn");
        // Here -1 stands for no variable; 0 is rejected, unlike in the return fields above.
        BB_doivar_tn(b) = ivar == -1 ? nullptr : IR_Unit_TN(ivar, 0, "BB_doivar_tn");
        BB_goto(b) = block_at(Get_IR_Word("BB_goto"), 1, "BB_goto");
        break;
    }
    default:
        IR_FAIL("Bad ending type: %1d", int(b->BB_ending_type));
    }
}

// Reads the block records; returns each block's count of instruction entries.
std::vector<int32_t> read_blocks() {
    // Only the number of instruction entries is in the block record. The entries themselves come
    // after the instructions, so the counts are handed on to read_block_contents; element 0 stays
    // unused.
    std::vector<int32_t> counts(size_t(unit_bb_count), 0);
    for (int32_t i = 1; i < unit_bb_count; i++) {
        BB *b = &PU_Blocks[i];
        b->BB_id = b->BB_num = i;
        // Blocks are chained in index order, and the last one ends the chain.
        b->BB_next = i + 1 < unit_bb_count ? &PU_Blocks[i + 1] : nullptr;
        b->BB_flag = uint32_t(Get_IR_Word("BB_flag"));
        b->BB_moreflag = uint32_t(Get_IR_Word("BB_moreflag"));
        b->BB_ending_type = int16_t(Get_IR_Word("BB_ending_type") & 0xFFFF);
        uint32_t lines = uint32_t(Get_IR_Word("BB line numbers"));
        b->BB_first_line = int16_t(lines >> 16);
        b->BB_last_line = int16_t(lines & 0xFFFF);
        b->BB_branch_line = int16_t(Get_IR_Word("BB branch line") & 0xFFFF);
        // The three entry words are present only under this flag, so testing it also keeps the
        // reader in step with the file.
        if (b->BB_flag & BBF_ENTRY) {
            BB_ENTRY *e = static_cast<BB_ENTRY *>(pu_alloc(sizeof(BB_ENTRY)));
            e->BB_entry_name = Get_IR_ST("BB_entry_name", 0);
            e->BB_entry_line = Get_IR_Word("BB_entry_line");
            e->BB_end_line = Get_IR_Word("BB_end_line");
            b->BB_entry = e;
        }
        int32_t label = Get_IR_Word("BB_label");
        // Absence is written as -1; symbol index 0 is an error here.
        b->BB_label = label == -1 ? nullptr : IR_ST(label, 0, "BB_label");
        // A block's label is read as a label record (number cell, user name) wherever it is used.
        if (b->BB_label && ST_Class(b->BB_label) != CLASS_LABEL)
            IR_FAIL("BB_label names symbol %1d of class %s, not a label", int(label), ST_Class_Name(ST_Class(b->BB_label)));
        int32_t n = Get_IR_Word("BB_firstINSCH");
        IR_Check_Count(n, "BB_firstINSCH", 8);
        counts[size_t(i)] = n;
        read_exits(b);
    }
    First_BB = unit_bb_count > 1 ? &PU_Blocks[1] : nullptr;
    return counts;
}

INS *read_ins() {
    int32_t number = Get_IR_Word("ins number");
    if (number < 1 || size_t(number) >= ins_numbers.size()) IR_FAIL("ins number %1d outside 1..%1d", int(number), int(ins_numbers.size() - 1));
    // A repeated number would silently replace an instruction that other records refer to.
    if (ins_numbers[size_t(number)]) IR_FAIL("ins number %1d used twice", int(number));
    uint32_t w = uint32_t(Get_IR_Word("INS_opnds"));
    // Operand count in the high half, opcode in the low half: 0x00030005 means 3 operands and
    // opcode 5.
    int32_t count = int32_t(w >> 16);
    IR_Check_Count(count, "INS_opnds", 4);
    INS *ins = Gen_INS(count);
    ins->INS_opcode = int16_t(w & 0xFFFF);
    ins->INS_nopnds = int16_t(count);
    ins->INS_st = Get_IR_ST("INS_st", 1);
    // TN records are not read at this point; IR_Unit_TN checks the index and gives the address, so
    // nothing may look inside an operand yet.
    for (int32_t i = 0; i < count; i++) ins->INS_opnd[i] = IR_Unit_TN(Get_IR_Word("INS_opnd"), 1, "INS_opnd");
    ins->INS_TN = IR_Unit_TN(Get_IR_Word("INS_TN"), 1, "INS_TN");
    // Trees have been read before the instructions, which is what allows the node index to be
    // resolved.
    ins->INS_AST = IR_Node(Get_IR_Word("INS_AST"), 1, "INS_AST");
    ins->INS_mark = 0;
    ins_numbers[size_t(number)] = ins;
    return ins;
}

void read_instructions() {
    int32_t u = Get_IR_Word("num_unique_ins");
    int32_t n = Get_IR_Word("num_ins");
    IR_Check_Count(u, "num_unique_ins", 20);
    IR_Check_Count(n, "num_ins", 20);
    // Both groups share one numbering from 1 to n + u, hence the extra element for the unused 0.
    ins_numbers.assign(size_t(n) + size_t(u) + 1, nullptr);
    Reset_INS_Table();
    // The first n instructions also go into the instruction table; the remaining u can be reached
    // only by number and are not entered there.
    for (int32_t i = 0; i < n; i++) Enter_INS_Table(read_ins());
    for (int32_t i = 0; i < u; i++) read_ins();
}

void read_block_contents(const std::vector<int32_t> &counts) {
    for (int32_t i = 1; i < unit_bb_count; i++) {
        // Append_INS is not told the block, so the current one has to be chosen before its entries
        // are added.
        Set_Current_BB(&PU_Blocks[i]);
        for (int32_t k = 0; k < counts[size_t(i)]; k++) {
            INS *ins = ins_at(Get_IR_Word("ins in BB"), "ins in BB");
            uint32_t lz = uint32_t(Get_IR_Word("insch's linenum,zone"));
            // Each entry gets its own cell with line and zone, so one instruction can stand in
            // several blocks with different lines. The high half is the line, the low half the
            // zone.
            INSCH *cell = Append_INS(ins, int32_t(lz >> 16));
            cell->INSCH_zone = int32_t(lz & 0xFFFF);
        }
    }
}

// Bits 19 to 21 of the file's word encode the size in bytes: none set gives 1, bit 19 gives 2, bit
// 20 gives 4, both give 8, and bit 21 gives 16 whatever the others are. It must get the word as
// read, since the stored flags lack these bits.
int32_t tn_size(uint32_t flags) {
    if (flags & (1u << 21)) return 16;
    if (flags & (1u << 20)) return flags & (1u << 19) ? 8 : 4;
    return flags & (1u << 19) ? 2 : 1;
}

void read_tns() {
    TN_Unit_Setup(unit_current_tn, unit_literal_tn, tn_first);
    Enter_Literal_TN(nullptr);
    char name[32];
    // Literals come first, from the most negative index up. With a literal count of 3 and a TN
    // count of 5 the records are -2, -1, 2, 3 and 4; indexes 0 and 1 have none.
    for (int32_t i = -(unit_literal_tn - 1); i < unit_current_tn; i++) {
        TN *tn = tn_zero + i;
        if (i == 0 || i == 1) continue;
        snprintf(name, sizeof name, "TN%1d_flags", int(i));
        uint32_t word = uint32_t(Get_IR_Word(name));
        // Bit 13 is the reader's own: set below exactly when the TN gets an XTN.
        uint32_t flags = word & ~0x3F0000u & ~TN_HAS_XTN;
        bool literal = flags & TN_LIT;
        if (literal != (i < 0)) IR_FAIL("TN %1d: the literal flag must be set exactly on negative indexes", int(i));
        if (literal && (word & 0x30000)) IR_FAIL("TN %1d: a literal cannot have an XTN", int(i));
        tn->TN_flags = flags;
        // All literals carry number 1, so per-TN tables indexed by TN_number must treat them
        // apart; the literal table uses the negated index.
        tn->TN_number = i < 0 ? 1 : i;
        if (i < 0) Literal_TN_Table[-i] = tn;
        else TN_Table[i] = tn;
        if (flags & TN_PARM) {
            int32_t reg = Get_IR_Word("regnum");
            if (reg < 0 || reg > 89) IR_FAIL("TN %1d: regnum %1d is no register row", int(i), int(reg));
            tn->TN_reg = int16_t(reg);
        }
        tn->TN_size = int16_t(tn_size(word));
        // Needs the instructions of the unit to be read, and ins_numbers still filled.
        if (word & 0x40000) tn->TN_def = ins_at(Get_IR_Word("TN_to_INS"), "TN_to_INS");
        if (literal) {
            // The flag decides between a number and a string; the value must be in place before
            // the literal is entered below.
            if (flags & TN_HAS_VALUE) {
                tn->TN_litvalue = Get_IR_Word("TN_litvalue");
            } else {
                tn->TN_litstring = Get_IR_String("TN_litstring");
                if (!tn->TN_litstring) IR_FAIL("TN %1d: a string literal without a string", int(i));
            }
            Enter_Literal_TN(tn);
        }
        if (word & 0x10000) {
            int32_t prev = Get_IR_Word("previous XTN");
            // Literals have no XTN, so only an earlier regular TN can share one.
            if (prev < 2 || prev >= i || !(tn_zero[prev].TN_flags & TN_HAS_XTN))
                IR_FAIL("TN %1d: previous XTN %1d names no earlier TN with an XTN", int(i), int(prev));
            // The two TNs now share one record: a change through either is seen by both.
            tn->TN_info = tn_zero[prev].TN_info;
            tn->TN_flags |= TN_HAS_XTN;
        } else if (word & 0x20000) {
            XTN *x = Gen_XTN(tn, nullptr);
            tn->TN_flags |= TN_HAS_XTN;
            x->XTN_flags = uint16_t(Get_IR_Word("new XTN"));
            // The match may be a TN further on whose record is still unread, so only its address
            // is taken.
            x->XTN_match = IR_Unit_TN(Get_IR_Word("XTN_match"), 1, "XTN_match");
            x->XTN_ipa_num = int16_t(uint16_t(Get_IR_Word("XTN_ipa_num")));
        }
    }
}

void read_dedicated() {
    TN **slots[17] = {&Zero_TN, &Zero_I8_TN, &Zero_R4_TN, &Zero_R8_TN, &FP_tn, &Ep_TN, &Sp_TN, &Arg_TN, &Rp_TN,
                      &Rp_Actual_TN, &Data_TN, &Near_Data_TN, &Near_Data2_TN, &Rdata_TN, &Ctr_TN, &PIC_Base_TN,
                      &PIC_Base_Text_TN};
    const char *names[17] = {"Zero_TN", "Zero_I8_TN", "Zero_R4_TN", "Zero_R8_TN", "FP_tn", "Ep_TN", "Sp_TN", "Arg_TN",
                             "Rp_TN", "Rp_Actual_TN", "Data_TN", "Near_Data_TN", "Near_Data2_TN", "Rdata_TN", "Ctr_TN",
                             "PIC_Base_TN", "PIC_Base_Text_TN"};
    // Names and slots run in parallel and follow the order of the words in the file; an entry
    // added to one must be added to the other at the same place. Index 0 leaves the slot null.
    for (int32_t i = 0; i < 17; i++) *slots[i] = IR_Unit_TN(Get_IR_Word(names[i]), 1, names[i]);
    auto def_tree = [](TN *tn) { return tn && tn->TN_def ? tn->TN_def->INS_AST : nullptr; };
    // Taken now because Settle_TN_Defs may later clear TN_def on these TNs.
    PIC_Base_Tree = def_tree(PIC_Base_TN);
    PIC_Base_Text_Tree = def_tree(PIC_Base_Text_TN);
}

}  // namespace

// With a literal count of 3 and a TN count of 5 this accepts -2, -1, 2, 3 and 4. It gives an
// address from the middle of the array, whether or not that record has been read, so it works as
// soon as Read_PU has set tn_zero.
TN *IR_Unit_TN(int32_t index, int32_t zero_is_none, const char *field) {
    if (index == 0 && zero_is_none) return nullptr;
    if (index == 0 || index == 1 || index <= -unit_literal_tn || index >= unit_current_tn)
        IR_FAIL("%s: TN index %1d names no TN", field, int(index));
    return tn_zero + index;
}

void Read_PU(int32_t position) {
    // A position of 0 or less reads on from where the file stands.
    if (position > 0) {
        // A unit cannot start at the end of the file.
        if (IR_Bytes_Left() + IR_Offset() <= position) {
            IR_Field_Offset = position;
            IR_FAIL("Failed to seek to %1d in file %s", int(position), IR_Name);
        }
        IR_Seek(position);
    }
    // From here on positive symbol, type and field indexes are accepted; they name rows of the
    // unit's own tables.
    IR_In_Unit = 1;
    jump_table_syms.clear();
    jump_table_seen.clear();
    // Strings and records read from now on live as long as the unit.
    IR_Arena = &PU_Arena;
    // Read to step over the word; the value is not used, and the same goes for the entry point
    // count below.
    Get_IR_Word("next_pu_loc");
    Get_IR_Word("num_entry_points");
    Cur_PU_Name = Get_IR_String("entry point name");
    if (Diag_Prefix(2)) printf("PU: %s\n", Cur_PU_Name ? Cur_PU_Name : "");
    Cur_PU_Species = Get_IR_Word("Cur_PU_Species");
    Read_Incremental_Controls(IR_Trace);
    Cur_Pu_Scope = Get_IR_Word("Cur_Pu_Scope");
    unit_bb_count = Get_IR_Word("BB_Count");
    unit_current_tn = Get_IR_Word("Current_TN");
    unit_literal_tn = Get_IR_Word("Current_Literal_TN");
    // The minimums account for the reserved indexes: block 0, TNs 0 and 1, and literal 0. They
    // also keep the subtractions in the count checks from going negative.
    if (unit_bb_count < 1) IR_FAIL("BB_Count %1d below 1", int(unit_bb_count));
    if (unit_current_tn < 2) IR_FAIL("Current_TN %1d below 2", int(unit_current_tn));
    if (unit_literal_tn < 1) IR_FAIL("Current_Literal_TN %1d below 1", int(unit_literal_tn));
    // Each block, TN and literal takes at least one word of the file.
    IR_Check_Count(unit_bb_count - 1, "BB_Count", 32);
    IR_Check_Count(unit_current_tn - 2, "Current_TN", 4);
    IR_Check_Count(unit_literal_tn - 1, "Current_Literal_TN", 8);
    Get_IR_Word("Actual_Arg_Size");
    PU_Flags = Get_IR_Word("PU_Is_Sync<<4|PU_Has_Cloads<<3|PU_Has_Struct_Formals<<2|PU_Calls_Alloca<<1|PU_Has_Try_Blocks");
    PU_Calls_Alloca = (PU_Flags >> 1) & 1;
    Reserved_Spill_Space = Get_IR_Word("Reserved_Spill_Space");
    Reserved_Spill_Offset = Get_IR_Word("Reserved_Spill_Offset");
    Symbolic_Debug_Mode = Get_IR_Word("Symbolic_Debug_Mode");
    PU_Numast = Get_IR_Word("numast");
    IR_Check_Count(PU_Numast, "numast", 4);
    // The TN array: index 0 falls on record Current_Literal_TN - 1.
    int64_t records = int64_t(unit_current_tn) + unit_literal_tn - 1;
    TN *tns = static_cast<TN *>(pu_alloc(size_t(records) * sizeof(TN)));
    tn_zero = tns + (unit_literal_tn - 1);
    tn_first = tns;
    PU_Blocks = static_cast<BB *>(pu_alloc(size_t(unit_bb_count) * sizeof(BB)));
    PU_Nodes = Alloc_Unit_Tree_Nodes(PU_Numast + 1);
    PU_Next_Node = 1;
    // Trees, blocks and instructions name local symbols by index, so the local tables must come
    // first.
    Read_Local_Symtab();
    Attach_Profile_Data(0);
    Read_IR_Marker(-31);
    Read_Tree_Node(PU_Next_Node);
    Check_Unit_Trees();
    Read_IR_Marker(-32);
    // The order from here to read_dedicated is that of the file and also of need: block contents
    // look up instructions, and TNs look up their defining instructions.
    std::vector<int32_t> counts = read_blocks();
    BB_Count = unit_bb_count;
    Read_IR_Marker(-33);
    read_instructions();
    Read_IR_Marker(-34);
    read_block_contents(counts);
    Read_IR_Marker(-35);
    First_Regular_TN = Get_IR_Word("First_Regular_TN");
    // Passes size their per-TN tables by it and take every TN below it for a dedicated one.
    if (First_Regular_TN < 0 || First_Regular_TN > unit_current_tn)
        IR_FAIL("First_Regular_TN %1d outside 0..%1d", int(First_Regular_TN), int(unit_current_tn));
    read_tns();
    // Swapping with an empty vector gives the memory back, which clear() would not have to do.
    std::vector<INS *>().swap(ins_numbers);
    Read_IR_Marker(-36);
    int32_t parm_tns = Get_IR_Word("Parm_TNs");
    // A file for a reader without floating-point registers has a parameter block of 28 TNs and
    // its first regular TN right after it; read with floating-point registers, the block would
    // take 56 of the unit's own TNs and bind them to floating parameter registers.
    if (Hard_Float && int64_t(First_Regular_TN) == int64_t(parm_tns) + 28)
        IR_FAIL("Parm_TNs %1d: First_Regular_TN %1d follows a parameter block of 28 TNs, written for software "
                "floating point (-Xsfpe=1)",
                int(parm_tns), int(First_Regular_TN));
    Parm_Reg_Table(parm_tns);
    read_dedicated();
    // After the dedicated TNs: the trees of the two PIC bases come from their defining
    // instructions as the file names them.
    TN_DEF_COUNTS defs = Settle_TN_Defs();
    if (IR_Trace)
        fprintf(Trace_File ? Trace_File : stdout, "TNs written more than once with a defining instruction: %d (home copies kept: %d)\n",
                int(defs.several), int(defs.home_copies));
    Read_IR_Marker(-99);
    Num_Debug_Formals = Get_IR_Word("CFC_count");
    IR_Check_Count(Num_Debug_Formals, "CFC_count", 4);
    // One entry more than the count, so the request is not empty when there are no formals.
    Debug_Formals = static_cast<ST **>(pu_alloc(size_t(Num_Debug_Formals + 1) * sizeof(ST *)));
    for (int32_t i = 0; i < Num_Debug_Formals; i++) Debug_Formals[i] = Get_IR_ST("CFC_entry", 0);
    if (IR_Flags & 0x01) {
        Read_IR_Marker(-96);
        // The unit's list outlives the unit: it replaces the run's list.
        IR_Arena = &Perm_Arena;
        int32_t n = Get_IR_Word("ASM_str_count");
        IR_Check_Count(n, "ASM_str_count", 1);
        ASM_STR *first = nullptr, *last = nullptr;
        for (int32_t i = 0; i < n; i++) {
            ASM_STR *a = static_cast<ASM_STR *>(perm_alloc(sizeof(ASM_STR)));
            a->text = Get_IR_String("ASM_string");
            // An absent text becomes a one-byte buffer, so the list has no null text pointers.
            if (!a->text) a->text = static_cast<char *>(perm_alloc(1));
            if (last) last->next = a;
            else first = a;
            last = a;
        }
        Cur_Asm_Strings = first;
        // Back to the unit arena after the permanent list, before the final marker.
        IR_Arena = &PU_Arena;
    }
    Read_IR_Marker(-98);
    IR_Arena = &Perm_Arena;
    // Positive indexes are refused again once the unit is complete.
    IR_In_Unit = 0;
    if (Source_Point_Selected(READER_MODULE, 1, 1)) {
        printf("AFTER BTOM \n");
        Dump_BBs();
        Print_All_TNs();
    }
}

// Forgets the current unit without freeing its arena memory: pointers become null and counts 0.
// The vector of instruction numbers is released in case a unit was left half read.
void IR_Unit_Reset() {
    Cur_PU_Species = Cur_Pu_Scope = PU_Flags = PU_Calls_Alloca = 0;
    Reserved_Spill_Space = Reserved_Spill_Offset = First_Regular_TN = Formal_Size = 0;
    Num_Entries = Num_Debug_Formals = 0;
    Entry_List = Debug_Formals = nullptr;
    PIC_Base_Tree = PIC_Base_Text_Tree = nullptr;
    PU_Blocks = nullptr;
    PU_Nodes = nullptr;
    PU_Numast = PU_Next_Node = 0;
    unit_bb_count = unit_current_tn = unit_literal_tn = 0;
    tn_zero = tn_first = nullptr;
    std::vector<INS *>().swap(ins_numbers);
    jump_table_syms.clear();
    jump_table_seen.clear();
}

// The reference shows the live list, which the next Read_PU empties; copy it if it has to last
// longer.
const std::vector<ST *> &IR_Unit_Jump_Table_Syms() { return jump_table_syms; }
