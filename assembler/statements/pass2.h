// Pass 2: replays the records of pass 1 in their order, statement by statement: counts and
// prints the messages, fills the object bytes and follows include and expansion levels.
#pragma once

#include <cstdint>

void pass2();
int pass2_records();          // the record loop of one include or expansion level
int pass2_statement(int kind);  // 1, or -1 when the end has been reached
void queue_warning(int code);
void pass2_reset();
