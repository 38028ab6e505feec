// Mode definitions: the styles option and the style-name table, and the reading of a defmode
// block's assignments into its ModeInfo (no toolkit).
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/lexer.h"
#include "modes/logic/statements.h"

namespace {
// The two built-in style names: the wrap mark has code 1 and the standard style has code 0.
char standard_style_name[] = "StandardStyle";
char wrap_mark_name[] = "..wrap_mark..";

// Style names and the paragraph-delimiter arrays live as long as the program (tests reset them).
std::vector<std::unique_ptr<char[]>>& kept_names() {
  // A function-local static, so the list is created on first use.
  static std::vector<std::unique_ptr<char[]>> v;
  return v;
}
std::vector<std::unique_ptr<ParagraphDelimiter[]>>& kept_paragraphs() {
  static std::vector<std::unique_ptr<ParagraphDelimiter[]>> v;
  return v;
}

// Copies n bytes and adds a terminator; the pointer stays valid until `reset_style_names` clears
// the list.
char* keep_name(const char* s, std::size_t n) {
  std::unique_ptr<char[]> copy(new char[n + 1]);
  memcpy(copy.get(), s, n);
  copy[n] = 0;
  kept_names().push_back(std::move(copy));
  return kept_names().back().get();
}

bool valid_styles_listed = false;  // the list after the first bad style name was shown

// A backslash counts as blank, so line-continuation backslashes between style names are skipped.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\\' || c == '\n' || c == '\r';
}
bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool name_comp(const StyleName& a, const StyleName& b) {
  return strcmp(a.name, b.name) < 0;
}

// Row of the style named name, or -1; the table is sorted by name.
int find_style(const char* name) {
  // A binary search, correct only while the table is sorted by name; `get_styles` sorts it after
  // adding names.
  if (!name) return -1;
  int lo = 0, hi = QuelmMode::n_style_names - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = strcmp(name, QuelmMode::style_names[mid].name);
    if (c == 0) return mid;
    if (c < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return -1;
}

// A number in C base-0 notation (decimal, 0x hexadecimal, leading 0 octal), saturated to int.
// False when the text does not begin with one.
bool base0_number(const char* text, int& out) {
  if (!text) return false;
  char* end = nullptr;
  errno = 0;
  long long v = strtoll(text, &end, 0);
  if (end == text) return false;
  out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  return true;
}

// Option codes whose value is stored as a text pointer in ModeInfo.
bool is_text_option(int code) {
  switch (code) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 9:
    case 10:
    case 12:
    case 13:
    case 14:
    case 33:
    case 35:
    case 36:
    case 41:
      return true;
    default:
      return false;
  }
}

// Maps an option code to its row in `bool_options`, or -1 for a code that is not boolean.
int bool_index(int code) {
  switch (code) {
    case 6:
      return ModeInfo::LANGUAGE_RECHECK;
    case 11:
      return ModeInfo::INFER_LANGUAGE;
    case 32:
      return ModeInfo::AUTO_WRAP;
    case 34:
      return ModeInfo::AUTO_SPELL_CHECK;
    case 38:
      return ModeInfo::DISPLAY_LINE_NUMBER;
    case 39:
      return ModeInfo::INDENT_WITH_TABS;
    case 40:
      return ModeInfo::STOP_ON_COMMENT;
    default:
      return -1;
  }
}

}  // namespace

// The two built-in rows are always present and already sorted by name; the third field is 1 only
// for names after the first of a group made by `make_style_options`.
StyleName QuelmMode::style_names[N_STYLE_SLOTS] = {{wrap_mark_name, 1, 0},
                                                   {standard_style_name, 0, 0}};
int QuelmMode::n_style_names = 2;
int QuelmMode::n_style_code = 2;
int QuelmMode::line_comment_idx = 0;

// ---- Styles ----

