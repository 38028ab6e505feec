// Word completion and alias expansion: the stage machine of expand-alias, the insertion of a
// candidate, the buffer's word list and the end of a completion.
#include <algorithm>
#include <cstring>
#include <string>

#include "modes/logic/QuelmMode.h"
#include "modes/logic/completion.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/editing_logic.h"

namespace {

using W = QuelmWidget;

const char* const expand_msg[4] = {"=> Alias table", "=> Current buffer", "=> Personal dictionary",
                                   "=> Main dictionary"};
// The typed word and the inserted text are held in buffers of 259 and 256 bytes: longer
// words are refused, longer expansions cut.
constexpr size_t MAX_PREFIX = 255;
constexpr size_t MAX_INSERTED = 255;

const WordList* buffer_words(void* owner, const unsigned char* prefix, int len) {
  return static_cast<W*>(owner)->completion_words(prefix, size_t(std::max(len, 0)));
}

bool plain_word(const Alias* row) {
  return row->value == row->key || (row->value && row->key && !strcmp(row->value, row->key));
}

}  // namespace

const WordList* QuelmWidget::buffer2dict(bool completion) {
  if (!completion) colours_needed();  // the styles tell which words spelling takes
  bool ok[32];
  spelling_styles(ok);
  word_list = build_word_list(buf_start, size_t(buf_end - buf_start), attr_start,
                              size_t(point - buf_start), completion, ok);
  word_list_for_completion = completion;
  word_list_point = size_t(point - buf_start);
  word_list_prefix.clear();
  spell_flags[0] = 0;
  return &word_list;
}

const WordList* QuelmWidget::completion_words(const unsigned char* prefix, size_t len) {
  const std::string wanted(reinterpret_cast<const char*>(prefix), prefix ? len : 0);
  const size_t size = size_t(buf_end - buf_start);
  // The list stands as it was made, for the point it was made at, until the buffer changes;
  // only the words of the typed prefix are taken from it.
  if (spell_flags[0] || !word_list_for_completion || word_list_point > size)
    word_list_point = size_t(point - buf_start);
  else if (wanted.compare(0, word_list_prefix.size(), word_list_prefix) == 0)
    return &word_list;
  word_list =
      completion_word_list(buf_start, size, word_list_point,
                           reinterpret_cast<const unsigned char*>(wanted.data()), wanted.size());
  word_list_for_completion = 1;
  word_list_prefix = wanted;
  spell_flags[0] = 0;
  return &word_list;
}

bool QuelmWidget::admit_candidate(std::string& text) {
  CompletionState& cs = completion_state;
  if (!text_needs_conversion(text, TextCodes::AS_BUFFER)) return true;
  // The buffer holds the candidate of the last step, which the undo log does not know: the
  // typed word goes back first, so that the change of encoding is logged over the text the
  // log knows.
  const unsigned char saved_undo_off = undo_off;
  undo_off = 1;
  move_point(buf_start + cs.prefix_start);
  bool back = delete_char(int(cs.inserted.size())) &&
              insert_string(reinterpret_cast<const unsigned char*>(cs.prefix.data()),
                            int(cs.prefix.size()));
  undo_off = saved_undo_off;
  if (!back) return false;
  size_t start = cs.prefix_start, end = start + cs.prefix.size();
  open_undo_step();  // a step of its own: the completion's is written when it ends
  const bool ok = admit_text(text, TextCodes::AS_BUFFER, {&start, &end});
  // The typed word's own bytes may have changed with the buffer's.
  cs.prefix_start = start;
  cs.prefix.assign(reinterpret_cast<const char*>(buf_start + start), end - start);
  cs.inserted = cs.prefix;
  move_point(buf_start + end);
  if (!ok) {
    cs.active = 0;
    cs.refused = 1;
  }
  return ok;
}

