// Editing options from the manual: the editors of global and mode options, the values the
// manual shows, and the services they ask of the windows.
#include "modes/option_editing.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/paths.h"
#include "modes/QuelmMode.h"
#include "modes/dictionary.h"

namespace {
// Indexed by the low four bits of a colour option, its line style; colour_option_text shows index
// 0 for any style past these five.
const char* const line_style_names[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};

// Copies text into the manual's 1024-byte buffer, cut at its end.
char* put(char* buf, const std::string& text) {
  // snprintf always writes the terminator, so a text of 1024 bytes or more is cut to 1023
  // characters and the null.
  snprintf(buf, 1024, "%s", text.c_str());
  return buf;
}

// The path with the home directory shortened to "~".
std::string with_tilde(const std::string& path) {
  std::string home = paths::home_dir();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // A home that is empty, or only slashes (trimmed to "/"), shortens nothing, since every absolute
  // path would begin with it.
  if (home.empty() || home == "/") return path;
  // The prefix must end at a path boundary: with home /home/u, "/home/u/notes" becomes "~/notes"
  // and "/home/u" becomes "~", but "/home/user" stays as it is.
  if (path.compare(0, home.size(), home) == 0 &&
      (path.size() == home.size() || path[home.size()] == '/')) {
    return "~" + path.substr(home.size());
  }
  return path;
}

// The file of the loaded dictionary whose table is words, "" when none.
std::string dictionary_file(const Alias* words, const Dictionary* own) {
  // The mode's own record is tried first, so a user dictionary held only by the mode still gives
  // its file; after that the loaded dictionaries are searched for the same table pointer.
  if (own && own->words == words && words) return own->file_name;
  if (!words) return std::string();
  for (const Dictionary* d = QuelmMode::all_dicts; d; d = d->next)
    if (d->words == words) return d->file_name;
  return std::string();
}
}  // namespace

// Indexed by the low byte of a style font; get_mode_option_value shows "" for a slot of 21 or
// more.
const char* const font_slot_names[21] = {
    "mono",        "mono-bold",   "mono-italic", "mono-bold-italic", "sans",        "sans-italic",
    "sans-bold",   "sans-bold-italic", "serif",  "serif-italic",     "serif-bold",  "serif-bold-italic",
    "symbol",      "user_font_1", "user_font_2", "user_font_3",      "user_font_4", "user_font_5",
    "user_font_6", "user_font_7", "user_font_8"};

// Every service starts as a no-op (ask answers false, edit_rgb gives null, toolkit_fonts an empty
// list), so the editors can run before any window installs its own.
OptionEditingServices::OptionEditingServices()
    : ask([](OptionQuestion, const char*, const std::string&, const std::vector<std::string>&,
             const char*, std::string&) { return false; }),
      edit_rgb([](const char*, unsigned*, unsigned*) -> const char* { return nullptr; }),
      status([](const char*) {}),
      update_help([]() {}),
      ensure_view([](int) {}),
      show_file([](int, int) {}),
      show_global_changes_effect([](void*) {}),
      reinstall_modes([]() {}),
      toolkit_fonts([]() { return std::vector<std::string>(); }) {}

OptionEditingServices option_editing_services;

// buf must hold 32 bytes. The RGB sits in the upper 24 bits of c; a non-zero low byte adds a line
// style (bits 0-3) and a width (bits 4-7). Example: c = 0xff000021 gives "#ff0000 [dash 2]". With
// c2, both colours are shown and the low byte is ignored.
const char* colour_option_text(char* buf, unsigned int c, const unsigned int* c2) {
  if (c2) {
    snprintf(buf, 32, "#%6.6x #%6.6x", c >> 8, *c2 >> 8);
  } else if (c & 0xFF) {
    unsigned style = c & 0xF;
    // Styles past the five known ones cannot be read back: shown as the first.
    snprintf(buf, 32, "#%6.6x [%s %u]", c >> 8, line_style_names[style < 5 ? style : 0],
             (c >> 4) & 0xF);
  } else {
    snprintf(buf, 32, "#%6.6x", c >> 8);
  }
  return buf;
}

