// Markup parser for description files: a lexer that hands out one token at a time and a
// three-state machine that links elements as it meets them. Elements, attributes and strings
// come from pools that only grow and stay listed here, so every tree read stays valid (and
// reachable) for the life of the program. Syntax errors end the program with status 1.
#include "dvs/xml.h"

#include "dvs/reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the bytes of a stream into a linked tree of elements and answers lookups on it. Bytes pass
// from read_buffer through next_char to next_token, which leaves the text of a name or string in
// token_text; parse_document copies that text into the pools before it asks for another token. All
// of this state is static, so one parse runs at a time, and xml_parse_stream resets it at the
// start. The accessors work on the finished tree and accept a null element.
long xml_files_parsed = 0;

// --- Pools -------------------------------------------------------------------------------

enum { ELEMENT_POOL = 3072, ATTRIBUTE_POOL = 5120, STRING_CHUNK = 102400, TOKEN_MAX = 8191 };

// Every pool block starts with this header so the whole chain stays reachable.
struct pool_block {
  pool_block *next;
};

static pool_block *all_blocks = nullptr;
static xml_node *element_pool = nullptr;
static int elements_left = 0;
static xml_attribute *attribute_pool = nullptr;
static int attributes_left = 0;
static char *string_chunk = nullptr;
static size_t string_left = 0;

// The zeroed memory from calloc matters: new_element sets just the tag and new_attribute sets
// nothing, so the links they leave alone must already read as null. The caller gets the memory
// just past the header.
static void *new_block(size_t bytes) {
  pool_block *b = static_cast<pool_block *>(std::calloc(1, sizeof(pool_block) + bytes));
  if (b == nullptr) {
    dvs_no_memory();
    std::abort();
  }
  b->next = all_blocks;
  all_blocks = b;
  return b + 1;
}

static xml_node *new_element(const char *tag) {
  if (elements_left == 0) {
    element_pool = static_cast<xml_node *>(new_block(sizeof(xml_node) * ELEMENT_POOL));
    elements_left = ELEMENT_POOL;
  }
  xml_node *e = element_pool++;
  elements_left--;
  e->tag = const_cast<char *>(tag);
  return e;
}

static xml_attribute *new_attribute() {
  if (attributes_left == 0) {
    attribute_pool =
        static_cast<xml_attribute *>(new_block(sizeof(xml_attribute) * ATTRIBUTE_POOL));
    attributes_left = ATTRIBUTE_POOL;
  }
  attributes_left--;
  return attribute_pool++;
}

static char *pool_string(const char *text, size_t length) {
  size_t need = length + 1;
  char *s;
  if (need > STRING_CHUNK) {
    s = static_cast<char *>(new_block(need));  // a chunk of its own exact size
  } else {
    // When the rest of the chunk is too short it is given up: with 10 bytes left, a 12-character
    // name needs 13, so a new chunk is started and those 10 stay unused.
    if (need > string_left) {
      string_chunk = static_cast<char *>(new_block(STRING_CHUNK));
      string_left = STRING_CHUNK;
    }
    s = string_chunk;
    string_chunk += need;
    string_left -= need;
  }
  std::memcpy(s, text, length);
  s[length] = '\0';
  return s;
}

// --- Input -------------------------------------------------------------------------------

static FILE *input = nullptr;
static unsigned char read_buffer[1024];
static size_t read_fill = 0;
static size_t read_pos = 0;
static int raw_pending = -2;  // a byte read past a lone carriage return, -2 when none
static int pushed = 0;        // the lexer's pushed-back character
static bool has_pushed = false;
static int line = 1;

static int raw_byte() {
  if (raw_pending != -2) {
    int c = raw_pending;
    raw_pending = -2;
    return c;
  }
  if (read_pos == read_fill) {
    read_fill = std::fread(read_buffer, 1, sizeof read_buffer, input);
    read_pos = 0;
    if (read_fill == 0) return EOF;
  }
  return read_buffer[read_pos++];
}

