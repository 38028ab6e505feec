// Mode construction: a QuelmMode from its settings and its base mode, the completion of a defmode
// block's mode (ModeInfo::post_process), and the matcher's entry points on QuelmMode.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/lexer.h"
#include "modes/logic/re_match.h"
#include "modes/logic/statements.h"
#include "text/logic/types.h"
#include "text/logic/widget_options.h"

// Default screen font of each user font, as eight `mono_font` entries; each new ModeInfo copies
// them as its starting `user_font` values, and `post_process` of the "Fundamental" mode overwrites
// them with that mode's fonts.
int QuelmMode::st_user_font[N_USER_FONTS] = {WidgetOptions::mono_font, WidgetOptions::mono_font,
                                             WidgetOptions::mono_font, WidgetOptions::mono_font,
                                             WidgetOptions::mono_font, WidgetOptions::mono_font,
                                             WidgetOptions::mono_font, WidgetOptions::mono_font};
// Default size offset of each user font, zero until the "Fundamental" mode sets them; new ModeInfo
// objects start from these values.
int QuelmMode::st_user_font_sizes[N_USER_FONTS] = {};
// Shared by every mode: each `re_match` and `xre_match` call passes its address to the matcher,
// and `reset_user_fonts` sets it back to null.
const unsigned char* QuelmMode::the_match = nullptr;

namespace {
// Space, TAB and newline are always word and colour delimiters: they are the default and are put
// in front of any delimiter list a mode gives.
const char* const BASE_DELIMITERS = " \t\n";

// A null name yields null without a lookup, which makes a mode with no base name fall back to the
// first mode.
QuelmMode* find_mode(const char* name) {
  return name ? mode_services.name2mode(name) : nullptr;
}
QuelmMode* first_mode() {
  return mode_services.first_mode();
}

// The list text with every $name replaced by the value of the variable of that name; false when
// the result would exceed the limit.
bool expand_variables(const char* text, std::string& out) {
  // Cleared first because the constructor reuses one string for both the keyword and the alias
  // expansion.
  out.clear();
  for (const char* p = text; *p;) {
    if (*p == '$') {
      const char* n = p + 1;
      const char* e = n;
      while (*e && *e != ' ' && *e != '\t' && *e != '\n') e++;
      // The name runs up to the next blank; a lone '$' or a name with no value copies the '$'
      // itself and goes on one character at a time, so the rest of the name is copied literally.
      const char* value = e > n ? user_variable_value(n, static_cast<int>(e - n)) : nullptr;
      if (value) {
        out += value;
        p = e;
        while (*p == ' ' || *p == '\t') p++;
      } else {
        out += *p++;
      }
    } else {
      out += *p++;
    }
    // Checked after every step, so expansion stops as soon as the output exceeds
    // MAX_EXPANDED_LIST; the caller then ignores the partial text in `out`.
    if (out.size() > static_cast<std::size_t>(QuelmMode::MAX_EXPANDED_LIST)) return false;
  }
  return true;
}
}  // namespace

// Copies n bytes and adds a terminator, so the text need not be terminated (the alias text is
// passed as data and size); the copy is listed in `owned_texts_` and freed by the destructor.
char* QuelmMode::keep_text(const char* text, std::size_t n) {
  char* copy = new char[n + 1];
  if (n) memcpy(copy, text, n);
  copy[n] = 0;
  owned_texts_.push_back(copy);
  return copy;
}

// A null text stays null, so optional settings the mode does not give keep meaning "none".
char* QuelmMode::keep_text(const char* text) {
  return text ? keep_text(text, strlen(text)) : nullptr;
}

QuelmMode::~QuelmMode() {
  colour_epoch++;  // a mode made later at this address is another mode
  drop_colouring(nullptr, this);
  // Only texts made by `keep_text` are freed; pointers taken over from the base mode (submode
  // names, delimiters) are not in this list and stay with the base.
  for (char* t : owned_texts_) delete[] t;
  if (keyword_table) {
    // Each of the KEYWORD_TABLE_SIZE entries owns its word array; `delete[]` on a null word does
    // nothing.
    for (int i = 0; i < KEYWORD_TABLE_SIZE; i++) delete[] keyword_table[i].word;
    delete[] keyword_table;
  }
  // The keymap is freed only when `mode_keymap` reported that this mode owns it, using the deleter
  // saved at construction.
  if (owns_keymap && delete_keymap_) delete_keymap_(keymap);
}

