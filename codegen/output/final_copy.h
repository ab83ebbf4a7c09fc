// The last step of the output: the second output, which collected data, constants and common
// blocks while units were compiled, is copied behind the code. A line's first character
// decides where it lands: '>' after all ordinary lines, '<' with a group character c (1..127)
// after those, group by group in increasing c, '-' in place with a blank lead, anything else
// in place unchanged.
#pragma once

// Writes the data-section line and the merged second output into Asm_Out_File; the second
// output is closed and stays open for reading as Temp_Asm_File. Nothing under the XML format.
void Copy_Temp_Asm_File();
