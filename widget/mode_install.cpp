// The widget's modes: the mode chosen for a file being opened (its head read as it is,
// unzipped or deciphered, the candidates' spelling contest; the rules in modes/mode_choice.cpp),
// a mode installed, and the sub-mode of the style at the cursor.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "modes/mode_registry.h"
#include "modes/logic/editor_settings.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/charcode.h"
#include "widget/logic/cipher.h"

char QuelmWidget::modelabel[128] = "";

namespace {

constexpr size_t HEAD_SIZE = 4096;

// Inflates a gzip stream, reading it from fp (whose first n bytes are at data already), into at
// most max_out bytes. A damaged stream gives an empty head: the file is then chosen for by its
// name alone. A stream that simply ends early (only its head is there) gives what it held.
std::string inflate_head(const unsigned char* data, size_t n, FILE* fp, size_t max_out) {
  std::string out;
  z_stream z;
  memset(&z, 0, sizeof z);
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return out;
  std::vector<unsigned char> buf(max_out);
  std::vector<unsigned char> more(HEAD_SIZE);
  z.next_in = const_cast<unsigned char*>(data);
  z.avail_in = static_cast<uInt>(n);
  z.next_out = buf.data();
  z.avail_out = static_cast<uInt>(max_out);
  bool damaged = false;
  for (;;) {
    int r = inflate(&z, Z_NO_FLUSH);
    if (r == Z_STREAM_END || z.avail_out == 0) break;
    if (r != Z_OK && r != Z_BUF_ERROR) {
      damaged = true;
      break;
    }
    if (z.avail_in == 0) {
      size_t got = fp ? fread(more.data(), 1, more.size(), fp) : 0;
      if (got == 0) break;
      z.next_in = more.data();
      z.avail_in = static_cast<uInt>(got);
    } else if (r == Z_BUF_ERROR) {
      break;
    }
  }
  if (!damaged) out.assign(reinterpret_cast<char*>(buf.data()), max_out - z.avail_out);
  inflateEnd(&z);
  return out;
}

// The contest needs the candidates' dictionaries: a missing one is made now.
bool has_dictionary(QuelmMode* m) {
  provide_dictionaries(m, false);
  return m->main_dict && m->n_main_dict > 0;
}

QuelmMode* first_registered() {
  if (EditorSettings::n_modes > 0 && EditorSettings::the_modes[0])
    return EditorSettings::the_modes[0];
  QuelmWidget::make_builtin_modes_if_missing();
  return QuelmWidget::fundamental_mode;
}

}  // namespace