void QuelmMode::get_styles(char* value) {
  if (!value) return;
  const char* p = value;
  std::vector<std::string> group;
  for (;;) {
    while (is_blank(*p)) p++;
    if (!*p) break;
    group.clear();
    bool in_parens = false;
    for (;;) {
      while (is_blank(*p)) p++;
      const char* start = p;
      while (is_alnum(*p)) p++;
      std::string word(start, p);
      // A word must be followed by the end, a blank, ',', '(' or ')'.
      bool bad = word.empty() || !(!*p || is_blank(*p) || *p == ',' || *p == '(' || *p == ')');
      if (!bad && group.empty()) {
        // Only the first name of a group must end in "Style", and it needs at least one character
        // before it, so "Style" alone is rejected; aliases may be any word.
        bad = word.size() < 6 || word.compare(word.size() - 5, 5, "Style") != 0;
      }
      if (bad) {
        const char* stop = p;
        while (*stop && !is_blank(*stop) && *stop != ',' && *stop != '(' && *stop != ')') stop++;
        // The message shows the offending token, or a single character when no token starts there.
        std::string got(start, stop > start ? stop : start + (*start ? 1 : 0));
        syntax("a style name must be made of letters or digits ending with 'Style'\n\tgot '%s'",
               got.c_str());
        // Leaving through `done` still sorts the table and checks for duplicates among the names
        // already accepted.
        goto done;
      }
      group.push_back(word);
      while (is_blank(*p)) p++;
      if (!in_parens && *p == '(') {
        in_parens = true;
        p++;
        continue;
      }
      if (in_parens && *p == ',') {
        p++;
        continue;
      }
      if (in_parens && *p == ')') {
        p++;
        while (is_blank(*p)) p++;
      }
      break;
    }
    if (*p == ',') {
      p++;
    } else if (*p) {
      syntax("a style name must be made of letters or digits ending with 'Style'\n\tgot '%.20s'",
             p);
      goto done;
    }
    if (n_style_code >= N_STYLES) {
      syntax("too many styles (max = 30)");
      goto done;
    }
    {
      std::vector<char*> names;
      // The pointers point into `group`'s strings, which is enough because `make_style_options`
      // copies each name.
      for (std::string& w : group) names.push_back(&w[0]);
      if (make_style_options(names.data(), static_cast<int>(names.size()))) goto done;
    }
  }
done:
  // Sorting is needed before any `find_style` call. Equal names become neighbours, so every
  // duplicate is reported.
  std::sort(style_names, style_names + n_style_names, name_comp);
  for (int i = 1; i < n_style_names; i++) {
    if (strcmp(style_names[i - 1].name, style_names[i].name) == 0) {
      syntax("duplicate style name: '%s'", style_names[i].name);
    }
  }
}

// Returns true on error. All names get the current `n_style_code` as their code, and the code is
// advanced once per group.
bool QuelmMode::make_style_options(char** names, int count) {
  if (!names || count < 1) return true;
  if (n_style_code > LAST_STYLE_CODE) {
    syntax("too many styles (max = 30)");
    return true;
  }
  int code = n_style_code;
  for (int i = 0; i < count; i++) {
    if (n_style_names >= N_STYLE_SLOTS) {
      syntax("too many styles / style-aliases (max = %d)", N_STYLE_SLOTS);
      // When the table fills in the middle of a group, the code is still used up if earlier names
      // of the group already carry it.
      if (i > 0) n_style_code++;  // the code went to the names already taken
      return true;
    }
    char* name = keep_name(names[i], strlen(names[i]));
    style_names[n_style_names++] = {name, static_cast<int16_t>(code), static_cast<int16_t>(i > 0)};
    // When `add_style_options` fails, the code is used up and the remaining names are dropped.
    if (!add_style_options(name, code)) {
      n_style_code++;
      return true;
    }
  }
  n_style_code++;
  return false;
}

