// Editing options from the manual: the editors of global and mode options, the values the
// manual shows, and the services they ask of the windows.
#include "modes/logic/option_editing.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/logic/paths.h"
#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/mode_services.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/config_file.h"
#include "modes/logic/dictionary.h"
#include "modes/logic/mode_services.h"
#include "modes/logic/option_values.h"
#include "text/logic/types.h"
#include "text/logic/widget_options.h"

namespace {
// Indexed by the low four bits of a colour word in colour_option_text, which falls back to index 0
// past these five.
const char* const line_style_names[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};

// Copies text into the manual's 1024-byte buffer, cut at its end.
char* put(char* buf, const std::string& text) {
  // Text longer than 1023 bytes is cut and still NUL-terminated, so every caller must pass a
  // buffer of at least 1024 bytes.
  snprintf(buf, 1024, "%s", text.c_str());
  return buf;
}

// The path with the home directory shortened to "~".
std::string with_tilde(const std::string& path) {
  return paths::shorten_home(path, paths::home_dir());
}

// The file of the loaded dictionary whose table is words, "" when none.
std::string dictionary_file(const Alias* words, const Dictionary* own) {
  // A missing dictionary still has its record, and the manual shows its name.
  if (own && own->words == words) return own->file_name;
  // The record is checked first so a dictionary whose table is null still shows its file; with no
  // record, a null table shows nothing.
  if (!words) return std::string();
  // A table shared by several modes is found in the list of all loaded dictionaries, and the first
  // record holding it wins.
  for (const Dictionary* d = QuelmMode::all_dicts; d; d = d->next)
    if (d->words == words) return d->file_name;
  return std::string();
}
}  // namespace

// clang-format off
const char* const font_slot_names[21] = {
    "mono",        "mono-bold",   "mono-italic", "mono-bold-italic", "sans",        "sans-italic",
    "sans-bold",   "sans-bold-italic", "serif",  "serif-italic",     "serif-bold",  "serif-bold-italic",
    "symbol",      "user_font_1", "user_font_2", "user_font_3",      "user_font_4", "user_font_5",
    "user_font_6", "user_font_7", "user_font_8"};
// clang-format on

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

namespace {
// Registered under the SERVICES part of the process state, so a reset puts back the do-nothing
// editing services that tests may have replaced.
const process_state::Reset option_editing_services_reset(process_state::SERVICES, [] {
  option_editing_services = OptionEditingServices();
});
}  // namespace

// The colour sits in the top 24 bits and the low byte holds a line style; buf needs 32 bytes. For
// example, c = 0xFF000021 gives "#ff0000 [dash 2]", because style 1 is "dash" and (c >> 4) & 0xF
// is 2. With c2, two plain colours are shown and both low bytes are dropped.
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

// Bits in the fixed order below become comma-separated words, so MISSPELL|ALT_LANG gives
// "misspell, alt_lang"; 0 or unknown bits give "".
std::string jump_type_words(unsigned bits) {
  static const struct {
    unsigned bit;
    const char* word;
  } words[] = {{MISSPELL, "misspell"},
               {MULT_SPELL, "mult_spell"},
               {ACCENTED, "accented"},
               {ALT_LANG, "alt_lang"}};
  std::string out;
  for (const auto& w : words) {
    if (!(bits & w.bit)) continue;
    if (!out.empty()) out += ", ";
    out += w.word;
  }
  return out;
}

// When false, edit_global_option and edit_mode_option return at once, before any question.
bool QuelmMode::allow_edit_config = true;

char* QuelmMode::rgb_option2string(char* buf, unsigned int c, unsigned int* c2) {
  colour_option_text(buf, c, c2);
  return buf;
}

