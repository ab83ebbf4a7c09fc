// The nineteen built-in macros: loads and stores of a variable through its high-adjusted and
// low halves, and the MOVE_LOCAL family, which chooses a load, a store or a register move by
// whether an operand is a memory operand. They are defined by the ordinary macro processor
// from these texts before pass 1, at pass 0, so they count no lines and leave no records.
#include "assembler/frame/asm_state.h"
#include "assembler/macros/macros.h"
#include "assembler/statements/pass1.h"
#include "assembler/frame/record_streams.h"

#include <string>
#include <vector>

namespace {

struct Builtin {
    const char *definition;
    std::vector<const char *> body;  // without the closing ".mend"
};

// Loads with a memory source, stores with a memory destination, a move between two different
// registers, and nothing when both operands are the same.
Builtin move_local(const char *definition, std::vector<const char *> load, const char *store,
                   const char *move) {
    Builtin b{definition, {}};
    b.body.push_back(".ifins '(','src'");
    for (const char *l : load) b.body.push_back(l);
    b.body.push_back(".else");
    b.body.push_back(".ifins '(','dest'");
    b.body.push_back(store);
    b.body.push_back(".else");
    b.body.push_back(".ifnes 'src','dest'");
    b.body.push_back(move);
    b.body.push_back(".endif");
    b.body.push_back(" .endif");
    b.body.push_back(" .endif");
    return b;
}

const std::vector<Builtin> &builtins() {
    static const std::vector<Builtin> table = [] {
        std::vector<Builtin> t = {
            {".macro LD_ADDR, r, operand", {"addis r,0,ha(operand)", "addic r,r,lo(operand)"}},
            {".macro LD_IMM32, r, imm32", {"addis r,0,hi(imm32)", "ori r,r,lo(imm32)"}},
            {".macro LD_BYTE, r, byte_var", {"addis r,0,ha(byte_var)", "lbz r,lo(byte_var)(r)"}},
            {".macro LD_HWORD, r, short_var", {"addis r,0,ha(short_var)", "lhz r,lo(short_var)(r)"}},
            {".macro LD_WORD, r, word_var", {"addis r,0,ha(word_var)", "lwz r,lo(word_var)(r)"}},
            {".macro LD_SINGLE, fr, r, float_var", {"addis r,0,ha(float_var)", "lfs fr,lo(float_var)(r)"}},
            {".macro LD_DOUBLE, fr, r, double_var", {"addis r,0,ha(double_var)", "lfd fr,lo(double_var)(r)"}},
            {".macro ST_BYTE, r, r_temp, byte_var",
             {"addis r_temp,0,ha(byte_var)", "stb r, lo(byte_var)(r_temp)"}},
            {".macro ST_HWORD, r, r_temp, short_var",
             {"addis r_temp,0,ha(short_var)", "sth r, lo(short_var)(r_temp)"}},
            {".macro ST_WORD, r, r_temp, word_var",
             {"addis r_temp,0,ha(word_var)", "stw r, lo(word_var)(r_temp)"}},
            {".macro ST_SINGLE, r, r_temp, float_var",
             {"addis r_temp,0,ha(float_var)", "stfs r, lo(float_var)(r_temp)"}},
            {".macro ST_DOUBLE, r, r_temp, double_var",
             {"addis r_temp,0,ha(double_var)", "stfd r, lo(double_var)(r_temp)"}},
        };
        t.push_back(move_local(".macro MOVE_LOCAL, src, dest", {"lwz dest,src"}, "stw src,dest", "ori dest,src,0"));
        t.push_back(move_local(".macro MOVE_LOCAL_SB, src, dest", {"lbz dest,src", "extsb dest,dest"}, "stb src,dest",
                               "ori dest,src,0"));
        t.push_back(move_local(".macro MOVE_LOCAL_UB, src, dest", {"lbz dest,src"}, "stb src,dest", "ori dest,src,0"));
        t.push_back(move_local(".macro MOVE_LOCAL_SH, src, dest", {"lha dest,src"}, "sth src,dest", "ori dest,src,0"));
        t.push_back(move_local(".macro MOVE_LOCAL_UH, src, dest", {"lhz dest,src"}, "sth src,dest", "ori dest,src,0"));
        t.push_back(move_local(".macro MOVE_LOCAL_FS, src, dest", {"lfs dest,src"}, "stfs src,dest", "fmr dest,src"));
        t.push_back(move_local(".macro MOVE_LOCAL_FD, src, dest", {"lfd dest,src"}, "stfd src,dest", "fmr dest,src"));
        for (Builtin &b : t) b.body.push_back(".mend");
        return t;
    }();
    return table;
}

}  // namespace

void define_builtin_macros() {
    int pass = g_asm.pass;
    g_asm.pass = 0;
    for (const Builtin &b : builtins()) {
        set_builtin_text(b.body.data(), b.body.size());
        g_line = std::string(b.definition) + "\n";
        g_cursor = 0;
        pass1_statement();
    }
    set_builtin_text(nullptr, 0);
    g_asm.pass = pass;
}