// An unknown name maps to code 0 (the standard style). The full list of valid names is printed
// only once, until the next reset.
int QuelmMode::string2style(const char* name) {
  int i = find_style(name);
  if (i >= 0) return style_names[i].code;
  // A bad name in a keyword list must not end the program.
  bool saved = exit_on_syntax;
  exit_on_syntax = false;
  syntax("Bad style name: %s", name ? name : "");
  exit_on_syntax = saved;
  if (!valid_styles_listed) {
    valid_styles_listed = true;
    fputs("\nValid styles are:\n", stderr);
    std::vector<const char*> shown;
    for (int k = 0; k < n_style_names; k++) {
      if (strcmp(style_names[k].name, wrap_mark_name) != 0) shown.push_back(style_names[k].name);
    }
    std::size_t k = 0;
    // Four names per line in 17-column fields; the remainder goes on a last, shorter line.
    for (; k + 4 <= shown.size(); k += 4) {
      fprintf(stderr, "  %-17s %-17s %-17s %-17s\n", shown[k], shown[k + 1], shown[k + 2],
              shown[k + 3]);
    }
    if (k < shown.size()) {
      fputs("  ", stderr);
      for (; k < shown.size(); k++) fprintf(stderr, "%-17s ", shown[k]);
      fputs("\n", stderr);
    }
  }
  return 0;
}

const char* QuelmMode::style2string(int code) {
  if (code == 0) return standard_style_name;
  for (int i = 0; i < n_style_names; i++) {
    if (style_names[i].code == code) return style_names[i].name;
  }
  return "??";
}

// Fills only indices that are still unresolved (0 or less), using the configured names or the
// default "LineCommentStyle" and "BlockCommentStyle". Returns true only when both are known and
// warns only when asked.
bool QuelmMode::check_comment_style(bool warn) {
  if (line_comment_idx <= 0) {
    const char* n = linecomment_name && *linecomment_name ? linecomment_name : "LineCommentStyle";
    int i = find_style(n);
    if (i >= 0) line_comment_idx = style_names[i].code;
  }
  if (block_comment_idx <= 0) {
    const char* n =
        blockcomment_name && *blockcomment_name ? blockcomment_name : "BlockCommentStyle";
    int i = find_style(n);
    if (i >= 0) block_comment_idx = style_names[i].code;
  }
  bool both = line_comment_idx > 0 && block_comment_idx > 0;
  if (!both && warn) {
    fputs(
        "Line and/or Block comments styles are not identified as such.\nSome commands "
        "(adjust_paragraph, ...) may not work correctly.\n",
        stderr);
  }
  return both;
}

// ---- Value parsers ----

int get_ul_list(const char* text, bool report) {
  static const struct {
    const char* word;
    int bit;
  } words[] = {{"misspell", MISSPELL},
               {"mult_spell", MULT_SPELL},
               {"accented", ACCENTED},
               {"alt_lang", ALT_LANG}};
  int bits = 0;
  const char* p = text ? text : "";
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == ',') p++;
    if (!*p) return bits;
    const char* start = p;
    while (*p && *p != ',' && *p != ' ' && *p != '\t') p++;
    std::size_t n = static_cast<std::size_t>(p - start);
    bool known = false;
    for (const auto& w : words) {
      if (strlen(w.word) == n && strncmp(w.word, start, n) == 0) {
        bits |= w.bit;
        known = true;
      }
    }
    if (!known) {
      if (report) syntax("unknown spelling type: '%s'", start);
      return 0xFF;
    }
  }
}

namespace {
// The end of a double-quoted text whose opening quote is at p: its closing quote (a quote after
// a backslash does not close), or null.
char* closing_quote(char* p) {
  for (char* q = p + 1; *q; q++) {
    if (*q == '\\' && q[1]) {
      q++;
      continue;
    }
    if (*q == '"') return q;
  }
  return nullptr;
}
}  // namespace