// Gives the text the manual shows for an option row of this mode; buf must hold 1024 bytes. Rows
// outside 0..n_options-1 and codes without a case show "noedit".
char* QuelmMode::get_mode_option_value(int row, char* buf) {
  buf[0] = 0;
  if (row < 0 || row >= n_options) return put(buf, "noedit");
  int code = options[row].code;
  // A null field shows as an empty value instead of failing in snprintf.
  auto text = [&](const char* t) { return put(buf, t ? t : ""); };
  auto number = [&](int v) { return put(buf, std::to_string(v)); };
  auto boolean = [&](bool v) { return put(buf, v ? "true" : "false"); };
  // unre_mode_option stores delimiters with " \t\n" in front, so the first three bytes are
  // skipped, and a shorter string shows as empty.
  auto past_blanks = [&](const char* t) {
    // The delimiters begin with " \t\n", which the manual does not show.
    if (!t) return text("");
    size_t n = strlen(t);
    return text(n >= 3 ? t + 3 : "");
  };
  // clang-format off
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
    case 4: return put(buf, with_tilde(dictionary_file(main_dict, main_record)));
    case 36: return put(buf, with_tilde(dictionary_file(alt_dict, alt_record)));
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
  // clang-format on
  if (code >= 16 && code <= 23) {
    // Codes 16 to 23 are user fonts 0 to 7, each holding an index into the toolkit's font list; an
    // index outside that list shows no name.
    int font = user_font[code - 16];
    std::vector<std::string> names = option_editing_services.toolkit_fonts();
    return text(font >= 0 && static_cast<size_t>(font) < names.size() ? names[font].c_str() : "");
  }
  if (code >= 24 && code <= 31) return number(user_font_offset[code - 24]);
  if (code >= 42 && code <= 73) {
    // Code 42 is style 0 and the others map to code - 41, so 43 is style 2 and no code reaches
    // style 1; the low byte of style_font is the screen font slot.
    int s = code == 42 ? 0 : code - 41;
    if (s >= N_STYLES) return text("");
    int slot = style_font[s] & 0xFF;
    return text(slot < 21 ? font_slot_names[slot] : "");
  }
  // Patterns, colours and submodes have their own editors, and the manual only shows the word for
  // the kind of editor.
  if (code >= 74 && code <= 105) return text("style");
  if (code >= 106 && code <= 137) return text("colour");
  if (code >= 138 && code <= 169) return text("submode");
  return text("noedit");
}

// ======== Applying a value given as text ========