bool QuelmWidget::try_expand(bool restore, unsigned char key) {
  CompletionState& cs = completion_state;
  std::string text;
  int cursor = -1;
  if (restore) {
    text = cs.prefix;
  } else {
    const Alias* c = cs.candidate;
    if (!c || !c->key) return false;
    std::string value;
    if (c->flag && cs.stage == 0) {
      if (!completion::alias_substitution(*c,
                                          reinterpret_cast<const unsigned char*>(cs.prefix.data()),
                                          int(cs.prefix.size()), value))
        value = cs.prefix;
    } else {
      value = c->value ? c->value : c->key;
    }
    bool tabs_unused = false;
    int indent = get_indent(false, &tabs_unused, buf_start + cs.prefix_start);
    bool use_tabs = mode && mode->indent_with_tabs;
    text = completion::expand_value(value.c_str(), indent, tab_equiv, use_tabs, cursor,
                                    MAX_INSERTED - (key ? 1 : 0));
    if (key) text += char(key);
    if (cs.prefix_first_char && plain_word(c) && !text.empty())
      text[0] = char(cs.prefix_first_char);
  }
  const size_t n = size_t(buf_end - buf_start);
  if (cs.prefix_start > n || cs.inserted.size() > n - cs.prefix_start) return false;
  if (!restore && !admit_candidate(text)) return false;
  // Undo sees only the final result, written when the completion ends.
  const unsigned char saved_undo_off = undo_off;
  undo_off = 1;
  move_point(buf_start + cs.prefix_start);
  bool ok = delete_char(int(cs.inserted.size()));
  if (ok) ok = insert_string(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  undo_off = saved_undo_off;
  if (!ok) {
    // Nothing of the candidate is in place: the typed word goes back (it fits, it was there).
    cs.inserted.clear();
    undo_off = 1;
    insert_string(reinterpret_cast<const unsigned char*>(cs.prefix.data()), int(cs.prefix.size()));
    undo_off = saved_undo_off;
    cs.inserted = cs.prefix;
    cs.active = 0;
    return false;
  }
  cs.inserted = text;
  cs.cursor = cursor;
  if (cursor >= 0) move_point(buf_start + cs.prefix_start + size_t(cursor));
  cs.active = restore ? 0 : 1;
  need_refresh = 1;
  return true;
}

bool QuelmWidget::expand_alias(int n, void* arg) {
  if (read_only || !mode || !buf_start) return false;
  CompletionState& cs = completion_state;
  const char* s = CommandArg::string(arg);
  const bool only_aliases = s && arg_is(arg, "from_alias_table");
  const int key = s ? n : CommandArg::key(arg);
  const int count = s ? 1 : n;
  const bool all = !only_aliases;
  const unsigned char appended = only_aliases && key > 0 && key < 256 ? (unsigned char)key : 0;
  cs.fell_through = 0;
  cs.refused = 0;

  auto go_idle = [&] {
    cs.key = -1;
    cs.active = 0;
    cs.candidate = nullptr;
    cs.stage = 0;
  };
  // Nothing to expand: the key is typed as self-insert would, and recorded so.
  auto fall_through = [&]() -> bool {
    go_idle();
    if (key < 0 || key > 255) return false;
    self_insert(count, CommandArg::from_key(key));
    set_current_step(&QuelmWidget::self_insert, count, CommandArg::from_key(key));
    cs.fell_through = 1;
    return true;
  };
  auto has_dict = [&](int stage) {
    if (stage == 2) return mode->user_dict && mode->n_user_dict > 0;
    if (dict_choice == 1) return mode->alt_dict && mode->n_alt_dict > 0;
    return mode->main_dict && mode->n_main_dict > 0;
  };
  // The next stage; false when the cycle is back at the typed word.
  auto next_stage = [&]() -> bool {
    do {
      cs.stage = (cs.stage + 1) % 4;
    } while (cs.stage >= 2 && !has_dict(cs.stage));
    return cs.stage != 0;
  };
  // The typed word as a stage searches it: lower case first for the language dictionary.
  std::string searched;
  auto search_prefix = [&]() -> const unsigned char* {
    searched = cs.prefix;
    cs.prefix_first_char = 0;
    if (cs.stage == 3 && !searched.empty() && searched[0] >= 'A' && searched[0] <= 'Z') {
      cs.prefix_first_char = static_cast<unsigned char>(searched[0]);
      searched[0] = char(searched[0] + 32);
    }
    return reinterpret_cast<const unsigned char*>(searched.c_str());
  };
  auto prepare_source = [&] {
    cs.source.dict_choice = dict_choice;
    cs.source.alias_prefix = alias_prefix;
    cs.source.buffer_words = buffer_words;
    cs.source.owner = this;
    cs.dict_table = dict_choice == 1 ? mode->alt_dict : mode->main_dict;
    cs.dict_n = dict_choice == 1 ? mode->n_alt_dict : mode->n_main_dict;
    cs.dict_freq = dict_choice == 1 ? mode->alt_freq : mode->main_freq;
  };

  if (cs.key != -1) {
    // The text changed behind the completion (the other pane, a paste): it is forgotten.
    const size_t size = size_t(buf_end - buf_start);
    if (cs.prefix_start > size || cs.inserted.size() > size - cs.prefix_start ||
        memcmp(buf_start + cs.prefix_start, cs.inserted.data(), cs.inserted.size()) != 0)
      go_idle();
  }
  if (cs.key != -1 && cs.key != key) {
    // Another expansion key: the typed word comes back and the completion ends.
    if (cs.active) try_expand(true, 0);
    go_idle();
    return true;
  }
  const bool first_press = cs.key == -1;
  if (!first_press) {
    if (cs.active && cs.candidate) {
      const int len = int(cs.prefix.size());
      Alias* next = mode->get_next(search_prefix(), len, cs.source, cs.candidate, cs.stage, !all);
      if (next) {
        cs.candidate = next;
        try_expand(false, appended);
        if (cs.refused) go_idle();
        return true;
      }
    }
    if (cs.active) try_expand(true, 0);
    if (!all || !next_stage()) {
      go_idle();
      return true;  // the typed word alone
    }
  } else {
    cs.key = key;
    cs.arg_is_key = s == nullptr;
    cs.arg_key = key;
    cs.arg_text = s ? get_arg(arg) : std::string();
    cs.all_stages = all;
    cs.stage = 0;
    cs.active = 0;
    cs.candidate = nullptr;
    if (sel_kind && sel_start && sel_end && sel_start != sel_end) {
      open_undo_step();
      delete_selection();
    }
    unsigned char* p = point;
    while (p > buf_start && !word_delimiter_at(p - 1)) p--;
    const size_t plen = size_t(point - p);
    if (plen == 0) return fall_through();
    if (plen > MAX_PREFIX) {
      go_idle();
      return false;
    }
    cs.prefix.assign(reinterpret_cast<const char*>(p), plen);
    cs.inserted = cs.prefix;
    cs.prefix_start = size_t(p - buf_start);
    cs.source.starts_line = p == buf_start || p[-1] == '\n';
    cs.source.ends_line = point >= buf_end || *point == '\n';
    cs.source.words = nullptr;
  }
  prepare_source();

  const int len = int(cs.prefix.size());
  for (int tries = 0; tries < 4; tries++) {
    Alias* c = mode->get_first(search_prefix(), len, cs.source, cs.stage, !all);
    if (c) {
      cs.candidate = c;
      cs.cursor = -1;
      message("%s", expand_msg[cs.stage]);
      try_expand(false, appended);
      // A candidate equal to the typed word changes nothing: the next one instead.
      while (cs.inserted == cs.prefix && !cs.refused) {
        Alias* next = mode->get_next(search_prefix(), len, cs.source, cs.candidate, cs.stage, !all);
        if (!next) break;
        cs.candidate = next;
        try_expand(false, appended);
      }
      // A candidate the buffer's encoding cannot take: nothing inserted, the reason shown.
      if (cs.refused) {
        go_idle();
        return true;
      }
      if (cs.inserted != cs.prefix) return true;
      try_expand(true, 0);
      if (first_press) {
        message(nullptr);
        return fall_through();
      }
    }
    if (!all || !next_stage()) break;
  }
  if (first_press) return fall_through();
  go_idle();
  return true;
}

void QuelmWidget::end_completion(CommandFn fn, const void* arg) {
  CompletionState& cs = completion_state;
  if ((command_kinds(fn) & CommandKind::COMPLETES) && cs.key != -1) {
    bool same = CommandArg::is_key(arg) ? cs.arg_is_key && CommandArg::key(arg) == cs.arg_key
                                        : !cs.arg_is_key && get_arg(arg) == cs.arg_text;
    if (same) return;  // the same key again: the completion goes on
  }
  cs.key = -1;
  if (cs.active && cs.candidate) {
    // The use counts go to the frequencies file: the words typed in a private buffer are not
    // counted.
    if (cs.stage == 3 && !(command_kinds(fn) & CommandKind::UNDOES_COMPLETION) && cs.dict_freq &&
        cs.dict_table && cs.candidate >= cs.dict_table &&
        cs.candidate < cs.dict_table + cs.dict_n && !text_is_private()) {
      uint16_t& count = cs.dict_freq[cs.candidate - cs.dict_table];
      if (count < UINT16_MAX) count++;
    }
    const size_t n = size_t(buf_end - buf_start);
    if (cs.prefix_start <= n && cs.inserted.size() <= n - cs.prefix_start) {
      const int off = int(cs.prefix_start);
      if (!no_close_record) undo_write_block(COMMAND, off, nullptr, 0, nullptr);
      undo_write_block(DELETE, off, reinterpret_cast<const unsigned char*>(cs.prefix.data()),
                       int(cs.prefix.size()), nullptr);
      undo_write_block(INSERT, off, buf_start + off, int(cs.inserted.size()), attr_start + off);
      mark_changed();
      if (key_state.recording_macro) {
        const int plen = int(cs.prefix.size());
        record_step(&QuelmWidget::backward_char, plen, nullptr);
        record_step(&QuelmWidget::delete_char_cmd, -plen, nullptr);
        record_step(&QuelmWidget::insert_chars, int(cs.inserted.size()), cs.inserted.c_str());
        if (cs.cursor >= 0)
          record_step(&QuelmWidget::backward_char, int(cs.inserted.size()) - cs.cursor, nullptr);
      }
    }
    cs.candidate = nullptr;
    if (attr_point && point < buf_end) show_submode(*attr_point);
  }
  cs.active = 0;
  cs.stage = 0;
  cs.source.candidates.clear();
  cs.source.candidates.shrink_to_fit();
  cs.source.words = nullptr;
}