// The text must hold an opening and a closing quoted expression followed by at least four
// true/false words. The i-th word sets bit i when it is "true"; other words are skipped and not
// counted. The closing quotes are overwritten with terminators, so `op` and `cl` point into `text`
// itself. For example, "\"a\" \"b\" true false false true" gives flags 9.
bool decode(char*& op, char*& cl, uint32_t& flags, char* text, bool report) {
  op = cl = nullptr;
  flags = 0;
  if (!text) return false;
  // The first 40 and, for longer texts, the last 20 characters are copied for the error message
  // before the quotes are overwritten.
  std::string shown_start(text, strnlen(text, 40));
  std::string shown_end = strlen(text) > 40 ? std::string(text + strlen(text) - 20) : "";
  char* q1 = strchr(text, '"');
  char* e1 = q1 ? closing_quote(q1) : nullptr;
  char* q2 = e1 ? strchr(e1 + 1, '"') : nullptr;
  char* e2 = q2 ? closing_quote(q2) : nullptr;
  int n_words = 0;
  if (e2) {
    for (char* p = e2 + 1; *p && n_words < 4;) {
      while (*p == ' ' || *p == '\t' || *p == '\n') p++;
      char* w = p;
      while (*p && *p != ' ' && *p != '\t' && *p != '\n') p++;
      std::size_t n = static_cast<std::size_t>(p - w);
      if (n == 4 && strncmp(w, "true", 4) == 0) {
        flags |= 1u << n_words++;
      } else if (n == 5 && strncmp(w, "false", 5) == 0) {
        n_words++;
      }
    }
  }
  if (!e2 || n_words < 4) {
    if (report) {
      syntax("Syntax error in open/close attr definition: '%s ... %s'", shown_start.c_str(),
             shown_end.c_str());
    }
    flags = 0;
    return false;
  }
  *e1 = 0;
  *e2 = 0;
  op = q1 + 1;
  cl = q2 + 1;
  return true;
}

// Returns the font slot for a known font name, or -1 for an unknown or null name.
int name_font(const char* name) {
  static const struct {
    const char* name;
    int slot;
  } std_fonts[] = {
      {"mono", 0},         {"mono-bold", 1},    {"mono-italic", 2},  {"mono-bold-italic", 3},
      {"sans", 4},         {"sans-bold", 6},    {"sans-italic", 5},  {"sans-bold-italic", 7},
      {"serif", 8},        {"serif-bold", 10},  {"serif-italic", 9}, {"serif-bold-italic", 11},
      {"symbol", 12},      {"user_font_1", 13}, {"user_font_2", 14}, {"user_font_3", 15},
      {"user_font_4", 16}, {"user_font_5", 17}, {"user_font_6", 18}, {"user_font_7", 19},
      {"user_font_8", 20}};
  if (!name) return -1;
  for (const auto& f : std_fonts)
    if (strcmp(f.name, name) == 0) return f.slot;
  return -1;
}

// ---- ModeInfo ----

void use_mode_blocks(ModeServices& s) {
  // Installs the defmode block callbacks; the mode returned by `post_process` is dropped, since it
  // is either registered by `add_mode` or already deleted.
  s.create = [](const char* name, const char* base) { return new ModeInfo(name, base); };
  s.mode_assign = [](ModeInfo* m, const char* option, char* value) {
    m->mode_assign(option, value);
  };
  s.post_process = [](ModeInfo* m) { m->post_process(); };
  s.destroy = [](ModeInfo* m) { delete m; };
  s.get_styles = QuelmMode::get_styles;
}

// Every per-style value starts as unset, so `post_process` inherits it from the base. User fonts
// start from the shared defaults with their flags at 1, meaning not given by the block.
ModeInfo::ModeInfo(const char* name_, const char* base_name_) : name(name_), base_name(base_name_) {
  std::fill(std::begin(delim_flags), std::end(delim_flags), UNSET_FLAGS);
  for (int i = 0; i < QuelmMode::N_USER_FONTS; i++) {
    user_font[i] = static_cast<unsigned int>(QuelmMode::st_user_font[i]);
    user_font_offset[i] = QuelmMode::st_user_font_sizes[i];
    user_font_flag[i] = 1;
    user_font_offset_flag[i] = 1;
  }
  std::fill(std::begin(screen_font), std::end(screen_font), -1);
  std::fill(std::begin(pdf_font), std::end(pdf_font), -1);
  std::fill(std::begin(screen_colour), std::end(screen_colour), UNSET_COLOUR);
  std::fill(std::begin(pdf_colour), std::end(pdf_colour), UNSET_COLOUR);
}