// Null texts and negative numbers (zero or less for `tabsize`) mean "not given": each such setting
// is taken from the base mode, and `inherited_from` records which mode supplied it.
QuelmMode::QuelmMode(const char* name_, const char* word_delimiters_, const char* keytable,
                     const char* colour_delimiters_, const char* keywords, const char* alias,
                     const char* main_dictionary, const char* suffix_,
                     const char* include_directive_, const char* magic_,
                     const char* const* submode_name_, const char* charset, const char* base_name,
                     int wrap_column_, int auto_wrap_, int auto_spell_check_,
                     const char* user_dictionary, const char* alt_dictionary,
                     int display_line_number_, int tabsize, int indent_with_tabs_) {
  // `base_mode` keeps only a base that was named and found, while `b` falls back to the first mode
  // so that unnamed settings still have a source.
  QuelmMode* b = find_mode(base_name);
  base_mode = b;
  if (!b) b = first_mode();
  // A mode never inherits from itself, for example when the first mode is the one being built.
  if (b == this) b = nullptr;

  // Defaults.
  name = keep_text(name_ ? name_ : "");
  word_delimiters = BASE_DELIMITERS;
  colour_delimiters = BASE_DELIMITERS;
  // `jump_type` and `priority` are defaults here; `post_process` replaces them with the block's
  // values.
  jump_type = 15;
  tab_size = 4;
  wrap_column = 0;
  priority = 5;
  line_spacing_offset = 0;
  for (int& f : user_font) f = WidgetOptions::mono_font;
  suffix = keep_text(suffix_);
  include_directive = keep_text(include_directive_);
  magic = keep_text(magic_);

  // A given submode name is copied; otherwise the base's pointer is shared rather than copied, and
  // the base is recorded as the source for that slot.
  for (int s = 0; s < N_STYLE_SLOTS; s++) {
    const char* given = submode_name_ ? submode_name_[s] : nullptr;
    if (given) {
      submode_name[s] = keep_text(given);
    } else if (b && b->submode_name[s]) {
      submode_name[s] = b->submode_name[s];
      inherited_from.submode[s] = b;
    }
  }

  // Any value of zero or more is explicit, and every non-zero value means true; a negative value
  // takes the base's value, for example `auto_wrap_` = -1 with a base whose `auto_wrap` is true
  // gives true. `from` is set even when `b` is null.
  auto flag = [&](int arg, bool base_value, QuelmMode*& from) {
    if (arg >= 0) return arg != 0;
    from = b;
    return b ? base_value : false;
  };
  display_line_number =
      flag(display_line_number_, b && b->display_line_number, inherited_from.display_line_number);
  auto_wrap = flag(auto_wrap_, b && b->auto_wrap, inherited_from.auto_wrap);
  auto_spell_check =
      flag(auto_spell_check_, b && b->auto_spell_check, inherited_from.auto_spell_check);
  if (tabsize > 0) {
    tab_size = tabsize;
  } else {
    // With no base, the tab size comes from the widget's default tab equivalent.
    tab_size = b ? b->tab_size : WidgetOptions::default_tab_equiv;
    inherited_from.tab_size = b;
  }
  if (indent_with_tabs_ >= 0) {
    indent_with_tabs = indent_with_tabs_ != 0;
  } else {
    // With neither a value nor a base, indenting with TABs defaults to true.
    indent_with_tabs = b ? b->indent_with_tabs : true;
    inherited_from.indent_with_tabs = b;
  }
  // With neither a value nor a base, the wrap column stays at the default 0.
  if (wrap_column_ >= 0) {
    wrap_column = wrap_column_;
  } else if (b) {
    wrap_column = b->wrap_column;
    inherited_from.wrap_column = b;
  }

  // Key table: only a base named after ':' passes its table on.
  keymap =
      mode_services.mode_keymap(base_mode ? base_mode->keymap : nullptr, keytable, owns_keymap);
  if (owns_keymap) delete_keymap_ = mode_services.delete_keymap;

  std::string text;
  if (word_delimiters_) {
    // The given characters are appended to the three base blanks, for example ".,;" becomes "
    // \t\n.,;"; the result is an owned copy, while an inherited list is the base's pointer.
    word_delimiters = keep_text((BASE_DELIMITERS + std::string(word_delimiters_)).c_str());
  } else if (b) {
    word_delimiters = b->word_delimiters;
    inherited_from.word_delimiters = b;
  }
  if (colour_delimiters_) {
    colour_delimiters = keep_text((BASE_DELIMITERS + std::string(colour_delimiters_)).c_str());
  } else if (b) {
    colour_delimiters = b->colour_delimiters;
    inherited_from.colour_delimiters = b;
  }

  if (charset) {
    // Any charset other than exactly "utf8" turns UTF-8 off; with no charset and no base, `utf8`
    // is left as it is.
    utf8 = strcmp(charset, "utf8") == 0;
  } else if (b) {
    utf8 = b->utf8;
    inherited_from.charset = b;
  }

  // Dictionaries: loaded (or shared) by the dictionary code, else the base mode's rows.
  if (main_dictionary) {
    // The last argument picks the dictionary: 0 for main, 1 for alt, 2 for user.
    mode_services.load_dictionary(this, main_dictionary, 0);
  } else if (b) {
    // The base's dictionary rows are shared by pointer, not copied.
    main_dict = b->main_dict;
    n_main_dict = b->n_main_dict;
    main_freq = b->main_freq;
    main_lang = b->main_lang;
    main_record = b->main_record;
    inherited_from.main_dictionary = b;
  }
  if (alt_dictionary) {
    mode_services.load_dictionary(this, alt_dictionary, 1);
  } else if (b) {
    alt_dict = b->alt_dict;
    n_alt_dict = b->n_alt_dict;
    alt_freq = b->alt_freq;
    alt_lang = b->alt_lang;
    alt_record = b->alt_record;
    inherited_from.alt_dictionary = b;
  }
  if (user_dictionary) {
    mode_services.load_dictionary(this, user_dictionary, 2);
  } else if (b) {
    user_dict = b->user_dict;
    n_user_dict = b->n_user_dict;
    inherited_from.user_dictionary = b;
  }

  if (keywords) {
    if (expand_variables(keywords, text)) {
      // The keyword table is built from the text after `$` expansion; on overflow no table is made
      // and only a message is printed.
      make_keyword_table(text.c_str());
    } else {
      fprintf(stderr, "Mode '%s': keyword list longer than %d bytes, ignored.\n", name,
              MAX_EXPANDED_LIST);
    }
  }
  if (alias) {
    if (!expand_variables(alias, text)) {
      fprintf(stderr, "Mode '%s': alias list longer than %d bytes, ignored.\n", name,
              MAX_EXPANDED_LIST);
    } else {
      // The expanded alias text is copied into the mode's own texts before it is passed on, so it
      // outlives the local string.
      mode_services.make_alias_table(this, keep_text(text.data(), text.size()));
    }
  }

  // Styles 0 and 1 always use the default foreground and fold-mark colours; `post_process` writes
  // the same values again.
  style_colour[0] = WidgetOptions::default_foreground_colour;
  style_colour[1] = WidgetOptions::default_fold_mark_colour;
}

