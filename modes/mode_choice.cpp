// Mode choice for a file (name, magic pattern in its head, spelling contest, priority) and the
// installation of a mode in a widget.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "modes/logic/dictionary.h"
#include "modes/mode_registry.h"
#include "modes/logic/editor_settings.h"
#include "base/logic/filename_match.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/charcode.h"
#include "widget/logic/cipher.h"
#include "text/logic/regex.h"

char QuelmWidget::modelabel[128] = "";

namespace {

constexpr size_t HEAD_SIZE = 4096;
constexpr int MAX_MAGIC_PATTERNS = 32;
constexpr long DEFAULT_LAST_LINE = 20000;

// Reads a decimal number at p (saturating); false when there is no digit.
bool read_number(const char*& p, long& out) {
  if (*p < '0' || *p > '9') return false;
  long n = 0;
  while (*p >= '0' && *p <= '9') {
    if (n < 1000000000L) n = n * 10 + (*p - '0');
    p++;
  }
  out = n;
  return true;
}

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

int re_search(const char* magic, const unsigned char* start, const unsigned char* end,
              bool& ranged) {
  ranged = false;
  if (!magic || !start || !end || end < start) return -1;
  const char* p = magic;
  long first = 1, last = DEFAULT_LAST_LINE;
  if (*p >= '0' && *p <= '9') {
    ranged = true;
    const char* q = p;
    long a = 0, b = 0;
    read_number(q, a);
    b = a;
    bool range_ok = true;
    if (*q == ',') {
      q++;
      range_ok = read_number(q, b);
    }
    if (range_ok && *q == ':') {
      first = a;
      last = b;
      p = q + 1;
      if (last < first) {
        fprintf(stderr, "magic: empty range '%s'\n", magic);
        return -1;
      }
    }
  }
  // Line starts of the range within the head.
  std::vector<std::pair<const unsigned char*, const unsigned char*>> lines;
  long line_no = 1;
  for (const unsigned char* s = start; s < end && line_no <= last; line_no++) {
    const unsigned char* e = static_cast<const unsigned char*>(memchr(s, '\n', end - s));
    const unsigned char* line_end = e ? e : end;
    if (line_no >= first) lines.emplace_back(s, line_end);
    if (!e) break;
    s = e + 1;
  }
  // The user's last expression stays the program an empty search pattern reuses.
  regex::ProgramGuard keep_users_program;
  int n_patterns = 0;
  while (n_patterns < MAX_MAGIC_PATTERNS) {
    const char* bar = strchr(p, '|');
    std::string pattern = bar ? std::string(p, bar - p) : std::string(p);
    n_patterns++;
    // An empty pattern would reuse the previous program: it matches nothing here.
    if (!pattern.empty()) {
      if (regex::my_re_comp(pattern.c_str())) return -1;
      for (const auto& line : lines) {
        const unsigned char* match_start = nullptr;
        if (regex::re_exec(line.first, line.second, match_start) && match_start)
          return static_cast<int>(match_start - start);
      }
    }
    if (!bar) break;
    p = bar + 1;
  }
  return -1;
}

int score_comp(const QuelmMode* a, const QuelmMode* b) {
  float d = a->score - b->score;
  if (d * d >= 16) return static_cast<int>(d);
  return a->priority - b->priority;
}

std::vector<QuelmMode*> mode_candidates(const char* file_name, const unsigned char* head,
                                        size_t head_len, bool have_head) {
  std::vector<QuelmMode*> found;
  const unsigned char* head_end = head ? head + head_len : nullptr;
  if (file_name) {
    for (int i = 1; i < EditorSettings::n_modes; i++) {
      QuelmMode* m = EditorSettings::the_modes[i];
      if (!m || !m->suffix || !*m->suffix) continue;
      // Each pattern of the list is tried as written and with .gz after it.
      std::string gz;
      for (const char* s = m->suffix; *s;) {
        const char* e = s;
        while (*e && *e != ' ' && *e != '\t') e++;
        if (e > s) {
          if (!gz.empty()) gz += ' ';
          gz.append(s, e - s);
          gz += ".gz";
        }
        s = *e ? e + 1 : e;
      }
      if (filename_match::match_suffixes(m->suffix, file_name) ||
          (!gz.empty() && filename_match::match_suffixes(gz, file_name)))
        found.push_back(m);
    }
  }
  if (found.size() == 1 || !have_head || !head) return found;
  bool ranged = false;
  if (found.empty()) {
    for (int i = 1; i < EditorSettings::n_modes; i++) {
      QuelmMode* m = EditorSettings::the_modes[i];
      if (m && m->magic && *m->magic && re_search(m->magic, head, head_end, ranged) >= 0)
        found.push_back(m);
    }
    return found;
  }
  std::vector<QuelmMode*> kept;
  for (QuelmMode* m : found)
    if (!m->magic || !*m->magic || re_search(m->magic, head, head_end, ranged) >= 0)
      kept.push_back(m);
  return kept.empty() ? found : kept;
}

QuelmMode* pick_by_priority(const std::vector<QuelmMode*>& candidates) {
  QuelmMode* best = nullptr;
  for (QuelmMode* m : candidates)
    if (!best || m->priority <= best->priority) best = m;
  return best;
}

QuelmMode* pick_by_score(const std::vector<QuelmMode*>& candidates) {
  // score_comp is no ordering (within 4 points it falls back to priorities), so the first
  // after a sort is found by one pass instead of a sort that would need one.
  QuelmMode* best = nullptr;
  for (QuelmMode* m : candidates)
    if (!best || score_comp(m, best) < 0) best = m;
  return best;
}

bool QuelmWidget::set_mode(FILE* fp, const char* file_name) {
  QuelmMode* first = first_registered();
  if (window_services.forces_fundamental(this)) {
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
  utf8_mode = m->utf8;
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
  if (update_window) window_services.mode_installed(this);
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
    window_services.mode_label(this, modelabel);
  } else {
    mode = main_mode;
    if (main_mode) window_services.mode_label(this, main_mode->name);
  }
}