void ModeInfo::mode_assign(const char* option, char* value) {
  if (!option) return;
  // A missing value becomes an empty configuration string, so the parsers below never get null.
  if (!value) value = store_config_string("", 0);
  int row = QuelmMode::get_mode_option_index(option);
  if (row < 0) {
    syntax("Unkown keyword: '%s'.", option);
    return;
  }
  int code = QuelmMode::options[row].code;
  // The "Fundamental" mode records where its options were set in slot 0; every other mode uses the
  // next mode number.
  int slot = name && strcmp(name, "Fundamental") == 0 ? 0 : mode_services.n_modes();
  QuelmMode::set_mode_option_where(slot, row, QuelmMode::current_where());
  // Continued values are rewritten before any option reads them.
  if (code == 7 || code == 12 || code == 13 || code == 14) rewrite_continued_value(value);

  if (is_text_option(code)) {
    char** field = nullptr;
    switch (code) {
      case 0:
        field = &suffix;
        break;
      case 1:
        field = &charset;
        break;
      case 2:
        field = &magic;
        break;
      case 4:
        field = &main_dictionary;
        break;
      case 9:
        field = &colour_delimiters;
        break;
      case 10:
        field = &process_command;
        break;
      case 12:
        field = &keytable;
        break;
      case 13:
        field = &keywords;
        break;
      case 14:
        field = &alias;
        break;
      case 33:
        field = &word_delimiters;
        break;
      case 35:
        field = &user_dictionary;
        break;
      case 36:
        field = &alt_dictionary;
        break;
      case 41:
        field = &include_directive;
        break;
    }
    *field = value;
    return;
  }
  int b = bool_index(code);
  if (b >= 0) {
    // Only exactly "true" or "false" is accepted; a bad value clears `is_set`, so the option is
    // inherited.
    if (strcmp(value, "true") == 0 || strcmp(value, "false") == 0) {
      bool_options[b].value = value[0] == 't';
      bool_options[b].is_set = 1;
    } else {
      syntax("Value must be 'true' or 'false', got : '%s'", value);
      bool_options[b].is_set = 0;
    }
    return;
  }
  int n = 0;
  // The value is parsed once here; each option decides whether a non-numeric text is an error, and
  // the wrap column takes `n` as is, which is 0 for non-numeric text.
  bool numeric = base0_number(value, n);
  if (code == 3) {
    if (!numeric || n < 0 || n > 9) {
      // For example, "12" prints the message and sets priority 5.
      syntax("Mode %s: priority out of range [0-9]: %d, reset to 5.", name ? name : "", n);
      n = 5;
    }
    priority = n;
  } else if (code == 5) {
    // The 0xFF that `get_ul_list` returns for an unknown word still fits the eight-bit field.
    jump_type = static_cast<uint8_t>(get_ul_list(value, true));
  } else if (code == 7) {
    assign_paragraph_delimiters(value);
  } else if (code == 8) {
    wrap_column = n;
  } else if (code == 15) {
    // Accepts 1 to 24. Any other value stores -1, which the constructor treats as "not given" and
    // inherits.
    if (numeric && n >= 1 && n <= 24) {
      tabsize = n;
    } else {
      syntax("tab equivalent out of range [0, 24] : %d", n);
      tabsize = -1;
    }
  } else if (code >= 16 && code <= 23) {
    // Codes 16–23 are user fonts 0–7, and codes 24–31 are their size offsets. Clearing the flag
    // marks the value as given by the block.
    int i = code - 16;
    int font = mode_services.font_index(value);
    if (font >= 0) {
      user_font[i] = static_cast<unsigned int>(font);
      user_font_flag[i] = 0;
    } else {
      syntax("%s: unknown font '%s'", option, value);
    }
  } else if (code >= 24 && code <= 31) {
    int i = code - 24;
    if (numeric && n >= -5 && n <= 5) {
      user_font_offset[i] = n;
      user_font_offset_flag[i] = 0;
    } else {
      syntax("font size offset out of range [-5, +5] : %d", n);
    }
  } else if (code == 37) {
    if (numeric && n >= -4 && n <= 4) {
      line_spacing_offset = n;
    } else {
      syntax("line spacing offset out of range [-4, +4] : %d", n);
    }
  } else if (code == 42) {
    // Code 42 sets the fonts of style 0.
    assign_font(option, 0, value);
  } else if (code >= STYLE_FONT_CODE && code < STYLE_DELIMITER_CODE) {
    // Option codes are counted from FIRST_STYLE_CODE, so STYLE_FONT_CODE + 2 sets style
    // FIRST_STYLE_CODE + 2; the delimiter, colour and submode ranges below map the same way.
    assign_font(option, code - STYLE_FONT_CODE + FIRST_STYLE_CODE, value);
  } else if (code >= STYLE_DELIMITER_CODE && code < STYLE_COLOUR_CODE) {
    int s = code - STYLE_DELIMITER_CODE + FIRST_STYLE_CODE;
    char* op = nullptr;
    char* cl = nullptr;
    uint32_t flags = 0;
    // When decoding fails, the style keeps its earlier expressions and flags, which may still be
    // unset.
    if (decode(op, cl, flags, value, true)) {
      op_regex[s] = op;
      cl_regex[s] = cl;
      delim_flags[s] = flags;
    }
  } else if (code >= STYLE_COLOUR_CODE && code < STYLE_SUBMODE_CODE) {
    assign_colour(code - STYLE_COLOUR_CODE + FIRST_STYLE_CODE, value);
  } else if (code >= STYLE_SUBMODE_CODE && code < STYLE_SUBMODE_CODE + 30) {
    submode_name[code - STYLE_SUBMODE_CODE + FIRST_STYLE_CODE] = value;
  }
}

