// Captures what the DWARF 2 writer sends to Asm_Out_File, for exact-text tests.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/run/outputs.h"

namespace dwtest {

// Points Asm_Out_File at a memory stream for its lifetime.
struct ASM_CAPTURE {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *saved;
    ASM_CAPTURE() : saved(Asm_Out_File) { Asm_Out_File = open_memstream(&buffer, &size); }
    ~ASM_CAPTURE() {
        fclose(Asm_Out_File);
        free(buffer);
        Asm_Out_File = saved;
    }
    ASM_CAPTURE(const ASM_CAPTURE &) = delete;
    ASM_CAPTURE &operator=(const ASM_CAPTURE &) = delete;
    // Everything written so far; the next call returns only what follows.
    std::string take() {
        fflush(Asm_Out_File);
        std::string text(buffer, size);
        fclose(Asm_Out_File);
        free(buffer);
        buffer = nullptr;
        size = 0;
        Asm_Out_File = open_memstream(&buffer, &size);
        return text;
    }
};

}  // namespace dwtest