bool QuelmMode::line_comment_opens(const QuelmMode* mode, const unsigned char* p,
                                   const unsigned char* end) {
  if (!mode || !p || !end || p >= end) return false;
  // The line-comment style index is resolved on first use from the style names (without a warning)
  // and stays resolved after that.
  if (line_comment_idx <= 0) check_comment_style(false);
  int idx = line_comment_idx;
  // Only a user style code inside the slot table has an opening expression to test.
  if (idx < FIRST_STYLE_CODE || idx >= N_STYLE_SLOTS) return false;
  const char* op = mode->op_regex[idx];
  // A missing or empty opening expression never matches; only a positive result from `re_match`
  // counts as an opening.
  return op && *op && re_match(op, p, end) > 0;
}

// Builds the mode through the constructor, then adds what the constructor does not take (delimiter
// expressions, fonts, colours, extra flags), registers it, and returns null after deleting it when
// `add_mode` fails.
QuelmMode* ModeInfo::post_process() {
  QuelmMode* b = find_mode(base_name);
  if (!b) b = first_mode();
  // An unset boolean option is passed as -1, so the constructor inherits it from the base.
  auto flag = [&](BoolOption o) { return bool_options[o].is_set ? bool_options[o].value : -1; };
  const char* sub[QuelmMode::N_STYLE_SLOTS];
  for (int s = 0; s < QuelmMode::N_STYLE_SLOTS; s++) sub[s] = submode_name[s];
  QuelmMode* m =
      new QuelmMode(name, word_delimiters, keytable, colour_delimiters, keywords, alias,
                    main_dictionary, suffix, include_directive, magic, sub, charset, base_name,
                    wrap_column, flag(AUTO_WRAP), flag(AUTO_SPELL_CHECK), user_dictionary,
                    alt_dictionary, flag(DISPLAY_LINE_NUMBER), tabsize, flag(INDENT_WITH_TABS));
  // The same self-inheritance guard as in the constructor.
  if (b == m) b = nullptr;
  QuelmMode::InheritedFrom& from = m->inherited_from;

  m->process_command = m->keep_text(process_command);
  m->jump_type = jump_type;
  m->priority = priority;

  // Delimiter rows: the block's (an empty expression is none), else copies of the base's.
  for (int s = FIRST_STYLE_CODE; s < QuelmMode::n_style_code && s < QuelmMode::N_STYLE_SLOTS; s++) {
    if (delim_flags[s] != UNSET_FLAGS) {
      m->op_regex[s] = op_regex[s] && *op_regex[s] ? m->keep_text(op_regex[s]) : nullptr;
      m->cl_regex[s] = cl_regex[s] && *cl_regex[s] ? m->keep_text(cl_regex[s]) : nullptr;
      m->delim_flags[s] = static_cast<unsigned char>(delim_flags[s]);
    } else if (b) {
      m->op_regex[s] = m->keep_text(b->op_regex[s]);
      m->cl_regex[s] = m->keep_text(b->cl_regex[s]);
      m->delim_flags[s] = b->delim_flags[s];
      from.op_regex[s] = from.cl_regex[s] = from.delim_flags[s] = b;
    }
  }

  // UNSET_LINE_SPACING marks a block that did not set the line spacing.
  if (line_spacing_offset != UNSET_LINE_SPACING) {
    m->line_spacing_offset = line_spacing_offset;
  } else if (b) {
    m->line_spacing_offset = b->line_spacing_offset;
    from.line_spacing = b;
  }
  if (paragraph_delimiters) {
    // The paragraph-delimiter array is shared by pointer; the arrays are kept alive by
    // `kept_paragraphs` in the definitions code.
    m->paragraph_delimiters = paragraph_delimiters;
  } else if (b) {
    m->paragraph_delimiters = b->paragraph_delimiters;
    from.paragraph_delimiters = b;
  }
  // A set option wins; otherwise the base's value is used. With no base, the option's stored
  // default value is used.
  auto inherit_bool = [&](BoolOption o, bool& field, bool base_value, QuelmMode*& src) {
    if (bool_options[o].is_set) {
      field = bool_options[o].value != 0;
    } else if (b) {
      field = base_value;
      src = b;
    } else {
      field = bool_options[o].value != 0;
    }
  };
  inherit_bool(STOP_ON_COMMENT, m->stop_on_comment, b && b->stop_on_comment, from.stop_on_comment);
  inherit_bool(INFER_LANGUAGE, m->infer_language, b && b->infer_language, from.infer_language);
  inherit_bool(LANGUAGE_RECHECK, m->language_recheck, b && b->language_recheck,
               from.language_recheck);

  // Fonts and colours of every style code.
  for (int s = 0; s < QuelmMode::N_STYLES; s++) {
    int sf = screen_font[s];
    // A negative screen font means unset: the base's font slot is taken from its style descriptor,
    // or slot 0 when there is no base.
    if (sf < 0) {
      sf = b ? StyleDescriptor::font_slot(b->style_font[s]) : 0;
      from.screen_font[s] = b;
    }
    unsigned int sc;
    unsigned int pc;
    // Styles 0 and 1 ignore the block's colours. The PDF colour of style 1 is packed like the
    // parsed colours, shifted left by 8: 0xd00090 << 8 = 0xd0009000.
    if (s == 0) {
      sc = WidgetOptions::default_foreground_colour;
      pc = 0;
    } else if (s == 1) {
      sc = WidgetOptions::default_fold_mark_colour;
      pc = 0xd00090u << 8;
    } else {
      if (screen_colour[s] != UNSET_COLOUR) {
        sc = screen_colour[s];
      } else {
        // The inherited screen colour is read from the base's colour table through the colour
        // entry of its style descriptor, masked with N_STYLES - 1.
        sc = b ? b->style_colour[StyleDescriptor::colour_entry(b->style_font[s]) &
                                 (QuelmMode::N_STYLES - 1)]
               : 0;
        from.screen_colour[s] = b;
      }
      if (pdf_colour[s] != UNSET_COLOUR) {
        pc = pdf_colour[s];
      } else {
        pc = b ? b->pdf_colour[s] : 0;
        from.pdf_colour[s] = b;
      }
    }
    unsigned int pf;
    if (pdf_font[s] >= 0) {
      pf = static_cast<unsigned int>(pdf_font[s]);
    } else {
      pf = b ? b->pdf_font[s] : 0;
      from.pdf_font[s] = b;
    }
    m->style_colour[s] = sc;
    m->style_font[s] = StyleDescriptor::make(sf, s);
    m->pdf_colour[s] = pc;
    m->pdf_font[s] = pf;
  }
  // The font of style 1 is forced to slot 0, whatever the loop computed.
  m->style_font[1] = StyleDescriptor::make(0, 1);

  for (int s = FIRST_STYLE_CODE; s < QuelmMode::N_STYLE_SLOTS; s++) {
    const char* op = m->op_regex[s];
    // Any opening expression that contains a double or single quote marks the mode as having a
    // quote style; the flag is only ever set here.
    if (op && (strchr(op, '"') || strchr(op, '\''))) m->has_quote_style = true;
  }

  for (int i = 0; i < QuelmMode::N_USER_FONTS; i++) {
    m->user_font[i] = static_cast<int>(user_font[i]);
    m->user_font_offset[i] = user_font_offset[i];
    m->user_font_flag[i] = user_font_flag[i];
    m->user_font_offset_flag[i] = user_font_offset_flag[i];
    // The attributes of each user font are looked up again from the font the block finally settled
    // on.
    m->user_font_attr[i] = mode_services.font_attributes(m->user_font[i]);
  }
  // The "Fundamental" mode's user fonts and offsets become the shared defaults that later ModeInfo
  // objects start from, and its own "not set" flags are cleared.
  if (name && strcmp(name, "Fundamental") == 0) {
    for (int i = 0; i < QuelmMode::N_USER_FONTS; i++) {
      m->user_font_flag[i] = m->user_font_offset_flag[i] = 0;
      QuelmMode::st_user_font[i] = m->user_font[i];
      QuelmMode::st_user_font_sizes[i] = m->user_font_offset[i];
    }
  }

  m->delim_flags[0] = CK_SP;
  // On success `add_mode` keeps the mode; otherwise it is deleted and the caller gets null.
  if (!mode_services.add_mode(m)) {
    delete m;  // nowhere to keep it
    return nullptr;
  }
  return m;
}