// One font name sets both fonts, and a second name sets the PDF font. For example, "mono-bold
// serif" gives screen slot 1 and PDF slot 8; any bad name sets both to 0.
void ModeInfo::assign_font(const char*, int style, const char* value) {
  char a[64] = "", b[64] = "";
  int n = sscanf(value, "%63s %63s", a, b);
  int sf = n >= 1 ? name_font(a) : -1;
  int pf = n >= 2 ? name_font(b) : sf;
  if (sf < 0 || pf < 0) {
    syntax("Bad font name: '%s'", value);
    sf = pf = 0;
  }
  screen_font[style] = sf;
  pdf_font[style] = pf;
}

// The values are read as "#rrggbb [#rrggbb]" and stored shifted left by 8. For example, "#ff0000"
// gives a screen colour of 0xff000000 and a PDF colour of 0.
void ModeInfo::assign_colour(int style, const char* value) {
  unsigned int a = 0, b = 0;
  int n = sscanf(value, " #%x #%x", &a, &b);
  if (n < 1) {
    syntax("Bad colour specification: '%s' (should be: #rrggbb [#rrggbb])", value);
    a = b = 0;
  }
  screen_colour[style] = (a & 0xFFFFFF) << 8;
  pdf_colour[style] = n >= 2 ? (b & 0xFFFFFF) << 8 : 0;
}

