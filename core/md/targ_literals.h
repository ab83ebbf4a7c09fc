// Target answers about literal texts that the TN dictionary asks when it makes a string literal.
#pragma once
#include <cstdint>

// 1 when the text must be deferred because it names the frame-length symbol.
int32_t Is_Deferred_Literal_Text(const char *text);
