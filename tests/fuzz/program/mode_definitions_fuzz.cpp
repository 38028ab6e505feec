// Fuzz target for mode definitions: configuration text with styles and defmode blocks read into
// real modes (values, delimiter rows, paragraph delimiters, keyword lists, inheritance). The
// diagnostics go to stderr: run with -close_fd_mask=2 to keep them out of the fuzzer's output.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/list_registry.h"
#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/lexer.h"
#include "modes/logic/statements.h"

namespace {
// The list the registry callbacks read and grow; each run pushes Fundamental first, so slot 0
// holds it before parsing starts.
std::vector<QuelmMode*> modes;
// Modes taken out of the list or refused by add, kept only so the end of the run can delete them.
std::vector<QuelmMode*> replaced;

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
// A second Fundamental replaces slot 0 and the old one moves to replaced; past 64 modes a new one
// is set aside instead. It returns true either way, so the reader never sees a refusal.
bool add(QuelmMode* m) {
  if (strcmp(m->name, "Fundamental") == 0 && !modes.empty()) {
    replaced.push_back(modes[0]);
    modes[0] = m;
  } else if (modes.size() < 64) {
    modes.push_back(m);
  } else {
    replaced.push_back(m);
  }
  return true;
}
int no_font(const char*) {
  return -1;
}
int no_attributes(int) {
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  QuelmMode::exit_on_syntax = false;
  QuelmMode::config_file = "fuzz.rc";
  install_list_registry({by_name, first, count, add, no_font, no_attributes});
  modes.push_back(new QuelmMode("Fundamental", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
                                nullptr, nullptr, 1, 4, 1));

  std::string text =
      "styles = LineCommentStyle, BlockCommentStyle (VerbatimStyle), KeywordStyle, StringStyle\n";
  // The input follows the fixed styles line, so every run is read after the same style
  // declaration.
  text.append(reinterpret_cast<const char*>(data), size);
  // anasyn gets a writable copy ending in NUL.
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back(0);
  QuelmMode::anasyn(copy.data());

  // Every mode's expressions and keywords stay usable.
  static const unsigned char sample[] = "/* x */ // y \"s\" 12 while\n";
  // The end stops before the literal's terminating NUL.
  const unsigned char* end = sample + sizeof sample - 1;
  for (QuelmMode* m : modes) {
    for (int s = 2; s < QuelmMode::n_style_code; s++) {
      if (m->op_regex[s]) QuelmMode::re_match(m->op_regex[s], sample, end);
      if (m->cl_regex[s]) QuelmMode::re_match(m->cl_regex[s], sample, end);
    }
    // The delimiter array ends at an entry whose regex is null, and a null array holds none.
    for (const ParagraphDelimiter* p = m->paragraph_delimiters; p && p->regex; p++) {
      QuelmMode::re_match(p->regex, sample, end);
    }
    if (m->keyword_table) m->intern("while", -1, 5, 0);
  }

  // Both lists are emptied and the process state reset, so the next run starts from nothing.
  for (QuelmMode* m : modes) delete m;
  modes.clear();
  for (QuelmMode* m : replaced) delete m;
  replaced.clear();
  process_state::reset_for_tests(process_state::CONFIGURATION);
  reset_config_strings();
  return 0;
}
