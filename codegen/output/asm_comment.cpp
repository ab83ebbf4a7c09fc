// Assembly comments for the emitter and the data writers. XML comments may not contain two
// adjacent dashes, so every such pair is split by a blank.
#include "codegen/output/asm_comment.h"

#include "core/run/configure.h"

namespace {
constexpr int32_t OBJ_FORMAT_XML = 7;
}

void Make_Xml_Comment(std::string &text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty()) return;
    std::string out = "<!-- ";
    for (char ch : text) {
        if (ch == '-' && !out.empty() && out.back() == '-') out += ' ';
        out += ch;
    }
    out += " -->";
    text = out;
}

void Emit_Asm_Comment(FILE *stream, const char *text) {
    if (Object_Format == OBJ_FORMAT_XML) {
        std::string xml = text;
        Make_Xml_Comment(xml);
        fprintf(stream, "%s\n", xml.c_str());
        return;
    }
    fprintf(stream, " %s %s", "#", text);
}
