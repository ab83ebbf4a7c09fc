// Listing, processor and control directives: .LFLAGS, .PAGELEN, .WIDTH, .MDEPTH, .TITLE,
// .STITLE, .CPUTYPE, .ENDIAN, .FILE and .ERROR. Pass 1 changes the run setting and writes a
// record; pass 2 replays the list flags and the titles at the same statement.
#pragma once

enum {
    DIR_LFLAGS = 8, DIR_TITLE = 13, DIR_ERROR = 39, DIR_STITLE = 115, DIR_PAGELEN = 157,
    DIR_WIDTH = 158, DIR_MDEPTH = 160, DIR_ENDIAN = 164,
};

bool is_control_directive(int code);
int control_directive(int code);  // pass 1; -1 after .ERROR
// Pass 2: the records of kinds 8, 13 and 115; false for other kinds.
bool control_pass2(int kind);

void control_directives_reset();