// One character of the text: a carriage return before a line feed is dropped.
static int next_char() {
  if (has_pushed) {
    has_pushed = false;
    return pushed;
  }
  int c = raw_byte();
  if (c == '\r') {
    // Only the next byte can decide. If it is not a line feed it waits in raw_pending, EOF
    // included, which is why the empty mark must differ from EOF. For CR CR LF the first call
    // gives CR, and the second joins the saved CR with the LF into one line feed.
    int d = raw_byte();
    if (d == '\n') return '\n';
    raw_pending = d;
  }
  return c;
}

// There is room for one character: a second call before next_char would overwrite the first. EOF
// may be pushed back too.
static void push_back(int c) {
  pushed = c;
  has_pushed = true;
}

void (*xml_syntax_exit)() = nullptr;

[[noreturn]] static void end_of_parse() {
  std::fflush(stdout);
  if (xml_syntax_exit != nullptr) xml_syntax_exit();
  std::exit(1);
}

[[noreturn]] static void syntax_error(const char *text) {
  std::printf("line %d: %s\n", line, text);
  end_of_parse();
}

[[noreturn]] static void unclosed_comment() {
  std::printf("Parse error - unclosed comment\n");
  end_of_parse();
}

// --- Lexer -------------------------------------------------------------------------------

enum token { T_END, T_OPEN, T_OPEN_END, T_CLOSE, T_EMPTY_CLOSE, T_EQUALS, T_STRING, T_NAME };

static char token_text[TOKEN_MAX + 1];
static size_t token_length = 0;

static bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
static bool is_digit(int c) { return c >= '0' && c <= '9'; }

static void skip_processing_instruction() {
  bool after_question = false;
  for (;;) {
    int c = next_char();
    if (c == EOF) unclosed_comment();
    if (after_question && c == '>') return;
    after_question = c == '?';
  }
}

static void skip_comment() {
  // Only a comment may follow <!, so a DOCTYPE or CDATA section is a syntax error.
  if (next_char() != '-' || next_char() != '-') syntax_error("Parse error - expecting comment");
  int dashes = 0;
  for (;;) {
    int c = next_char();
    if (c == EOF) unclosed_comment();
    if (c != '-') {
      dashes = 0;
      continue;
    }
    // In a--b the b sets the count back to 0. In ---> the third dash sets it to 3, so the > is
    // read as comment text and the search goes on.
    if (++dashes != 2) continue;
    c = next_char();
    if (c == '>') return;
    if (c == EOF) unclosed_comment();
    dashes = c == '-' ? 3 : 0;  // a run longer than two no longer ends the comment
  }
}

// T_NAME and T_STRING also fill token_text, which the next such token overwrites. Characters that
// can start no token are dropped, so digits between tags vanish, while a word there comes out as
// T_NAME, which the parser refuses.
static token next_token() {
  for (;;) {
    int c = next_char();
    switch (c) {
      case EOF:
        return T_END;
      case '\n':
        line++;
        continue;
      case ' ':
      case '\t':
        continue;
      case '<':
        c = next_char();
        if (c == '/') return T_OPEN_END;
        if (c == '?') {
          skip_processing_instruction();
          continue;
        }
        if (c == '!') {
          skip_comment();
          continue;
        }
        push_back(c);
        return T_OPEN;
      case '>':
        return T_CLOSE;
      case '/':
        c = next_char();
        if (c == '>') return T_EMPTY_CLOSE;
        push_back(c);
        continue;
      case '=':
        return T_EQUALS;
      case '"':
      case '\'': {
        int quote = c;
        token_length = 0;
        for (;;) {
          c = next_char();
          // The quote is tested before the limit, so a string of exactly 8191 characters still
          // passes. The other kind of quote and line ends are ordinary characters here.
          if (c == quote) break;
          // An open string at the end of the input runs into the length limit.
          if (c == EOF || token_length == TOKEN_MAX) syntax_error("Parse error - string too big");
          token_text[token_length++] = static_cast<char>(c);
        }
        token_text[token_length] = '\0';
        return T_STRING;
      }
      default:
        if (!is_letter(c) && c != '_') continue;
        token_length = 0;
        while (is_letter(c) || is_digit(c) || c == '-' || c == '.' ||
               (token_length == 0 && c == '_')) {
          // A name over the limit is cut to 8191 characters and the rest is still consumed, unlike
          // a string, which ends in an error.
          if (token_length < TOKEN_MAX) token_text[token_length++] = static_cast<char>(c);
          c = next_char();
        }
        token_text[token_length] = '\0';
        push_back(c);
        return T_NAME;
    }
  }
}