int QuelmMode::re_match(const char* pattern, const unsigned char* text, const unsigned char* end) {
  return mode_re::match(pattern, text, end, &the_match);
}

// A null text yields 0 without calling the matcher; otherwise the whole string up to its
// terminator is searched.
int QuelmMode::re_match(const char* pattern, const char* text) {
  if (!text) return 0;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  return mode_re::match(pattern, t, t + strlen(text), &the_match);
}

int QuelmMode::re_length(char* pattern, bool& fixed) {
  return mode_re::length(pattern, fixed);
}

int QuelmMode::xre_match(const char* list, const unsigned char* text, const unsigned char* end) {
  return mode_re::xmatch(list, text, end, &the_match);
}

namespace {

// Back to the default user fonts and no match in progress (the style names: mode_definitions.cpp).
void reset_user_fonts() {
  for (int i = 0; i < QuelmMode::N_USER_FONTS; i++) {
    QuelmMode::st_user_font[i] = WidgetOptions::mono_font;
    QuelmMode::st_user_font_sizes[i] = 0;
  }
  QuelmMode::the_match = nullptr;
}

// Registers the reset in the MODE_DEFINITIONS group of process_state.
const process_state::Reset user_fonts_reset(process_state::MODE_DEFINITIONS, reset_user_fonts);

}  // namespace
