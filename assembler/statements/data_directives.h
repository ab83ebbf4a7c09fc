// The data directives (.BYTE, .SHORT, .LONG, .FLOAT, .DOUBLE, the .UA forms, .VBYTE, .STRING)
// and location control (.SPACE, .ALIGN, .ORG): pass 1 checks operands, moves the location and
// writes tagged data records; pass 2 evaluates again, checks ranges, asks for relocations and
// sends the bytes to the object and the listing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ListedStatement;

enum {
    DIR_ORG = 1, DIR_SPACE = 4, DIR_ALIGN = 99, DIR_BYTE = 104, DIR_DOUBLE = 105, DIR_FLOAT = 106,
    DIR_SHORT = 107, DIR_LONG = 108, DIR_STRING = 112, DIR_VBYTE = 159, DIR_UADOUBLE = 177,
    DIR_UAFLOAT = 178, DIR_UALONG = 179, DIR_UASHORT = 180,
};

// Record kinds of the data records.
enum { REC_ORG = 1, REC_DATA = 3, REC_RESERVE = 4 };

// Data kinds and their unit sizes: byte 1, halfword 2, three-byte 3, word 4, single 4, double 8.
enum { DATA_BYTE, DATA_HALF, DATA_THREE, DATA_WORD, DATA_SINGLE, DATA_DOUBLE };
uint32_t data_unit_size(int data_kind);

bool is_data_directive(int code);
// Pass 1: the handler of a data or location directive; writes the statement's record.
int data_directive(int code);
// Writes the fill records of `count` bytes at the current location (zeros, or in a code
// section the fill word for the whole words); the caller moves the location.
void area_fill(uint32_t count, bool zeros_only);

// Pass 2: the records of kinds 1, 3, 4 and 139. Reads the statement's text into `text` when the
// record carries it at its end; listing bytes go into `bytes`. False for other kinds.
bool data_pass2(int kind, std::string &text, std::vector<uint8_t> &bytes, ListedStatement &listed);

// The largest alignment automatic data alignment uses (the data-bus width of the variant).
int max_data_alignment();