namespace {
// Copies of texts given to options; they live until the program ends.
char* keep_option_text(const char* text) {
  // The copies live in unique_ptr buffers, so their addresses stay put when the vector grows, and
  // none is ever freed.
  static std::vector<std::unique_ptr<char[]>> kept;
  size_t n = strlen(text);
  std::unique_ptr<char[]> copy(new char[n + 1]);
  memcpy(copy.get(), text, n + 1);
  kept.push_back(std::move(copy));
  return kept.back().get();
}

// The text less the blanks at its end (a line read back from the file may keep them).
std::string trimmed(const char* text) {
  std::string t = text ? text : "";
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.pop_back();
  return t;
}

// The first blank-separated word of text.
std::string first_word(const std::string& text) {
  // For example, "  true yes" gives "true", and a text of blanks only gives "".
  size_t a = text.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  size_t b = text.find_first_of(" \t", a);
  return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

bool scan_int(const std::string& text, int& v) {
  // Takes the leading integer after any blanks, so "12 cols" gives 12; false when the text starts
  // with no number.
  return sscanf(text.c_str(), "%d", &v) == 1;
}

// Registry order, with null entries left out.
std::vector<QuelmMode*> registered_modes() {
  std::vector<QuelmMode*> modes;
  for (int i = 0, n = mode_services.n_modes(); i < n; i++) {
    if (QuelmMode* m = mode_services.mode_at(i)) modes.push_back(m);
  }
  return modes;
}

// Gives the modes that took a value from m (directly or through other modes) m's new value:
// slot reads where a mode's value came from, copy gives it m's value.
template <class Slot, class Copy>
void to_heirs(QuelmMode* m, Slot slot, Copy copy) {
  std::vector<QuelmMode*> modes = registered_modes();
  // Index 0 is never a receiver here; every other mode follows its own chain of sources.
  for (size_t i = 1; i < modes.size(); i++) {
    QuelmMode* x = modes[i];
    if (x == m) continue;
    QuelmMode* link = x;
    // The chain ends at a mode with a value of its own; a chain longer than the registry is
    // a loop.
    for (size_t steps = 0; link && steps <= modes.size(); steps++) {
      QuelmMode* from = slot(link);
      if (!from) break;
      // The value goes to x, the start of the chain: if C took from B and B took from m, C gets
      // m's value, and B gets it in its own turn.
      if (from == m) {
        copy(x);
        break;
      }
      link = from;
    }
  }
}

// The user font k of the first mode given to every mode that uses the block's defaults.
template <class Copy>
void to_user_font_heirs(QuelmMode* m, int k, bool offset, Copy copy) {
  std::vector<QuelmMode*> modes = registered_modes();
  // Only a change to the first registered mode spreads, and only to the modes whose flag for slot
  // k (font or offset) is set.
  if (modes.empty() || modes[0] != m) return;
  for (size_t i = 1; i < modes.size(); i++) {
    QuelmMode* x = modes[i];
    if (offset ? x->user_font_offset_flag[k] : x->user_font_flag[k]) copy(x);
  }
}

// The toolkit font number of a name, -1 when no font has it.
int toolkit_font_number(const std::string& name) {
  // An exact name in the editing services' toolkit list gives its position; otherwise the mode
  // services decide, and their default answers -1.
  std::vector<std::string> fonts = option_editing_services.toolkit_fonts();
  for (size_t i = 0; i < fonts.size(); i++)
    if (fonts[i] == name) return static_cast<int>(i);
  return mode_services.font_index(name.c_str());
}
}  // namespace

void QuelmMode::show_global_changes_effect(void* var) {
  option_editing_services.show_global_changes_effect(var);
}

// Null means cancelled or unchanged, and the default editing services always return null.
const char* QuelmMode::edit_rgb_option(const char* label, unsigned int* c1, unsigned int* c2) {
  return option_editing_services.edit_rgb(label, c1, c2);
}

// Applies a value written as text to a global option row; false for a bad row, a null text or a
// value that does not parse or is not known.
bool QuelmMode::unre_global_option(int row, const char* text) {
  if (row < 0 || row >= N_GLOBAL_OPTIONS || !text) return false;
  const GOptionRec& o = g_options[row];
  std::string t = trimmed(text);
  switch (o.type) {
    case OptionType::COLOUR:
      // A colour that does not parse leaves the option unchanged and shows no effect.
      if (!scan_colour(t.c_str(), o, static_cast<int>(t.size()), false)) return false;
      show_global_changes_effect(o.value);
      return true;
    case OptionType::BOOLEAN:
      *o.bool_var() = first_word(t) == "true";
      if (o.value == &WidgetOptions::lift_always_visible) show_global_changes_effect(o.value);
      return true;
    case OptionType::INTEGER: {
      int a = 0, b = 0;
      // "3 4" sets both numbers when the option has a second one; "3" sets only the first and
      // leaves the second as it was.
      if (o.int_var2() && sscanf(t.c_str(), "%d %d", &a, &b) == 2) {
        *o.int_var() = a;
        *o.int_var2() = b;
      } else if (scan_int(t, a)) {
        *o.int_var() = a;
      } else {
        return false;
      }
      show_global_changes_effect(o.value);
      return true;
    }
    case OptionType::STRING:
    case OptionType::PATH_LIST: {
      char** var = o.string_var();
      bool line = var == &linecomment_name, block = var == &blockcomment_name;
      if (line || block) {
        char* old_name = *var;
        int& idx = line ? line_comment_idx : block_comment_idx;
        int old_idx = idx;
        *var = keep_option_text(t.c_str());
        // The index is cleared so that check_comment_style must find the new name again; if it
        // finds none (idx <= 0), both the old name and the old index come back, and the unused
        // copy stays kept.
        idx = 0;
        check_comment_style(false);
        if (idx <= 0) {
          option_editing_services.status(line ? "Unknown line comment style name"
                                              : "Unknown block comment style name");
          *var = old_name;
          idx = old_idx;
          return false;
        }
        return true;
      }
      *var = keep_option_text(t.c_str());
      return true;
    }
    case OptionType::EMOJI_KEY:
    case OptionType::SYMBOL_KEY: {
      bool emoji = o.type == OptionType::EMOJI_KEY;
      int key = 0;
      // The other popup's current key goes to get_modifier_key along with the new text.
      int other = emoji ? WidgetOptions::pop_symbol : WidgetOptions::pop_emoji;
      if (!get_modifier_key(key, other, t.c_str(), false)) {
        option_editing_services.status("Syntax error");
        return false;
      }
      (emoji ? WidgetOptions::pop_emoji : WidgetOptions::pop_symbol) = key;
      return true;
    }
    case OptionType::MODIFIERS: {
      int mask = 0;
      if (!modifier_specs(mask, t.c_str(), false)) {
        option_editing_services.status("Syntax error");
        return false;
      }
      *o.modifiers_var() = static_cast<unsigned int>(mask);
      return true;
    }
    // A style list has no form as text here, so it is refused.
    case OptionType::STYLE_LIST:
      return false;
  }
  return false;
}

// Applies a value written as text to an option row of this mode and passes it on through to_heirs
// to every mode that inherits that value from this one; false when the text does not parse or
// names nothing known.
bool QuelmMode::unre_mode_option(int row, const char* text) {
  if (row < 0 || row >= n_options || !text) return false;
  int code = options[row].code;
  std::string t = trimmed(text);
  QuelmMode* m = this;
  using IF = InheritedFrom;
  auto flag_option = [&](bool QuelmMode::*field, QuelmMode* IF::*slot) {
    m->*field = first_word(t) == "true";
    bool v = m->*field;
    to_heirs(
        m, [&](QuelmMode* x) { return x->inherited_from.*slot; },
        [&](QuelmMode* x) { x->*field = v; });
    return true;
  };
  // A null slot, as for priority, changes this mode only.
  auto int_option = [&](int QuelmMode::*field, QuelmMode* IF::*slot) {
    int v = 0;
    if (!scan_int(t, v)) return false;
    m->*field = v;
    if (slot) {
      to_heirs(
          m, [&](QuelmMode* x) { return x->inherited_from.*slot; },
          [&](QuelmMode* x) { x->*field = v; });
    }
    return true;
  };
  // An empty text is refused, and these four texts are not passed to other modes.
  auto text_option = [&](const char* QuelmMode::*field) {
    if (t.empty()) return false;
    m->*field = m->keep_text(t.c_str());
    return true;
  };
  // For example, "-_" is stored as " \t\n-_", and each heir keeps its own copy through keep_text.
  auto delimiters = [&](const char* QuelmMode::*field, QuelmMode* IF::*slot) {
    std::string v = " \t\n" + t;
    m->*field = m->keep_text(v.c_str());
    to_heirs(
        m, [&](QuelmMode* x) { return x->inherited_from.*slot; },
        [&](QuelmMode* x) { x->*field = x->keep_text(v.c_str()); });
    return true;
  };
  // After ~ is expanded the dictionary is loaded into this mode; heirs then get the same table
  // pointers, not copies, and a personal dictionary passes on only its table and size.
  auto dictionary = [&](int kind, QuelmMode* IF::*slot) {
    std::string path = t;
    paths::expand_tilde(path);
    m->load_dictionary(path.c_str(), kind);
    to_heirs(
        m, [&](QuelmMode* x) { return x->inherited_from.*slot; },
        [&](QuelmMode* x) {
          if (kind == DictKind::MAIN) {
            x->main_dict = m->main_dict, x->n_main_dict = m->n_main_dict;
            x->main_freq = m->main_freq, x->main_lang = m->main_lang;
            x->main_record = m->main_record;
          } else if (kind == DictKind::ALT) {
            x->alt_dict = m->alt_dict, x->n_alt_dict = m->n_alt_dict;
            x->alt_freq = m->alt_freq, x->alt_lang = m->alt_lang;
            x->alt_record = m->alt_record;
          } else {
            x->user_dict = m->user_dict, x->n_user_dict = m->n_user_dict;
          }
        });
    return true;
  };
  // clang-format off
  switch (code) {
    case 0: return text_option(&QuelmMode::suffix);
    case 2: return text_option(&QuelmMode::magic);
    case 10: return text_option(&QuelmMode::process_command);
    case 41: return text_option(&QuelmMode::include_directive);
    case 1:
      // Any first word other than "utf8" means ISO-8859.
      m->utf8 = first_word(t) == "utf8";
      to_heirs(m, [](QuelmMode* x) { return x->inherited_from.charset; },
               [&](QuelmMode* x) { x->utf8 = m->utf8; });
      return true;
    case 3: return int_option(&QuelmMode::priority, nullptr);
    case 8: return int_option(&QuelmMode::wrap_column, &IF::wrap_column);
    case 15: return int_option(&QuelmMode::tab_size, &IF::tab_size);
    case 37: return int_option(&QuelmMode::line_spacing_offset, &IF::line_spacing);
    case 4: return dictionary(DictKind::MAIN, &IF::main_dictionary);
    case 36: return dictionary(DictKind::ALT, &IF::alt_dictionary);
    case 35: return dictionary(DictKind::USER, &IF::user_dictionary);
    case 5: {
      // get_ul_list gives 0xFF when the list cannot be read; the jump type is not passed to other
      // modes.
      int bits = get_ul_list(t.c_str(), false);
      if (bits == 0xFF) return false;
      m->jump_type = static_cast<unsigned char>(bits);
      return true;
    }
    case 6: return flag_option(&QuelmMode::language_recheck, &IF::language_recheck);
    case 11: return flag_option(&QuelmMode::infer_language, &IF::infer_language);
    case 32: return flag_option(&QuelmMode::auto_wrap, &IF::auto_wrap);
    case 34: return flag_option(&QuelmMode::auto_spell_check, &IF::auto_spell_check);
    case 38: return flag_option(&QuelmMode::display_line_number, &IF::display_line_number);
    case 39: return flag_option(&QuelmMode::indent_with_tabs, &IF::indent_with_tabs);
    case 40: return flag_option(&QuelmMode::stop_on_comment, &IF::stop_on_comment);
    case 9: return delimiters(&QuelmMode::colour_delimiters, &IF::colour_delimiters);
    case 33: return delimiters(&QuelmMode::word_delimiters, &IF::word_delimiters);
    default: break;
  }
  // clang-format on
  if (code >= 16 && code <= 31) {
    // Codes 16 to 23 take a toolkit font name and codes 24 to 31 take an offset, both for user
    // font k from 0 to 7; for example, code 26 is offset 2.
    bool offset = code >= 24;
    int k = code - (offset ? 24 : 16);
    int v = 0;
    if (offset) {
      if (!scan_int(t, v)) return false;
    } else {
      v = toolkit_font_number(t);
      if (v < 0) return false;
    }
    auto give = [&](QuelmMode* x) {
      if (offset) {
        x->user_font_offset[k] = v;
      } else {
        x->user_font[k] = v;
        // The font's attribute word is stored with it, so each receiving mode gets both.
        x->user_font_attr[k] = mode_services.font_attributes(v);
      }
    };
    give(m);
    to_user_font_heirs(m, k, offset, give);
    return true;
  }
  if (code >= 42 && code <= 73) {
    int s = code == 42 ? 0 : code - 41;
    // Only the first word counts, so the PDF font named after it in a file line is ignored; code
    // 42 is style 0 and the others map to code - 41, as in get_mode_option_value.
    int slot = name_font(first_word(t).c_str());
    if (s >= N_STYLES || slot < 0) return false;
    // get_mode_option_value reads the slot back from the low byte of this descriptor.
    uint16_t d = StyleDescriptor::make(slot, s);
    m->style_font[s] = d;
    to_heirs(
        m, [s](QuelmMode* x) { return x->inherited_from.screen_font[s]; },
        [&](QuelmMode* x) { x->style_font[s] = d; });
    return true;
  }
  if (code >= 74 && code <= 105) {
    // Code 74 is style 2, and so on to code 105, which is style 33.
    int s = code - 72;
    // decode takes a char*, so it gets a writable copy ending in NUL instead of the string's own
    // buffer.
    std::vector<char> work(t.begin(), t.end());
    work.push_back(0);
    char *op = nullptr, *cl = nullptr;
    uint32_t flags = 0;
    if (!decode(op, cl, flags, work.data(), false)) {
      option_editing_services.status("Sybtax error");
      return false;
    }
    m->op_regex[s] = m->keep_text(op);
    m->cl_regex[s] = m->keep_text(cl);
    m->delim_flags[s] = static_cast<unsigned char>(flags);
    // A quote in the opening pattern sets the flag; nothing here clears it.
    if (strchr(op, '"') || strchr(op, '\'')) m->has_quote_style = true;
    // Opening pattern, closing pattern and flags may each come from a different mode, so each
    // follows its own chain.
    to_heirs(
        m, [s](QuelmMode* x) { return x->inherited_from.op_regex[s]; },
        [&](QuelmMode* x) { x->op_regex[s] = x->keep_text(op); });
    to_heirs(
        m, [s](QuelmMode* x) { return x->inherited_from.cl_regex[s]; },
        [&](QuelmMode* x) { x->cl_regex[s] = x->keep_text(cl); });
    to_heirs(
        m, [s](QuelmMode* x) { return x->inherited_from.delim_flags[s]; },
        [&](QuelmMode* x) { x->delim_flags[s] = m->delim_flags[s]; });
    return true;
  }
  if (code >= 106 && code <= 137) {
    int s = code - 104;
    unsigned a = 0, b = 0;
    // "#ff8000 #0000ff" sets both colours; with only "#ff8000" the PDF colour becomes 0. The shift
    // by 8 clears the low byte, so no line style is kept: 0xff8000 becomes 0xFF800000.
    int n = sscanf(t.c_str(), "#%x #%x", &a, &b);
    if (n < 1 || s >= N_STYLES) return false;
    if (n < 2) b = 0;
    m->style_colour[s] = (a & 0xFFFFFFu) << 8;
    m->pdf_colour[s] = (b & 0xFFFFFFu) << 8;
    to_heirs(
        m, [s](QuelmMode* x) { return x->inherited_from.screen_colour[s]; },
        [&](QuelmMode* x) { x->style_colour[s] = m->style_colour[s]; });
    to_heirs(
        m, [s](QuelmMode* x) { return x->inherited_from.pdf_colour[s]; },
        [&](QuelmMode* x) { x->pdf_colour[s] = m->pdf_colour[s]; });
    return true;
  }
  if (code >= 138 && code <= 169) {
    // Code 138 is style 2; the mode must be registered under exactly that name.
    int s = code - 136;
    QuelmMode* sub = mode_services.name2mode(t.c_str());
    if (!sub) return false;
    m->submode[s] = sub;
    to_heirs(
        m, [s](QuelmMode* x) { return x->inherited_from.submode[s]; },
        [&](QuelmMode* x) { x->submode[s] = sub; });
    return true;
  }
  return false;
}

// ======== The editors ========

namespace {
// clang-format off
const char* const popup_keys[] = {
    "Meta_L",       "Meta_R",       "Alt_L",        "Alt_R",
    "Ctrl+Meta_L",  "Ctrl+Meta_R",  "Ctrl+Alt_L",   "Ctrl+Alt_R",
    "Shift+Meta_L", "Shift+Meta_R", "Shift+Alt_L",  "Shift+Alt_R",
    "Ctrl+Shift+Meta_L", "Ctrl+Shift+Meta_R", "Ctrl+Shift+Alt_L", "Ctrl+Shift+Alt_R"};
// clang-format on
// clang-format off
const char* const modifier_sets[] = {
    "Ctrl",       "Shift",      "Alt",           "Meta",           "Ctrl+Shift",
    "Ctrl+Alt",   "Ctrl+Meta",  "Shift+Ctrl",    "Shift+Alt",      "Shift+Meta",
    "Alt+Shift",  "Alt+Ctrl",   "Alt+Meta",      "Ctrl+Shift+Alt", "Ctrl+Shift+Meta",
    "Ctrl+Shift+Alt+Meta"};
// clang-format on

std::vector<std::string> list_of(const char* const* items, size_t n) {
  return std::vector<std::string>(items, items + n);
}

// A question in the help window's prompt; false when cancelled.
bool ask(OptionQuestion kind, const std::string& label, const std::string& initial,
         std::string& answer, const std::vector<std::string>& items = {},
         const char* pattern = nullptr) {
  // Cleared first so a cancelled question leaves no stale answer behind.
  answer.clear();
  return option_editing_services.ask(kind, label.c_str(), initial, items, pattern, answer);
}

std::string bracketed(const char* label, const std::string& value) {
  // For example, "wrap_column [80]".
  return std::string(label) + " [" + value + "]";
}

// A choice between the words yes and no for var: the answer, or "" when nothing changed.
std::string edit_boolean_option(const char* label, bool* var, const char* yes, const char* no) {
  const char* current = *var ? yes : no;
  std::string answer;
  if (!ask(OptionQuestion::CHOICE, bracketed(label, current), current, answer, {yes, no}))
    return std::string();
  // An empty answer or the current word changes nothing, and *var is untouched.
  if (answer.empty() || answer == current) return std::string();
  // Any other word leaves *var as it was and shows, for example, "'true' or 'false' required".
  if (answer != yes && answer != no) {
    char msg[256];
    snprintf(msg, sizeof msg, "'%s' or '%s' required", yes, no);
    option_editing_services.status(msg);
    return std::string();
  }
  *var = answer == yes;
  return answer;
}

// One integer (or two, with var2): the answer, or "" when nothing changed.
std::string edit_integer_option(const char* label, int* var, int* var2) {
  std::string answer;
  if (!var2) {
    if (!ask(OptionQuestion::NUMBER, label, std::to_string(*var), answer)) return std::string();
    int v = 0;
    // A text that does not parse, or the same number, gives "" and leaves *var alone.
    if (!scan_int(answer, v) || v == *var) return std::string();
    *var = v;
    return answer;
  }
  // Two numbers are asked as one text such as "3 4", both must parse, and the same pair changes
  // nothing.
  std::string shown = std::to_string(*var) + " " + std::to_string(*var2);
  if (!ask(OptionQuestion::TEXT, label, shown, answer)) return std::string();
  int a = 0, b = 0;
  if (sscanf(answer.c_str(), "%d %d", &a, &b) != 2 || (a == *var && b == *var2))
    return std::string();
  *var = a;
  *var2 = b;
  return answer;
}

// A text: the answer, or "" when cancelled, empty or unchanged.
std::string edit_text(const char* label, const std::string& current) {
  std::string answer;
  if (!ask(OptionQuestion::TEXT, label, current, answer)) return std::string();
  // An empty answer cannot clear a text, so there is no way to set it to nothing here.
  if (answer.empty() || answer == current) return std::string();
  return answer;
}

// The file of a global option's row: the configuration file that set it last, else the first.
const char* global_option_file(const GOptionRec& o) {
  int f = where_file(o.where);
  if (where_line(o.where) == 0) f = 0;
  return f < QuelmMode::n_included_files ? QuelmMode::included_files[f] : nullptr;
}
}  // namespace

// Asks for a new value of a named global option, applies it, then writes "name = value" into the
// file that set it, or adds the line to the first file.
void QuelmMode::edit_global_option(char* name) {
  if (!allow_edit_config || !name) return;
  int row = get_global_option_index(name);
  if (row < 0) return;
  GOptionRec& o = g_options[row];
  option_editing_services.status("");
  std::string answer;
  char buf[64];
  switch (o.type) {
    case OptionType::COLOUR: {
      // The colour editor changes the variables itself and returns the text for the file, or null
      // when cancelled.
      const char* t = edit_rgb_option(o.name, o.colour_var(), o.colour_var2());
      if (!t) return;
      answer = t;
      show_global_changes_effect(o.value);
      break;
    }
    case OptionType::BOOLEAN:
      answer = edit_boolean_option(o.name, o.bool_var(), "true", "false");
      if (answer.empty()) return;
      if (o.value == &WidgetOptions::lift_always_visible) show_global_changes_effect(o.value);
      break;
    case OptionType::INTEGER:
      answer = edit_integer_option(o.name, o.int_var(), o.int_var2());
      if (answer.empty()) return;
      show_global_changes_effect(o.value);
      break;
    case OptionType::STRING:
    case OptionType::PATH_LIST: {
      const char* current = *o.string_var();
      answer = edit_text(o.name, current ? current : "");
      // The text question changes nothing by itself; unre_global_option applies the answer, so
      // comment style names are checked before anything is written.
      if (answer.empty() || !unre_global_option(row, answer.c_str())) return;
      break;
    }
    case OptionType::EMOJI_KEY:
    case OptionType::SYMBOL_KEY: {
      bool emoji = o.type == OptionType::EMOJI_KEY;
      int& key = emoji ? WidgetOptions::pop_emoji : WidgetOptions::pop_symbol;
      // buf serves pop_modifier2str and mod2str, and its 64 bytes hold their text.
      std::string current = pop_modifier2str(key, buf);
      if (!ask(OptionQuestion::CHOICE, o.name, current, answer, list_of(popup_keys, 16))) return;
      if (answer.empty()) return;
      int v = 0;
      int other = emoji ? WidgetOptions::pop_symbol : WidgetOptions::pop_emoji;
      if (!get_modifier_key(v, other, answer.c_str(), false)) {
        option_editing_services.status("Syntax error");
        return;
      }
      // The same key as before leaves the file untouched.
      if (v == key) return;
      key = v;
      break;
    }
    case OptionType::MODIFIERS: {
      std::string current = mod2str(static_cast<int>(*o.modifiers_var()), buf);
      if (!ask(OptionQuestion::CHOICE, o.name, current, answer, list_of(modifier_sets, 16))) return;
      if (answer.empty()) return;
      int mask = 0;
      if (!modifier_specs(mask, answer.c_str(), false)) {
        option_editing_services.status("Syntax error");
        return;
      }
      if (static_cast<unsigned int>(mask) == *o.modifiers_var()) return;
      *o.modifiers_var() = static_cast<unsigned int>(mask);
      break;
    }
    case OptionType::STYLE_LIST:
      return;
  }
  const char* file = global_option_file(o);
  if (!file) return;  // running on the built-in text: no file to keep the value
  std::string line = std::string(o.name) + " = " + answer;
  int at = where_line(o.where);
  if (ConfigFile::replace_line(file, at, line.c_str(), nullptr, row) && at == 0 &&
      ConfigFile::history) {
    // The appended line is where the option is set now: the next edit replaces it.
    int f = ConfigFile::history->file->index >= 0 ? where_file(o.where) : 0;
    o.where = make_where(f, ConfigFile::history->line);
  }
}

void QuelmMode::edit_mode_option(QuelmMode* mode, int row, char* file, int line) {
  if (!allow_edit_config || !mode || row < 0 || row >= n_options) return;
  const char* name = options[row].name;
  if (line == 0) {
    fprintf(stderr, "%s:%d (%s) %s\n", file ? file : "", 0, mode->name ? mode->name : "", name);
    return;
  }
  if (!file) return;
  option_editing_services.status("");
  QuelmMode* m = mode;
  int code = options[row].code;
  char value[1024];
  m->get_mode_option_value(row, value);
  std::string answer;   // what is applied
  std::string written;  // what the line holds, when it differs from the answer
  if (code == 0 || code == 2 || code == 10 || code == 41 || code == 9 || code == 33) {
    answer = edit_text(name, value);
  } else if (code == 1) {
    // A local copy is edited, and the mode's charset changes only in unre_mode_option.
    bool v = m->utf8;
    answer = edit_boolean_option(name, &v, "utf8", "iso-8859");
  } else if (code == 3 || code == 8 || code == 15 || code == 37 || (code >= 24 && code <= 31)) {
    // The answer stays text; only its comparison with the shown value needs the numbers.
    int current = 0, v = 0;
    scan_int(value, current);
    if (!ask(OptionQuestion::NUMBER, name, value, answer)) return;
    // No range applies here: the ranges hold where the configuration file is read.
    if (!scan_int(answer, v) || v == current) return;
  } else if (code == 4 || code == 35 || code == 36) {
    std::string current = value;
    size_t slash = current.rfind('/');
    // Only the last part of the path is shown in the label, while the file question starts in the
    // home directory.
    std::string shown = slash == std::string::npos ? current : current.substr(slash + 1);
    if (!ask(OptionQuestion::FILE_NAME, bracketed(name, shown), paths::home_dir(), answer, {},
             ".*_dict*"))
      return;
    if (answer.empty()) return;
    // The ~ form is compared with the shown value, which has ~ too, so choosing the same file
    // writes nothing; unre_mode_option expands the ~ again.
    written = with_tilde(answer);
    if (written == current) return;
    answer = written;
  } else if (code == 5) {
    answer = edit_text(name, value);
    if (answer.empty()) return;
    // Checked here so a bad list gets a status message instead of failing without one.
    if (get_ul_list(answer.c_str(), false) == 0xFF) {
      option_editing_services.status("Sybtax error");
      return;
    }
  } else if (code == 6 || code == 11 || code == 32 || code == 34 || code == 38 || code == 39 ||
             code == 40) {
    bool v = std::string(value) == "true";
    answer = edit_boolean_option(name, &v, "true", "false");
  } else if (code >= 16 && code <= 23) {
    std::vector<std::string> fonts = option_editing_services.toolkit_fonts();
    if (!ask(OptionQuestion::CHOICE, name, value, answer, fonts)) return;
    if (answer == value) return;
  } else if (code >= 42 && code <= 73) {
    int s = code == 42 ? 0 : code - 41;
    if (s >= N_STYLES) return;
    if (!ask(OptionQuestion::CHOICE, name, value, answer, list_of(font_slot_names, 21))) return;
    if (answer.empty() || answer == value) return;
    if (name_font(answer.c_str()) < 0) {
      option_editing_services.status("Invalid font specification");
      return;
    }
    // The PDF font stays: the line names both.
    unsigned pdf = m->pdf_font[s] & 0xFF;
    written = answer + " " + (pdf < 21 ? font_slot_names[pdf] : font_slot_names[0]);
  } else if (code >= 74 && code <= 105) {
    int s = code - 72;
    unsigned f = m->delim_flags[s];
    char shown[1024];
    // The whole statement is shown as the file writes it: both patterns in quotes, then the four
    // flags as words.
    snprintf(shown, sizeof shown, "\"%s\" \"%s\" %s %s %s %s", m->op_regex[s] ? m->op_regex[s] : "",
             m->cl_regex[s] ? m->cl_regex[s] : "", f & HL_OP ? "true" : "false",
             f & HL_CL ? "true" : "false", f & CK_SP ? "true" : "false",
             f & NESTED ? "true" : "false");
    answer = edit_text(name, shown);
    if (answer.empty()) return;
    std::vector<char> work(answer.begin(), answer.end());
    work.push_back(0);
    char *op = nullptr, *cl = nullptr;
    uint32_t flags = 0;
    // decode checks the text here for the status message; unre_mode_option decodes it again to
    // apply it.
    if (!decode(op, cl, flags, work.data(), false)) {
      option_editing_services.status("Sybtax error");
      return;
    }
  } else if (code >= 106 && code <= 137) {
    int s = code - 104;
    if (s >= N_STYLES) return;
    // The editor changes both colours of the mode at once; the returned text is then applied
    // again, which also passes it on to the heirs.
    const char* t = edit_rgb_option(name, &m->style_colour[s], &m->pdf_colour[s]);
    if (!t) return;
    answer = t;
  } else if (code >= 138 && code <= 169) {
    int s = code - 136;
    std::vector<std::string> names;
    // Every registered mode is offered, and a mode without a name shows as "".
    for (QuelmMode* x : registered_modes()) names.push_back(x->name ? x->name : "");
    std::string current = m->submode[s] && m->submode[s]->name ? m->submode[s]->name : "";
    if (!ask(OptionQuestion::CHOICE, name, current, answer, names)) return;
    if (answer.empty() || answer == current) return;
    if (!mode_services.name2mode(answer.c_str())) {
      option_editing_services.status("Unknown mode name");
      return;
    }
  } else {
    return;  // paragraph_delimiters, keytable, keywords, alias: not editable here
  }
  // A cancelled or unchanged answer reaches here empty, and then nothing is written.
  if (answer.empty()) return;
  // The value is applied first, so the file changes only when the mode took it.
  if (!m->unre_mode_option(row, answer.c_str())) return;
  if (written.empty()) written = answer;
  // Mode option lines use "name: value", while global ones use "name = value".
  std::string text = std::string(name) + ": " + written;
  ConfigFile::replace_line(file, line, text.c_str(), m, row);
  // Reinstalled last, so the windows pick up the new value only after the mode and the file both
  // hold it.
  option_editing_services.reinstall_modes();
}
