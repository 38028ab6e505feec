// Spell checking of the buffer and of the word being typed, accent correction, fix-spelling,
// the spelling marks' switch and the personal dictionary; the hooks of spelling and completion.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/logic/utf8_chars.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/editing_logic.h"
#include "widget/logic/page_layout.h"
#include "widget/logic/spelling_logic.h"

namespace {

using W = QuelmWidget;

// Marks the bytes [start, start + n) of the view with an underline kind (0 clears).
void set_marks(W* w, size_t start, size_t n, unsigned kind) {
  unsigned char* a = w->attr_start + start;
  for (size_t i = 0; i < n; i++)
    a[i] = static_cast<unsigned char>((a[i] & StyleAttr::STYLE_MASK) | (kind << 5));
}

void clear_all_marks(W* w) {
  for (unsigned char* a = w->attr_start; a < w->attr_end; a++) *a &= StyleAttr::STYLE_MASK;
}

void show_state(W* w) {
  W::window_services.banner.show_spelling(w);
}

const char* mode_name(const QuelmMode* m) {
  return m && m->name ? m->name : "Fundamental";
}

}  // namespace

float QuelmWidget::misspelling_rate(W* w, QuelmMode*) {
  if (!w->spell_check(2, false) || w->n_words <= 0) return -1.0f;
  return 100.0f * float(w->n_misspelled) / float(w->n_words);
}

// ---------------------------------------------------------------- dictionaries in use

spelling::Dicts QuelmWidget::spelling_dicts() const {
  spelling::Dicts d;
  if (!mode) return d;
  d.user = mode->user_dict, d.n_user = mode->n_user_dict;
  if (dict_choice == 1) {
    d.chosen = mode->alt_dict, d.n_chosen = mode->n_alt_dict;
    d.other = mode->main_dict, d.n_other = mode->n_main_dict;
  } else {
    d.chosen = mode->main_dict, d.n_chosen = mode->n_main_dict;
    d.other = mode->alt_dict, d.n_other = mode->n_alt_dict;
  }
  return d;
}

void QuelmWidget::spelling_styles(bool ok[32]) const {
  const QuelmMode* m = main_mode ? main_mode : mode;
  for (int s = 0; s < 32; s++) ok[s] = m && (m->delim_flags[s] & CK_SP);
  // Plain text belongs to the main mode: it is not checked while a sub-mode's dictionary is.
  if (mode != main_mode) ok[0] = false;
}

