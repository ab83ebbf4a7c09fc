// Source-line map and the numbering of source files. The chunk rows carry no file-number word,
// so the numbers are kept beside them, one per chunk, for the chunk array now in force.
#include "core/ir/line_map.h"

#include <cstring>
#include <vector>

#include "core/support/memory.h"
#include "core/run/phase.h"
#include "core/ir/symtab.h"

int32_t Remembered_Chunk = 0;
int32_t Line_Map_Searches = 0;

namespace {

std::vector<int32_t> File_Nums;
const SOURCE_CHUNK *Numbered_Chunks = nullptr;

// Whether the last Map_Line found a chunk that holds its line.
bool Last_Line_Placed = false;

const char *Gs_Prefix = "GS.";
const char *Ls_Prefix = "LS.";
char Static_Sep = '.';
size_t Prefix_Len = 3;

// The numbers belong to one chunk array; a new array starts unnumbered.
void sync_file_nums() {
    if (Numbered_Chunks != Source_Chunks || File_Nums.size() != size_t(N_Source_Chunks > 0 ? N_Source_Chunks : 0)) {
        File_Nums.assign(size_t(N_Source_Chunks > 0 ? N_Source_Chunks : 0), 0);
        Numbered_Chunks = Source_Chunks;
    }
}

bool holds(int32_t i, int32_t n) {
    return i >= 0 && i < N_Source_Chunks && Source_Chunks[i].first_ir_line <= n && n <= Source_Chunks[i].last_ir_line;
}

// The chunk that holds n, else the one the search stopped at.
int32_t find_chunk(int32_t n) {
    if (holds(Remembered_Chunk, n)) return Remembered_Chunk;
    if (holds(Remembered_Chunk + 1, n)) return ++Remembered_Chunk;
    ++Line_Map_Searches;
    int32_t low = 0, high = N_Source_Chunks - 1, middle = 0;
    while (low <= high) {
        middle = (low + high) / 2;
        if (n < Source_Chunks[middle].first_ir_line) high = middle - 1;
        else if (n > Source_Chunks[middle].last_ir_line) low = middle + 1;
        else return Remembered_Chunk = middle;
    }
    return middle;
}

}  // namespace

LINE_POS Map_Line(int32_t n) {
    LINE_POS p{Src_File_Name ? Src_File_Name : "", 0, n, 0};
    Last_Line_Placed = false;
    // A location number outside the maps read is taken as the IR line itself (diagnostics ask).
    if (N_Location_Maps > 0 && Location_Map_Seq && n >= 0 && n < N_Location_Maps) {
        p.column = Location_Map_Col ? Location_Map_Col[n] : 0;
        n = Location_Map_Seq[n];
        p.line = n;
    }
    if (!Source_Chunks || N_Source_Chunks <= 0) return p;
    sync_file_nums();
    int32_t i = find_chunk(n);
    const SOURCE_CHUNK &c = Source_Chunks[i];
    Last_Line_Placed = holds(i, n);
    p.line = int32_t(uint32_t(c.first_file_line) - uint32_t(c.first_ir_line) + uint32_t(n));
    p.file = c.filename ? c.filename : "";
    p.file_num = File_Nums[size_t(i)];
    return p;
}

void Get_File_Line_Col(int32_t n, const char **file, int32_t *line, int32_t *column) {
    LINE_POS p = Map_Line(n);
    if (file) *file = p.file;
    if (line) *line = p.line;
    if (column) *column = p.column;
}

int32_t Get_File_Line(int32_t n) { return Map_Line(n).line; }

void Get_File_Num_Line_Col(int32_t n, int32_t *file_num, int32_t *line, int32_t *column) {
    LINE_POS p = Map_Line(n);
    // A line outside every chunk has no file: the nearest chunk serves the reports only.
    if (file_num && Last_Line_Placed) *file_num = p.file_num;
    if (line) *line = p.line;
    if (column) *column = p.column;
}

void Number_Source_Files() {
    sync_file_nums();
    int32_t next = 1;
    for (int32_t n : File_Nums)
        if (n >= next) next = n + 1;
    for (int32_t i = 0; i < N_Source_Chunks; ++i) {
        if (File_Nums[size_t(i)] != 0) continue;
        const char *name = Source_Chunks[i].filename ? Source_Chunks[i].filename : "";
        int32_t number = next++;
        for (int32_t j = i; j < N_Source_Chunks; ++j) {
            const char *other = Source_Chunks[j].filename ? Source_Chunks[j].filename : "";
            if (File_Nums[size_t(j)] == 0 && strcmp(name, other) == 0) File_Nums[size_t(j)] = number;
        }
    }
}

int32_t Source_Chunk_File_Num(int32_t i) {
    sync_file_nums();
    return i >= 0 && i < int32_t(File_Nums.size()) ? File_Nums[size_t(i)] : 0;
}

const char **Source_File_Names(int32_t *count) {
    Number_Source_Files();
    int32_t m = 0;
    for (int32_t n : File_Nums)
        if (n > m) m = n;
    const char **names = static_cast<const char **>(pass_alloc(sizeof(char *) * size_t(m > 0 ? m : 1)));
    for (int32_t k = 0; k < m; ++k) names[k] = nullptr;
    for (int32_t i = 0; i < N_Source_Chunks; ++i) {
        int32_t k = File_Nums[size_t(i)];
        if (!names[k - 1]) names[k - 1] = Source_Chunks[i].filename ? Source_Chunks[i].filename : "";
    }
    if (count) *count = m;
    return names;
}

void Init_Static_Prefixes() {
    // The patterns "GS.%1d.%s" and "LS.%1d.%s": the text before '%' and the character after "%1d".
    static const char gs_pattern[] = "GS.%1d.%s";
    static const char ls_pattern[] = "LS.%1d.%s";
    static char gs[8], ls[8];
    size_t n = size_t(strchr(gs_pattern, '%') - gs_pattern);
    memcpy(gs, gs_pattern, n);
    gs[n] = 0;
    n = size_t(strchr(ls_pattern, '%') - ls_pattern);
    memcpy(ls, ls_pattern, n);
    ls[n] = 0;
    Gs_Prefix = gs;
    Ls_Prefix = ls;
    Prefix_Len = n;
    Static_Sep = strstr(ls_pattern, "%1d")[3];
}

const char *Strip_Static_Name(const char *name) {
    if (!name || strncmp(name, Ls_Prefix, Prefix_Len) != 0) return name;
    const char *sep = strchr(name + Prefix_Len, Static_Sep);
    // A name with the prefix but no separator after the number has nothing to strip to.
    return sep ? sep + 1 : name;
}

bool Line_Map_Diag(int32_t ir_line, const char **file, int32_t *line) {
    Get_File_Line_Col(ir_line, file, line, nullptr);
    return true;
}

void Line_Map_Reset() {
    Remembered_Chunk = 0;
    Line_Map_Searches = 0;
    File_Nums.clear();
    Numbered_Chunks = nullptr;
}