// Reads pairs of a quoted expression and a kind: par-ind is 0, par-noind is 1 and not-par is 2.
// The error message reports the state: 0 before an item, 1 in the quoted expression, 2 at the kind
// word.
void ModeInfo::assign_paragraph_delimiters(char* value) {
  const std::string shown = value;
  struct Item {
    char* regex;
    uint8_t kind;
  };
  std::vector<Item> items;
  char* p = value;
  int state = 0;
  bool ok = true;
  for (;;) {
    // State 0: before an item (or at the end, directly after the last kind word).
    state = 0;
    char* before = p;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') p++;
    if (!*p) {
      ok = items.empty() || p == before;
      break;
    }
    if (*p != '"') {
      ok = false;
      break;
    }
    state = 1;
    char* close = closing_quote(p);
    if (!close) {
      ok = false;
      break;
    }
    *close = 0;
    char* r = p + 1;
    // A leading '^', then a class of only blanks and TABs, then a '*' are skipped, because "[
    // \t]*" is put in front later. For example, "^[ \t]*$" leaves "$", which becomes "[ \t]*$".
    if (*r == '^') r++;
    if (*r == '[') {  // a class of blanks and TABs only: the regex gets its own
      char* q = r + 1;
      bool blanks = false;
      while (*q == ' ' || *q == '\t' || (q[0] == '\\' && q[1] == 't')) {
        q += *q == '\\' ? 2 : 1;
        blanks = true;
      }
      if (blanks && *q == ']') r = q + 1;
    }
    if (*r == '*') r++;
    p = close + 1;
    state = 2;
    while (*p == ' ' || *p == '\t') p++;
    static const char* const kinds[] = {"par-ind", "par-noind", "not-par"};
    int kind = -1;
    for (int k = 0; k < 3; k++) {
      std::size_t n = strlen(kinds[k]);
      // The kind word must not be followed by a letter, digit or '-', so "par-indent" is rejected.
      if (strncmp(p, kinds[k], n) == 0 && !is_alnum(p[n]) && p[n] != '-') {
        kind = k;
        p += n;
        break;
      }
    }
    if (kind < 0) {
      ok = false;
      break;
    }
    items.push_back({r, static_cast<uint8_t>(kind)});
  }
  if (!ok) {
    syntax("syntax error in paragraph_delimiters: %d '%s'", state, shown.c_str());
    paragraph_delimiters = nullptr;
    return;
  }
  // The array ends with a null-expression entry and lives in `kept_paragraphs` until the next
  // reset.
  std::unique_ptr<ParagraphDelimiter[]> array(new ParagraphDelimiter[items.size() + 1]);
  for (std::size_t i = 0; i < items.size(); i++) {
    std::string full = std::string("[ \t]*") + items[i].regex;
    char* text = keep_name(full.data(), full.size());
    bool fixed = false;
    // A result of -2 rejects the whole setting, leaving the mode with no paragraph delimiters.
    if (QuelmMode::re_length(text, fixed) == -2) {
      syntax("Mode '%s', paragraph_delimiters #%ld: ill formed regexpr\n", name ? name : "",
             static_cast<long>(i + 1));
      paragraph_delimiters = nullptr;
      return;
    }
    array[i] = {text, items[i].kind};
  }
  array[items.size()] = {nullptr, 0};
  paragraph_delimiters = array.get();
  kept_paragraphs().push_back(std::move(array));
}

namespace {

// Back to the state before any configuration: style names and codes, comment styles, the
// paragraph-delimiter arrays made so far.
void reset_style_names() {
  kept_paragraphs().clear();
  QuelmMode::n_style_names = 2;
  QuelmMode::n_style_code = 2;
  QuelmMode::style_names[0] = {wrap_mark_name, 1, 0};
  QuelmMode::style_names[1] = {standard_style_name, 0, 0};
  // Rows after the two built-ins are emptied so that nothing is left over from the previous
  // configuration.
  for (int i = 2; i < QuelmMode::N_STYLE_SLOTS; i++) QuelmMode::style_names[i] = StyleName();
  kept_names().clear();
  valid_styles_listed = false;
  QuelmMode::line_comment_idx = 0;
  QuelmMode::block_comment_idx = 0;
}

// Registers the reset in the MODE_DEFINITIONS group of process_state.
const process_state::Reset style_names_reset(process_state::MODE_DEFINITIONS, reset_style_names);

}  // namespace
