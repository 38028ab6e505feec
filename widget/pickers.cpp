// The emoji and symbol pickers: characters a keyboard cannot type, clicked in the prompt line.
#include <FL/Fl.H>
#include <FL/Fl_Image.H>

#include <string>
#include <vector>

#include "widget/QuelmWidget.h"
#include "widget/logic/charcode.h"
#include "widget/logic/pick_collection.h"
#include "widget/window_services.h"

Fl_Image* QuelmWidget::emojis[32] = {};

namespace {

// A pick: the code goes in at point, over an active selection, as an undo step of its own.
// An emoji needs a UTF-8 buffer.
void pick(QuelmWidget* w, unsigned char code) {
  if (!w) return;
  if (!w->read_only) {
    std::string text(1, char(code));
    if (!w->no_close_record)
      w->undo_write_block(COMMAND, int(w->point - w->buf_start), nullptr, 0, nullptr);
    if (!w->admit_text(text, QuelmWidget::TextCodes::EMOJI)) return;
    if (w->sel_kind) w->delete_selection();
    w->insert_string(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  }
  if (w->open_picks) w->open_picks->add(code);
  w->redraw();
}

// Runs one picker and makes what was picked the step that repeat-command and a macro being
// recorded replay.
void run_picker(QuelmWidget* w, const PickerRequest& request) {
  PickCollection picks;
  w->open_picks = &picks;
  Fl_Widget_Tracker alive(w);
  QuelmWidget::window_services.prompts.picker_prompt(w, request);
  if (!alive.exists()) return;  // the window went with the prompt: nothing to record
  w->open_picks = nullptr;
  // An opening with no pick keeps the step there was.
  if (picks.empty()) return;
  w->set_current_step(&QuelmWidget::insert_chars, int(picks.length), picks.text());
  w->record_step(&QuelmWidget::insert_chars, int(picks.length), picks.text());
}

}  // namespace

void QuelmWidget::make_emojis() {
  if (emojis[0]) return;
  for (int i = 0; i < 32; i++) emojis[i] = make_emoji_picture(i, default_font_size);
}

void QuelmWidget::insert_emoji() {
  if (read_only || open_picks) return;
  make_emojis();
  // The grid ends at the first missing picture, so that index i stays code 0x80 + i.
  std::vector<void*> items;
  for (Fl_Image* img : emojis) {
    if (!img) break;
    items.push_back(img);
  }
  items.push_back(nullptr);
  PickerRequest r;
  r.label = "\t\t\t\t\t\t\tChoose an Emoji from the list";
  r.grid = true;
  r.items = items.data();
  r.pick = emoji_fun;
  run_picker(this, r);
}

void QuelmWidget::insert_symbol() {
  if (read_only || open_picks) return;
  std::vector<void*> items;
  for (const charcode::SymbolEntry& s : charcode::utf8_symbols)
    items.push_back(const_cast<char*>(s.utf8));
  items.push_back(nullptr);
  PickerRequest r;
  r.label = "\t\t\t\t\t\t\t\tChoose a symbol from the list";
  r.grid = false;
  r.items = items.data();
  r.pick = symbol_fun;
  r.list_font_boost = 6;
  run_picker(this, r);
}

void QuelmWidget::emoji_fun(QuelmWidget* w, int i) {
  if (i < 0 || i >= 32) return;
  pick(w, static_cast<unsigned char>(CharCode::EMOJI_FIRST + i));
}

void QuelmWidget::symbol_fun(QuelmWidget* w, int i) {
  if (i < 0 || i >= charcode::n_symbols) return;
  pick(w, charcode::utf8_symbols[i].code);
}