bool QuelmWidget::replace_word(size_t start, int len, const std::string& word, size_t* after) {
  size_t n = size_t(buf_end - buf_start);
  if (start > n || len < 0 || size_t(len) > n - start) return false;
  size_t pt = size_t(point - buf_start);
  // A dictionary's word, in the buffer's encoding.
  std::string text = word;
  size_t end = start + size_t(len);
  if (!admit_text(text, TextCodes::AS_BUFFER, {&start, &end, &pt})) return false;
  len = int(end - start);
  move_point(buf_start + start);
  if (!delete_char(len)) return false;
  insert_string(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  if (after) *after = start + text.size();
  if (pt >= start + size_t(len))
    pt = pt - size_t(len) + text.size();
  else if (pt > start)
    pt = std::min(pt, start + text.size());
  move_point(buf_start + pt);
  return true;
}

// ---------------------------------------------------------------- whole buffer

bool QuelmWidget::spell_check(int how, bool may_correct) {
  provide_dictionaries(mode, false);  // a missing dictionary is made at its first need
  spelling::Dicts d = spelling_dicts();
  if (!d.chosen || d.n_chosen <= 0) return false;
  if (how == 0 && !spell_flags[1]) return false;
  colours_needed();  // the styles tell which words are checked
  bool ok[32];
  spelling_styles(ok);
  const size_t n = size_t(buf_end - buf_start);
  const size_t pt = size_t(point - buf_start);
  if (how == 2) {
    spelling::TextCheck r = spelling::check_text(buf_start, n, attr_start, ok, pt, d, false);
    n_words = r.n_words;
    n_misspelled = r.n_misspelled;
    return true;
  }
  clear_all_marks(this);
  // Marks go on as the words are found; corrections wait for the end of the pass.
  struct Marking {
    W* w;
    size_t point;
    bool correct;
    std::vector<spelling::WordVerdict> corrections;
  } marking{this, pt, may_correct && strict_accent_check, {}};
  auto sink = [](void* context, const spelling::WordVerdict& f) {
    Marking& m = *static_cast<Marking*>(context);
    bool near = (f.start > m.point ? f.start - m.point : m.point - f.start) <= 3;
    if (m.correct && near && f.verdict.kind == spelling::Verdict::ONE_VARIANT)
      m.corrections.push_back(f);
    else
      set_marks(m.w, f.start, size_t(f.len), spelling::mark_of(f.verdict, strict_accent_check));
  };
  spelling::TextCheck r = spelling::check_text(buf_start, n, attr_start, ok, pt, d, sink, &marking);
  n_words = r.n_words;
  n_misspelled = r.n_misspelled;
  std::vector<spelling::WordVerdict>& corrections = marking.corrections;
  // A variant has the word's length: the offsets of the others stay right.
  // Corrections made unasked never change the buffer's encoding (the offsets would move).
  for (const spelling::WordVerdict& f : corrections) {
    const std::string word = spelling::corrected_text(f.verdict);
    if (!text_needs_conversion(word, TextCodes::AS_BUFFER)) replace_word(f.start, f.len, word);
  }
  spell_flags[1] = 0;
  need_refresh = 1;
  redraw();
  return true;
}

namespace {
// The dictionary that the mode has, when it has one only: the chosen one is empty.
bool use_the_other_dictionary(W* w) {
  spelling::Dicts d = w->spelling_dicts();
  if ((d.chosen && d.n_chosen > 0) || !d.other || d.n_other <= 0) return false;
  w->dict_choice = w->dict_choice == 1 ? 0 : 1;
  return true;
}

// Says what the mode lacks to check spelling.
void say_no_dictionary(W* w) {
  std::string why = dictionary_problem(w->mode, -1);
  if (why.empty())
    w->message("No dictionary in the %s mode", mode_name(w->mode));
  else
    w->message("%s", why.c_str());
}
}  // namespace

bool QuelmWidget::check_spelling(int n, void*) {
  if (!mode) return false;
  provide_dictionaries(mode, true);
  if (use_the_other_dictionary(this)) show_state(this);
  spelling::Dicts d = spelling_dicts();
  if (!d.chosen || d.n_chosen <= 0) {
    say_no_dictionary(this);
    return false;
  }
  if (!spell_check(n, true)) {
    message("No change since the last spelling check");
    return false;
  }
  // The marks show what was found; the count says that the check ran when none shows.
  unsigned lang = dict_choice == 1 ? mode->alt_lang : mode->main_lang;
  std::string what = "Spelling";
  if (lang < unsigned(N_LANGUAGES)) what = std::string(QuelmMode::lang_name[lang]) + " spelling";
  if (n == 2)
    message("%s: %d of %d words misspelled", what.c_str(), n_misspelled, n_words);
  else if (n_misspelled == 0)
    message("%s: no word marked", what.c_str());
  else
    message("%s: %d word%s marked", what.c_str(), n_misspelled, n_misspelled == 1 ? "" : "s");
  return true;
}

// ---------------------------------------------------------------- while typing

void QuelmWidget::check_typo(int n, bool no_correction) {
  spelling::Dicts d = spelling_dicts();
  if (!d.chosen || d.n_chosen <= 0 || !buf_start) return;
  bool ok[32];
  spelling_styles(ok);
  const size_t len = size_t(buf_end - buf_start);
  const size_t pt = size_t(point - buf_start);
  const unsigned char* b = buf_start;
  // Words are taken whole, with the characters kept as UTF-8 in them.
  size_t ranges[2][2];
  bool kept[2] = {false, false};
  int count = 0;
  size_t ws = 0, we = 0;
  if (n >= 0 && pt >= size_t(n) + 1 &&
      spelling::typo_word(b, len, pt - size_t(n) - 1, ws, we, kept[0])) {
    ranges[0][0] = ws, ranges[0][1] = we;
    count = 1;
  }
  if (spelling::typo_word(b, len, pt, ws, we, kept[count])) {
    if (!count || ws != ranges[0][0]) {
      ranges[count][0] = ws, ranges[count][1] = we;
      count++;
    }
  }
  for (int i = 0; i < count; i++) {
    size_t s = ranges[i][0], e = ranges[i][1];
    set_marks(this, s, e - s, 0);
    int wl = int(e - s);
    // A word that holds a letter of another script is no word of the dictionaries.
    if (kept[i] || wl < 2 || wl > spelling::MAX_WORD) continue;
    if (!ok[attr_start[s] & StyleAttr::STYLE_MASK]) continue;
    spelling::Verdict v;
    if (!spelling::check_word(d, buf_start + s, wl, v)) continue;
    if (v.kind != spelling::Verdict::ONE_VARIANT) {
      set_marks(this, s, e - s, spelling::mark_of(v, strict_accent_check));
      continue;
    }
    if (no_correction) continue;
    const size_t at = size_t(point - buf_start);
    // The text as typed from the word's start to point, for the revert of self-insert.
    std::string typed(reinterpret_cast<const char*>(buf_start + s), at >= e ? at - s : 0);
    const bool recorded = !undoing && !undo_off;
    const std::string word = spelling::corrected_text(v);
    if (text_needs_conversion(word, TextCodes::AS_BUFFER)) continue;
    replace_word(s, wl, word);
    if (recorded) {
      if (!typed.empty() && typed.size() < sizeof auto_corrected) {
        memcpy(auto_corrected, typed.data(), typed.size());
        auto_corrected[typed.size()] = 0;
        auto_corrected_length = int(typed.size());
        auto_accent = 1;
      } else {
        auto_accent = 0;
      }
    }
  }
  need_refresh = 1;
}

void QuelmWidget::recheck_spelling(size_t from, size_t to) {
  if (!auto_spell_check || !buf_start) return;
  spelling::Dicts d = spelling_dicts();
  if (!d.chosen || d.n_chosen <= 0) return;
  const size_t len = size_t(buf_end - buf_start);
  to = std::min(to, len);
  colours_needed(buf_start + to);  // the styles tell which words are checked
  bool ok[32];
  spelling_styles(ok);
  for (size_t at = from > 0 ? from - 1 : 0; at <= to && at < len;) {
    size_t s = 0, e = 0;
    bool kept = false;
    if (!spelling::typo_word(buf_start, len, at, s, e, kept)) {
      at++;
      continue;
    }
    set_marks(this, s, e - s, 0);
    const int wl = int(e - s);
    spelling::Verdict v;
    // A word that holds a letter of another script is no word of the dictionaries.
    if (!kept && wl >= 2 && wl <= spelling::MAX_WORD && ok[attr_start[s] & StyleAttr::STYLE_MASK] &&
        spelling::check_word(d, buf_start + s, wl, v))
      set_marks(this, s, e - s, spelling::mark_of(v, strict_accent_check));
    at = e;
  }
  need_refresh = 1;
}

// ---------------------------------------------------------------- commands

namespace {
// A spelling chosen in the pop-up menu replaces its word, when the word is still there.
void spelling_chosen(QuelmWidget* w, size_t at, const std::string& word, const std::string& item) {
  size_t n = size_t(w->buf_end - w->buf_start);
  if (w->read_only || at + word.size() > n || memcmp(w->buf_start + at, word.data(), word.size()))
    return;
  w->open_undo_step();
  size_t after = 0;
  if (!w->replace_word(at, int(word.size()), item, &after)) return;
  w->move_point(w->buf_start + after);
  w->redraw();
}
}  // namespace

void QuelmWidget::word_place(unsigned char* word, int& wx, int& wy) {
  set_cur_line();
  int lh = std::max(1, line_height);
  int lso = main_mode ? main_mode->line_spacing_offset : 0;
  int rows = visible_lines > 0 ? visible_lines : page_layout::rows_in(h(), lh);
  // The top line the next drawing takes, which keeps the point in view.
  int top = std::clamp(vshift, 0, std::max(0, n_lines - 1));
  if (keep_point_visible && cur_line >= 0)
    top = std::min(page_layout::scroll_vshift(cur_line, top, rows, scroll_full_screen),
                   std::max(0, n_lines - 1));
  int row = line_bsearch(word, 0, n_lines);
  if (row < 0) row = std::max(cur_line, 0);
  wy = y() + top_offset + 4 + (row - top) * lh + lso;
  wx = get_column(line_starts[row], word) + x() + gutter_width - row_hscroll(row) + 12;
}

bool QuelmWidget::alternate_spelling(int, void*) {
  if (!mode || !buf_start) return false;
  unsigned char* q = point;
  // The word at point, or the one just before it.
  if (q >= buf_end || word_delimiter_at(q))
    while (q > buf_start && word_delimiter_at(q - 1)) q--;
  unsigned char* s = q;
  while (s > buf_start && !word_delimiter_at(s - 1)) s--;
  unsigned char* e = q;
  while (e < buf_end && !word_delimiter_at(e)) e++;
  int len = int(std::min<ptrdiff_t>(e - s, spelling::MAX_WORD + 1));
  if (len < 2 || len > spelling::MAX_WORD) return false;
  spelling::Dicts d = spelling_dicts();
  if (!d.chosen || d.n_chosen <= 0) {
    provide_dictionaries(mode, true);
    d = spelling_dicts();
    if (!d.chosen || d.n_chosen <= 0) {
      say_no_dictionary(this);
      return false;
    }
  }
  const size_t start = size_t(s - buf_start);
  const std::string word(reinterpret_cast<const char*>(s), size_t(len));
  // A word that holds a character kept as UTF-8 is no word of the dictionaries: a candidate
  // made by swapping, replacing or dropping one of its bytes would break that character.
  for (const unsigned char* p = s; p < s + len; p++)
    if (!raw_display && utf8_chars::sequence_length(p, s + len)) {
      message("No spelling found.");
      return false;
    }
  spelling::Suggestions r = spelling::suggest(d, s, len, accented_variants_only);
  switch (r.outcome) {
    case spelling::Suggestions::CORRECT:
      message("Correct spelling.");
      set_marks(this, start, size_t(len), 0);
      redraw();
      return true;
    case spelling::Suggestions::TOO_MANY:
      message("More than %d spellings", spelling::MAX_CANDIDATES);
      return false;
    case spelling::Suggestions::NOTHING:
      message("No spelling found.");
      return false;
    case spelling::Suggestions::SOME:
      break;
  }
  std::string chosen;
  if (r.candidates.size() == 1) {
    chosen = spelling::candidate_text(r.candidates[0]);
  } else {
    std::vector<std::string> items;
    for (const spelling::Candidate& c : r.candidates) items.push_back(spelling::candidate_text(c));
    // Several: a pop-up menu at the word, from its column on its row; a choice replaces the
    // word later (spelling_chosen). Without a menu they go through the prompt line. The row is
    // found from the page as the next drawing shows it, not from where the cursor was drawn
    // last: that may be another line (the point moved since), or none at all.
    int row_y = 0, mx = 0;
    word_place(s, mx, row_y);
    if (window_services.popups.popup_choices(this, items, mx, row_y - 2, start, word,
                                             spelling_chosen))
      return true;
    int k = window_services.prompts.choice_prompt(this, "Spelling:", items);
    if (k < 0 || k >= int(items.size())) return false;
    chosen = items[size_t(k)];
    // The prompt runs its own event loop: the word must still be where it was.
    size_t n = size_t(buf_end - buf_start);
    if (read_only || start + word.size() > n || memcmp(buf_start + start, word.data(), word.size()))
      return false;
  }
  if (read_only) return false;
  open_undo_step();
  size_t after = 0;
  if (!replace_word(start, len, chosen, &after)) return false;
  move_point(buf_start + after);
  redraw();
  return true;
}

bool QuelmWidget::toggle_check_spelling(int, void*) {
  if (auto_spell_check) {
    auto_spell_check = 0;
    if (twin) twin->auto_spell_check = 0;
    language_switches = 0;
    clear_all_marks(this);
    show_state(this);
    need_refresh = 1;
    redraw();
    return true;
  }
  auto turn_on = [&] {
    auto_spell_check = 1;
    if (twin) twin->auto_spell_check = 1;
    language_switches = 2;  // no automatic language re-check after a choice by hand
    spell_flags[1] = 1;
  };
  provide_dictionaries(mode, true);
  if (mode &&
      ((mode->main_dict && mode->n_main_dict > 0) || (mode->alt_dict && mode->n_alt_dict > 0))) {
    // A mode whose main dictionary is missing checks with its alternate one.
    if (!mode->main_dict || mode->n_main_dict <= 0) dict_choice = 1;
    turn_on();
    spell_check(1, false);
    show_state(this);
    return true;
  }
  QuelmMode* m = main_mode ? main_mode : mode;
  if (m && QuelmMode::n_style_names >= 3) {
    for (int s = 2; s < QuelmMode::n_style_names && s < QuelmMode::N_STYLE_SLOTS; s++) {
      QuelmMode* sub = m->submode[s];
      if (!m->op_regex[s] || !sub) continue;
      provide_dictionaries(sub, true);
      if (!sub->main_dict || sub->n_main_dict <= 0) continue;
      turn_on();
      QuelmMode* saved = mode;
      mode = sub;
      spell_check(1, false);
      mode = saved;
      show_state(this);
      return true;
    }
  }
  say_no_dictionary(this);
  return false;
}

bool QuelmWidget::add_to_dict(int, void*) {
  if (!mode || !buf_start) return false;
  unsigned char* s = point;
  while (s > buf_start && !word_delimiter_at(s - 1)) s--;
  unsigned char* e = point;
  while (e < buf_end && !word_delimiter_at(e)) e++;
  int len = int(std::min<ptrdiff_t>(e - s, spelling::MAX_WORD + 1));
  if (len <= 0 || len > spelling::MAX_WORD) return false;
  const std::string word(reinterpret_cast<const char*>(s), size_t(len));
  if (exbsearch(word.c_str(), len, mode->user_dict, mode->n_user_dict)) {
    message("'%s' is already in the %s mode personal dictionary", word.c_str(), mode_name(mode));
    return false;
  }
  switch (mode->add_to_dict(reinterpret_cast<const unsigned char*>(word.data()), len)) {
    case 0:
      message("'%*.*s' added to the personal dictionary", len, len, word.c_str());
      spell_flags[1] = 1;
      if (auto_spell_check) spell_check(0, false);
      return true;
    case 1:
      message("No personal dictionary in the %s mode", mode_name(mode));
      return false;
    case 2:
      message("Cannot write the %s mode personal dictionary", mode_name(mode));
      return false;
    default:
      message("Cannot read the %s mode personal dictionary", mode_name(mode));
      return false;
  }
}

// ---------------------------------------------------------------- language re-check

// After a load: the dictionary of the language the text is in, then the marks (never a
// correction: loading a file does not change it).
void QuelmWidget::spelling_after_load() {
  W* w = this;
  provide_dictionaries(w->mode, false);
  if (w->main_mode && w->main_mode->infer_language && w->mode && w->mode->alt_dict &&
      w->mode->n_alt_dict > 0) {
    w->dict_choice = 0;
    bool main_ok = w->spell_check(2, false) && w->n_words > 0;
    int main_bad = w->n_misspelled;
    w->dict_choice = 1;
    bool alt_ok = w->spell_check(2, false) && w->n_words > 0;
    w->dict_choice = alt_ok && (!main_ok || w->n_misspelled < main_bad) ? 1 : 0;
  }
  use_the_other_dictionary(w);
  w->spell_flags[1] = 1;
  w->spell_check(1, false);
  show_state(w);
}

void QuelmWidget::language_recheck(bool with_message) {
  if (!main_mode || !main_mode->language_recheck || !mode) return;
  const unsigned char old = dict_choice;
  dict_choice = 0;
  const bool main_ok = spell_check(2, false) && n_words > 0;
  const int main_bad = n_misspelled;
  dict_choice = 1;
  const bool alt_ok = spell_check(2, false) && n_words > 0;
  if (!main_ok && !alt_ok) {
    dict_choice = old;
    auto_spell_check = 0;
    if (twin) twin->auto_spell_check = 0;
    show_state(this);
    return;
  }
  dict_choice = alt_ok && (!main_ok || n_misspelled < main_bad) ? 1 : 0;
  show_state(this);
  if (dict_choice != old) {
    if (language_switches < 255) language_switches++;
    unsigned lang = dict_choice == 1 ? mode->alt_lang : mode->main_lang;
    if (with_message && lang < unsigned(N_LANGUAGES))
      message("Main language switched to %s", QuelmMode::lang_name[lang]);
    // The marks made against the other language would call right words wrong: the text is
    // marked again, never corrected.
    spell_check(1, false);
    redraw();
  }
}
