// Completion candidates without the widget: the buffer's word list, the candidate search of
// each source (aliases, buffer words, personal dictionary, language dictionary by use count)
// and the expansion of alias values. No toolkit header here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modes/logic/dictionary.h"

// The words of a buffer, as rows ended by a row with a null key.
struct WordList {
  std::vector<Alias> rows;  // count rows and the null row
  std::vector<char> text;   // the words, each ended by a NUL; the rows point into it
  int count() const { return rows.empty() ? 0 : int(rows.size()) - 1; }
};

// Builds the word list of [text, text + n) whose attributes are attrs. completion: runs of
// digits, ASCII letters, '$', '_', Latin-1 letters and letters kept as UTF-8 (whole) of 3 or more
// bytes, nearest to point first; otherwise spelling words: runs of letters of 2 or more in a
// style set in style_ok, a word beginning with a capital that does not begin a sentence or
// holding a letter kept as UTF-8 (spelling::word_char) skipped. The word holding point is
// left out; exact duplicates are dropped. At most n / 6 + 1024 words are taken, and when that
// bound reaches 524,289 no list is made.
WordList build_word_list(const unsigned char* text, size_t n, const unsigned char* attrs,
                         size_t point, bool completion, const bool* style_ok);

// The rows of the completion list of build_word_list whose key begins with the len bytes of
// prefix, in the same order (len 0: the whole list). The words are met in order of distance,
// walking out from point to both sides, so the list needs no sort: typing a prefix and
// completing it costs one pass over the text.
WordList completion_word_list(const unsigned char* text, size_t n, size_t point,
                              const unsigned char* prefix, size_t len);

// What the candidate search needs of the widget it completes in.
struct CompletionSource {
  int dict_choice = 0;       // 1: the alternate dictionary is the chosen one
  bool alias_prefix = true;  // the global option: aliases complete by prefix
  bool starts_line = true;   // the typed word follows a line end (or starts the text)
  bool ends_line = true;     // a line end (or the end of the text) follows it
  // The buffer's word list, made again when the buffer changed since it was made; it holds
  // at least every word that begins with the len bytes of prefix.
  const WordList* (*buffer_words)(void* owner, const unsigned char* prefix, int len) = nullptr;
  void* owner = nullptr;
  const WordList* words = nullptr;  // the list the last search of the buffer used
  // Language-dictionary candidates, most used first, and the one returned last.
  std::vector<Alias*> candidates;
  size_t cursor = 0;
  // The part of the typed word a regular-expression alias matched.
  int match_start = 0, match_end = 0;
};

namespace completion {

// Order of the first len bytes of prefix against a key through no_accents: 0 when the key
// begins with them.
int prefix_compare(const unsigned char* prefix, size_t len, const unsigned char* key);
// The first row of the sorted table whose key begins with the prefix without regard to
// accents, or -1.
int first_with_prefix(const Alias* table, int n, const unsigned char* prefix, size_t len);

// Whether the alias row is a candidate for the typed word (stage 0). For a regular-expression
// row, the matched part goes to src.match_start and match_end.
bool alias_matches(const Alias& row, const unsigned char* prefix, int len, bool whole_key,
                   bool alias_prefix, CompletionSource& src);

// The text a regular-expression alias puts in place of the typed word: what comes before the
// match, the value expanded against the match, what follows. False when the key no longer
// matches.
bool alias_substitution(const Alias& row, const unsigned char* prefix, int len, std::string& out);

// An alias value with its escapes expanded: "\x" is x, "|n" a line end, "|i" a line end and
// the indentation, "|+" and "|-" one tab equivalent more or less, "|*" the cursor's place
// (cursor gets its offset, -1 when none); any other "|x" stays. indent is in columns; with
// use_tabs it is written with tabs of tab_equiv columns. The result is cut at max_len bytes.
std::string expand_value(const char* value, int indent, int tab_equiv, bool use_tabs, int& cursor,
                         size_t max_len);

}  // namespace completion
