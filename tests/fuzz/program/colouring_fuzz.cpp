// Fuzz target for syntax colouring: text coloured whole (at once, or in steps with a settling pass
// given up) and line by line with fixed modes and with a mode whose delimiter row and keywords
// come from the input; the underline bits and the soft breaks must come out unchanged, a settling
// pass given up must leave the attributes as they were, and no byte outside the buffer may be
// read (exact-size allocations). Input: one selector byte, then for the made mode a delimiter row
// line and a keyword line, then the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/list_registry.h"
#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/lexer.h"
#include "modes/logic/statements.h"

namespace {
// Built once and kept to the end (never destroyed, so the leak check sees them reachable).
std::vector<QuelmMode*>& modes = *new std::vector<QuelmMode*>;
std::vector<QuelmMode*>& replaced = *new std::vector<QuelmMode*>;

QuelmMode* by_name(const char* name) {
  for (QuelmMode* m : modes)
    if (strcmp(m->name, name) == 0) return m;
  return nullptr;
}
QuelmMode* first() {
  return modes.empty() ? nullptr : modes[0];
}
int count() {
  return static_cast<int>(modes.size());
}
bool add(QuelmMode* m) {
  if (strcmp(m->name, "Fundamental") == 0 && !modes.empty()) {
    replaced.push_back(modes[0]);
    modes[0] = m;
  } else {
    modes.push_back(m);
  }
  return true;
}
int no_font(const char*) {
  return -1;
}
int no_attributes(int) {
  return 0;
}

const char* const BASE_MODES =
    "styles = LineCommentStyle, BlockCommentStyle, StringStyle, QuoteStyle, PreprocStyle,\\\n"
    "  KeywordStyle, TypeStyle, NumberStyle, FunctionStyle\n"
    "defmode C {\n"
    "  colour_delimiters = ()[]{};,+-*/%=<>!&|^~?:.\"'\n"
    "  line_comment = \"//\" \"$\" true false false false\n"
    "  block_comment = \"/\\*\" \"\\*/\" true true false true\n"
    "  string = \"\\\"\" \"\\\"\" true true false false\n"
    "  quote = \"'\" \"'\" true false false false\n"
    "  preproc = \"^#\" \"$\" true true false false\n"
    "  keywords = if KeywordStyle\\\n"
    "\tstruct KeywordStyle TypeStyle >\\\n"
    "\ttypedef KeywordStyle TypeStyle -\\\n"
    "\tint TypeStyle\\\n"
    "\t( StandardStyle FunctionStyle <\\\n"
    "\t-> KeywordStyle\\\n"
    "\t\"0x[0-9]\" NumberStyle\\\n"
    "\t\"\\([0-9]+\\)[^0-9]\" NumberStyle\n"
    "}\n"
    "defmode Plain {\n"
    "  keywords = a KeywordStyle\n"
    "}\n";

void set_up() {
  QuelmMode::exit_on_syntax = false;
  QuelmMode::config_file = "fuzz.rc";
  install_list_registry({by_name, first, count, add, no_font, no_attributes});
  modes.push_back(new QuelmMode("Fundamental", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
                                nullptr, nullptr, 1, 4, 1));
  std::string text = BASE_MODES;
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back(0);
  QuelmMode::anasyn(copy.data());
}

std::string next_line(const uint8_t*& p, const uint8_t* end) {
  const uint8_t* nl = static_cast<const uint8_t*>(memchr(p, '\n', size_t(end - p)));
  const uint8_t* stop = nl ? nl : end;
  std::string line(reinterpret_cast<const char*>(p), size_t(stop - p));
  p = nl ? nl + 1 : end;
  for (char& c : line)
    if (c == 0) c = ' ';
  return line;
}

void check(const std::vector<unsigned char>& before, const unsigned char* text,
           const unsigned char* attr, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (text[i] == '\n' && before[i] == 1) {
      if (attr[i] != 1) abort();  // a soft break was changed
    } else if ((attr[i] & 0xE0) != (before[i] & 0xE0)) {
      abort();  // an underline was changed
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (set_up(), true);
  (void)ready;
  if (size < 1 || size > 65536) return 0;
  const uint8_t selector = data[0];
  const uint8_t* p = data + 1;
  const uint8_t* end = data + size;

  QuelmMode* m = nullptr;
  const size_t n_modes = modes.size();
  if (selector & 0x80) {
    std::string row = next_line(p, end);
    std::string keywords = next_line(p, end);
    std::string text =
        "defmode Fz : C {\n  string = " + row + "\n  keywords = " + keywords + "\n}\n";
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back(0);
    QuelmMode::anasyn(copy.data());
    m = by_name("Fz");
  }
  if (!m) m = by_name((selector & 1) ? "Plain" : "C");
  if (!m) m = modes[0];

  const size_t n = size_t(end - p);
  std::unique_ptr<unsigned char[]> text(new unsigned char[n ? n : 1]);
  std::unique_ptr<unsigned char[]> attr(new unsigned char[n ? n : 1]);
  if (n) memcpy(text.get(), p, n);
  std::vector<unsigned char> before(n);
  for (size_t i = 0; i < n; i++) {
    unsigned h = unsigned(i * 2654435761u) >> 24;
    before[i] = (text[i] == '\n' && (selector & 2) && (h & 1)) ? 1 : (h & 0xE0);
  }
  if (n) memcpy(attr.get(), before.data(), n);

  if (selector & 4) process_state::reset_for_tests(process_state::COLOURING);
  const unsigned id = selector & 8 ? 1 : 2;
  if (selector & 16) {
    // In steps, then a settling pass given up part way: the attributes must come back as the
    // first pass left them.
    m->start_filter_text(id, "/nonexistent", text.get(), attr.get(), text.get() + n, nullptr,
                         nullptr);
    const unsigned char *from = nullptr, *to = nullptr;
    while (QuelmMode::colour_some(long(1 + (selector >> 5)) * 7, from, to)) {
    }
    check(before, text.get(), attr.get(), n);
    std::vector<unsigned char> loaded(attr.get(), attr.get() + n);
    if (m->start_settling(id, text.get(), attr.get(), text.get() + n)) {
      QuelmMode::colour_through(text.get(), text.get() + n / 2);
      const bool under_way = QuelmMode::colouring_pending(text.get());
      QuelmMode::finish_colouring();
      if (under_way && n && memcmp(loaded.data(), attr.get(), n) != 0) abort();  // not given back
    }
  } else {
    m->filter_text(id, "/nonexistent", text.get(), attr.get(), text.get() + n, nullptr, nullptr);
  }
  check(before, text.get(), attr.get(), n);
  for (size_t k = 0; k < 4 && n; k++) {
    size_t at = (size_t(selector) * 7919u + k * (n / 4 + 1)) % (n + 1);
    m->filter_line(text.get() + at, text.get(), attr.get(), text.get() + n);
    check(before, text.get(), attr.get(), n);
  }
  m->colorise_buffer(text.get(), attr.get(), text.get() + n, selector & 31, false);
  check(before, text.get(), attr.get(), n);

  // The modes this input made (a keyword line may close the block and define more).
  while (modes.size() > n_modes) {
    delete modes.back();
    modes.pop_back();
  }
  return 0;
}
