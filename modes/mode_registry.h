// The mode registry's helpers outside the editor window class: hooks, built-in modes, and the
// rules of mode choice (magic search, candidates, the spelling comparison).
#pragma once

#include <cstddef>
#include <vector>

class QuelmMode;

// MonoLine and Fundamental as built before any configuration is read (not registered).
void make_builtin_modes(QuelmMode*& monoline, QuelmMode*& fundamental);

// Position of the first match of a magic text ("[first[,last]:]re|re|...") in the
// head [start, end), each line of the range tried on its own; -1 when none. ranged tells
// whether the text began with a line number.
int re_search(const char* magic, const unsigned char* start, const unsigned char* end,
              bool& ranged);
// Order of two spelling candidates: their scores when they differ by 4 points or more, else
// their priorities.
int score_comp(const QuelmMode* a, const QuelmMode* b);
// The candidates for a file, in registry order: the modes whose suffix matches the name (also
// with .gz after each pattern); with a head, those of them whose magic matches it (a mode
// without magic stays; when none would remain all stay), or, without any suffix candidate,
// the modes whose magic matches the head.
std::vector<QuelmMode*> mode_candidates(const char* file_name, const unsigned char* head,
                                        size_t head_len, bool have_head);
// The candidate with the lowest priority value, the later one among equals; null when none.
QuelmMode* pick_by_priority(const std::vector<QuelmMode*>& candidates);
// The first candidate by score_comp (the earlier one when they compare equal); null when none.
QuelmMode* pick_by_score(const std::vector<QuelmMode*>& candidates);