bool QuelmWidget::set_mode(FILE* fp, const char* file_name) {
  QuelmMode* first = first_registered();
  if (window_services.banner.forces_fundamental(this)) {
    if (fp) rewind(fp);
    set_mode(first, true);
    return false;
  }
  std::string head;
  bool have_head = false;
  if (fp) {
    std::vector<unsigned char> raw(HEAD_SIZE);
    rewind(fp);
    size_t n = fread(raw.data(), 1, raw.size(), fp);
    have_head = true;
    if (n >= 3 && raw[0] == 0x1F && raw[1] == 0x8B && raw[2] == 0x08) {
      head = inflate_head(raw.data(), n, fp, HEAD_SIZE);
    } else if (cipher::has_magic(raw.data(), n)) {
      head.assign(reinterpret_cast<char*>(raw.data()), n);
      // At start-up without a key the head stays enciphered.
      if (get_key() && crypt_key[0]) {
        cipher::Tables t;
        cipher::build_tables(reinterpret_cast<const unsigned char*>(crypt_key), t);
        std::string body = head.substr(4);
        cipher::Stream(t).apply(reinterpret_cast<unsigned char*>(&body[0]), body.size());
        const unsigned char* b = reinterpret_cast<const unsigned char*>(body.data());
        if (body.size() >= 3 && b[0] == 0x1F && b[1] == 0x8B && b[2] == 0x08)
          body = inflate_head(b, body.size(), nullptr, HEAD_SIZE - 1);  // failure: empty
        head = body;
      }
    } else {
      head.assign(reinterpret_cast<char*>(raw.data()), n);
      if (charcode::file_type(raw.data(), n) & charcode::FT_BINARY) {
        rewind(fp);
        set_mode(first, true);
        return false;
      }
    }
    rewind(fp);
  }

  const unsigned char* h = reinterpret_cast<const unsigned char*>(head.data());
  std::vector<QuelmMode*> candidates = mode_candidates(file_name, h, head.size(), have_head);
  QuelmMode* chosen = nullptr;
  bool loaded = false;
  if (candidates.empty()) {
    chosen = first;
  } else if (candidates.size() == 1) {
    chosen = candidates[0];
  } else {
    int with_dict = 0;
    for (QuelmMode* m : candidates) with_dict += has_dictionary(m);
    if (with_dict > 1) {
      for (QuelmMode* m : candidates) m->score = 0;
      if (fp) {
        rewind(fp);
        loaded = load_file(fp, file_name, false);
        rewind(fp);
      }
      if (loaded) {
        dict_choice = 0;
        for (QuelmMode* m : candidates) {
          // The check skips what the candidate colours as code, so each one colours first.
          main_mode = mode = m;
          m->colorise_buffer(buf_start, attr_start, buf_end, 0, true);
          float rate = test_seams.misspelling_rate ? test_seams.misspelling_rate(this, m)
                                                   : misspelling_rate(this, m);
          m->score = rate < 0 ? 100.0f : rate;
        }
      }
      chosen = pick_by_score(candidates);
    } else {
      chosen = pick_by_priority(candidates);
    }
  }
  set_mode(chosen ? chosen : first, true);
  return loaded;
}

void QuelmWidget::set_mode(QuelmMode* m, bool update_window) {
  if (!m) return;
  main_mode = mode = m;
  submode = nullptr;
  submode_style = 255;
  // A mode's encoding is that of the text typed into a new buffer; a buffer that holds text
  // keeps the encoding it was read or saved in (a load sets it, follow_mode_charset when the
  // user installs a mode): saved another way, its characters would change.
  if (buf_start == buf_end) utf8_mode = m->utf8;
  display_line_number = m->display_line_number;
  auto_spell_check = m->auto_spell_check;
  auto_wrap = m->auto_wrap;
  if (twin) {
    twin->utf8_mode = utf8_mode;
    twin->display_line_number = display_line_number;
    twin->auto_spell_check = auto_spell_check;
    twin->auto_wrap = auto_wrap;
  }
  set_tab_equiv(m->tab_size > 0 ? m->tab_size : default_tab_equiv);
  for (int i = 0; i < 32; i++) {
    colours[i] = m->style_colour[i];
    styles[i] = m->style_font[i];
  }
  for (int k = 0; k < QuelmMode::N_USER_FONTS && 13 + k < N_FONT_SLOTS; k++) {
    fonts[13 + k] = m->user_font[k];
    font_attrs[13 + k] = m->user_font_attr[k];
    font_size_offsets[13 + k] = m->user_font_offset[k];
  }
  // The font height of the text, plus the mode's spacing.
  measure_line_height(m->line_spacing_offset);
  if (update_window) window_services.banner.mode_installed(this);
  redraw();
}

void QuelmWidget::show_submode(unsigned char attr) {
  unsigned char style = attr & 0x1F;
  if (style == submode_style) return;
  if (submode_callback) submode_callback(this, style);
  submode_style = style;
  QuelmMode* sub = nullptr;
  if (main_mode && style >= 2) sub = main_mode->submode[style];
  if (sub == submode) return;
  submode = sub;
  if (sub && sub != main_mode) {
    mode = sub;
    snprintf(modelabel, sizeof modelabel, "(%s) %s", sub->name ? sub->name : "",
             main_mode && main_mode->name ? main_mode->name : "");
    window_services.banner.mode_label(this, modelabel);
  } else {
    mode = main_mode;
    if (main_mode) window_services.banner.mode_label(this, main_mode->name);
  }
}