// Words follow the table's order, not the bits' order: MISSPELL|ALT_LANG gives "misspell,
// alt_lang". Other bits are ignored and 0 gives "".
std::string jump_type_words(unsigned bits) {
  static const struct {
    unsigned bit;
    const char* word;
  } words[] = {{MISSPELL, "misspell"}, {MULT_SPELL, "mult_spell"}, {ACCENTED, "accented"},
               {ALT_LANG, "alt_lang"}};
  std::string out;
  for (const auto& w : words) {
    if (!(bits & w.bit)) continue;
    if (!out.empty()) out += ", ";
    out += w.word;
  }
  return out;
}

bool QuelmMode::allow_edit_config = true;

char* QuelmMode::rgb_option2string(char* buf, unsigned int c, unsigned int* c2) {
  colour_option_text(buf, c, c2);
  return buf;
}

// Maps the option code of a row to the text the manual shows, always written into buf through put.
// Rows out of range and unknown codes give "noedit"; codes 74 to 169 give only the kind of editor
// (style, colour, submode), not a value.
char* QuelmMode::get_mode_option_value(int row, char* buf) {
  buf[0] = 0;
  if (row < 0 || row >= n_options) return put(buf, "noedit");
  int code = options[row].code;
  auto text = [&](const char* t) { return put(buf, t ? t : ""); };
  auto number = [&](int v) { return put(buf, std::to_string(v)); };
  auto boolean = [&](bool v) { return put(buf, v ? "true" : "false"); };
  auto past_blanks = [&](const char* t) {
    // The delimiters begin with " \t\n", which the manual does not show.
    if (!t) return text("");
    size_t n = strlen(t);
    // A value of fewer than three characters shows as empty.
    return text(n >= 3 ? t + 3 : "");
  };
  switch (code) {
    case 0: return text(suffix);
    case 2: return text(magic);
    case 10: return text(process_command);
    case 41: return text(include_directive);
    case 1: return text(utf8 ? "utf8" : "iso-8859");
    case 3: return number(priority);
    case 8: return number(wrap_column);
    case 15: return number(tab_size);
    case 37: return number(line_spacing_offset);
    case 4: return put(buf, with_tilde(dictionary_file(main_dict, nullptr)));
    case 36: return put(buf, with_tilde(dictionary_file(alt_dict, nullptr)));
    case 35: return put(buf, with_tilde(dictionary_file(user_dict, user_record)));
    case 5: return put(buf, jump_type_words(jump_type));
    case 6: return boolean(language_recheck);
    case 11: return boolean(infer_language);
    case 32: return boolean(auto_wrap);
    case 34: return boolean(auto_spell_check);
    case 38: return boolean(display_line_number);
    case 39: return boolean(indent_with_tabs);
    case 40: return boolean(stop_on_comment);
    case 9: return past_blanks(colour_delimiters);
    case 33: return past_blanks(word_delimiters);
    default: break;
  }
  // Codes 16 to 23 are the eight user fonts, stored as an index into the toolkit's font list; an
  // index outside that list, such as a negative one, shows "".
  if (code >= 16 && code <= 23) {
    int font = user_font[code - 16];
    std::vector<std::string> names = option_editing_services.toolkit_fonts();
    return text(font >= 0 && static_cast<size_t>(font) < names.size() ? names[font].c_str() : "");
  }
  if (code >= 24 && code <= 31) return number(user_font_offset[code - 24]);
  if (code >= 42 && code <= 73) {
    // Code 42 is style 0 and codes 43 to 73 are styles 2 to 32 (code 43 gives s = 2), so style 1
    // has no row here.
    int s = code == 42 ? 0 : code - 41;
    if (s >= N_STYLES) return text("");
    int slot = style_font[s] & 0xFF;
    return text(slot < 21 ? font_slot_names[slot] : "");
  }
  if (code >= 74 && code <= 105) return text("style");
  if (code >= 106 && code <= 137) return text("colour");
  if (code >= 138 && code <= 169) return text("submode");
  return text("noedit");
}

void QuelmMode::edit_global_option(char* name) { (void)name; }

void QuelmMode::edit_mode_option(QuelmMode* mode, int row, char* file, int line) {
  (void)mode, (void)row, (void)file, (void)line;
}
