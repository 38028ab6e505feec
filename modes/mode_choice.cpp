// The rules of mode choice for a file: its name against the modes' suffixes, a magic pattern
// in its head, the spelling contest's order, priority. The widget chooses with them when it
// opens a file (widget/mode_install.cpp).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "modes/mode_registry.h"
#include "modes/logic/editor_settings.h"
#include "base/logic/filename_match.h"
#include "text/logic/regex.h"

namespace {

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