// --- Parser ------------------------------------------------------------------------------

static xml_node **parent_stack = nullptr;  // grows by 25 entries and survives between parses
// The stack holds the elements whose end tag is still to come, the innermost on top.
static int parent_count = 0;
static int parent_capacity = 0;
static xml_node *root = nullptr;

static void push_parent(xml_node *e) {
  if (parent_count == parent_capacity) {
    int capacity = parent_capacity + 25;
    void *grown = std::realloc(parent_stack, sizeof(xml_node *) * capacity);
    if (grown == nullptr) {
      dvs_no_memory();
      std::abort();
    }
    parent_stack = static_cast<xml_node **>(grown);
    parent_capacity = capacity;
  }
  parent_stack[parent_count++] = e;
}

// While current is set, a new element becomes its next sibling; while it is null, just after a
// start tag, the new one becomes the first child of the stack top. For <a><b/><c></c></a>, b
// becomes the child of a, c the next of b, and </a> pops a back into current.
static void parse_document() {
  enum { EXPECT_TAG, IN_START_TAG, IN_CONTENT } state = EXPECT_TAG;
  xml_node *current = nullptr;
  for (;;) {
    token t = next_token();
    if (t == T_END) {
      if (state == IN_CONTENT && parent_count == 0) return;
      syntax_error("Parse error - reached end of file while wanting input");
    }
    if (state == IN_CONTENT && t == T_OPEN) state = EXPECT_TAG;
    // After an empty element the machine expects a tag, but the end tag of the parent may come
    // instead.
    if (state == EXPECT_TAG && t == T_OPEN_END) state = IN_CONTENT;
    switch (state) {
      case EXPECT_TAG: {
        if (t != T_OPEN) syntax_error("Parse error - expecting tag");
        if (next_token() != T_NAME) syntax_error("Parse error - expecting tag name");
        xml_node *e = new_element(pool_string(token_text, token_length));
        if (root == nullptr) root = e;
        if (current != nullptr)
          current->next = e;
        else if (parent_count > 0)
          parent_stack[parent_count - 1]->child = e;
        current = e;
        state = IN_START_TAG;
        break;
      }
      case IN_START_TAG:
        if (t == T_NAME) {
          xml_attribute *a = new_attribute();
          a->name = pool_string(token_text, token_length);
          if (next_token() != T_EQUALS) syntax_error("Parse error - expecting equal sign");
          if (next_token() != T_STRING) syntax_error("Parse error - expecting string");
          a->value = pool_string(token_text, token_length);
          // Walking to the tail keeps document order. A repeated name is not refused: both
          // attributes stay in the list and find_attr returns the earlier one.
          xml_attribute **tail = &current->attrs;
          while (*tail != nullptr) tail = &(*tail)->next;
          *tail = a;
        } else if (t == T_CLOSE) {
          push_parent(current);
          current = nullptr;
          state = IN_CONTENT;
        } else if (t == T_EMPTY_CLOSE) {
          // An empty element is not pushed, and it stays current so that the next element is
          // linked as its sibling.
          state = EXPECT_TAG;
        } else {
          syntax_error("Expecting an attribute or end of tag");
        }
        break;
      case IN_CONTENT: {
        if (t != T_OPEN_END) syntax_error("Expecting body or end of element");
        // Stops an end tag with nothing open, such as the second one in <a></a></a>, before the
        // stack is read below its start.
        if (parent_count == 0) syntax_error("Parent stack underflow");
        current = parent_stack[--parent_count];
        if (next_token() != T_NAME) syntax_error("Parse error - expecting end tag name");
        if (std::strcmp(token_text, current->tag) != 0)
          syntax_error("Parse error - end tag name different from start tag");
        if (next_token() != T_CLOSE) syntax_error("Parse error - expecting end tag end");
        break;
      }
    }
  }
}

xml_node *xml_parse_stream(FILE *stream) {
  input = stream;
  // The resets matter when the xml_syntax_exit hook left an earlier parse midway, with bytes still
  // buffered and parents still stacked. The pools are not reset, so older trees stay intact.
  read_fill = read_pos = 0;
  raw_pending = -2;
  has_pushed = false;
  line = 1;
  root = nullptr;
  parent_count = 0;
  parse_document();
  input = nullptr;
  return root;
}

xml_node *xml_parse_file(const char *path) {
  if (path == nullptr) return nullptr;
  FILE *f = std::fopen(path, "r");
  if (f == nullptr) return nullptr;
  xml_files_parsed++;
  xml_node *r = xml_parse_stream(f);
  std::fclose(f);
  return r;
}

// --- Accessors ---------------------------------------------------------------------------

int xml_child_count(const xml_node *element) {
  int n = 0;
  for (const xml_node *c = element ? element->child : nullptr; c != nullptr; c = c->next) n++;
  return n;
}

// Each call steps along the siblings from the first child, so a loop over all children is cheaper
// when it follows next.
xml_node *xml_child(const xml_node *element, int index) {
  if (element == nullptr || index < 0) return nullptr;
  xml_node *c = element->child;
  while (c != nullptr && index-- > 0) c = c->next;
  return c;
}

const char *xml_name(const xml_node *element) { return element ? element->tag : ""; }

static const xml_attribute *find_attr(const xml_node *element, const char *name) {
  if (element == nullptr) return nullptr;
  for (const xml_attribute *a = element->attrs; a != nullptr; a = a->next) {
    if (std::strcmp(a->name, name) == 0) return a;
  }
  return nullptr;
}

int xml_has_attr(const xml_node *element, const char *name) {
  return find_attr(element, name) != nullptr;
}

// An absent attribute and one with an empty value both give an empty string; xml_has_attr tells
// them apart.
const char *xml_attr(const xml_node *element, const char *name) {
  const xml_attribute *a = find_attr(element, name);
  return a ? a->value : "";
}

static int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Unsigned arithmetic keeps the low 32 bits of texts of any length without overflow.
int32_t xml_text_num(const char *text) {
  if (text == nullptr) return 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  uint32_t value = 0;
  // The prefix must be the first two characters, with a small x: -0x10 takes the decimal path and
  // gives 0. 0x1F gives 1 * 16 + 15 = 31, and 0xFFFFFFFF gives -1.
  if (p[0] == '0' && p[1] == 'x') {
    for (p += 2; hex_digit(*p) >= 0; p++) value = value * 16u + static_cast<uint32_t>(hex_digit(*p));
    return static_cast<int32_t>(value);
  }
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  for (; is_digit(*p); p++) value = value * 10u + static_cast<uint32_t>(*p - '0');
  // The subtraction wraps: for -5 it gives 4294967291, which converts to -5. Without a sign,
  // 4294967297 has already wrapped to 1.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

int32_t xml_attr_num(const xml_node *element, const char *name) {
  const xml_attribute *a = find_attr(element, name);
  return a ? xml_text_num(a->value) : 0;
}
