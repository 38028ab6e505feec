// The rules of spell checking without the widget: which bytes make words, the verdict of one
// word against the dictionaries, the one-pass check of a whole text with a map from word to
// verdict, and the candidates of fix-spelling. No toolkit header here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/logic/utf8_chars.h"
#include "modes/logic/dictionary.h"
#include "text/logic/types.h"

namespace spelling {

// Words longer than this are never checked nor corrected: they are not words, and the
// corrector keeps the word as typed in a buffer of 256 bytes.
constexpr int MAX_WORD = 254;
// fix-spelling offers at most this many candidates.
constexpr int MAX_CANDIDATES = 128;

// An upper-case letter of the internal code: A-Z or 192-222.
inline bool is_upper(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 192 && c <= 222);
}
// The other case of a Latin letter; other bytes (the multiplication and division signs
// among them) stay as they are.
unsigned char switch_case(unsigned char c);
inline unsigned char to_lower(unsigned char c) {
  return is_upper(c) && c != 215 ? switch_case(c) : c;
}
inline unsigned char to_upper(unsigned char c) {
  return !is_upper(c) && c != 247 ? switch_case(c) : c;
}
// A letter of a checked word at p (end is the end of the text): an ASCII letter, or a Latin-1
// letter 192-255 that does not lead a character kept as UTF-8 (the byte 226 is the letter a
// circumflex of "ch\xe2teau", but no letter where it leads a kept dash, quotation mark or
// symbol).
inline bool is_letter(const unsigned char* p, const unsigned char* end) {
  unsigned char c = *p;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return c >= 192 && !utf8_chars::sequence_length(p, end);
}
// The word character at p (a character's first byte), for the words that are checked: its
// length, 0 when it is none. A letter (is_letter) is one byte; a character kept as UTF-8 that is
// a letter of another script (Cyrillic, Greek, CJK...) is its whole sequence, and sets kept:
// such a word is no word of a Latin dictionary, and is neither checked nor marked. A kept
// character that is no letter (a quotation mark, an emoji) ends a word, none of its bytes a
// letter.
inline int word_char(const unsigned char* p, const unsigned char* end, bool& kept) {
  const unsigned char c = *p;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return 1;
  if (c < 192) return 0;
  const int n = utf8_chars::sequence_length(p, end);
  if (!n) return 1;
  if (!utf8_chars::letter(p, n)) return 0;
  kept = true;
  return n;
}
// The word being typed around the character that holds the byte at offset c of the text
// [text, text + n): runs of word characters (word_char) and '-', as [s, e); false when that
// character is none of them. kept is set when the word holds a character kept as UTF-8.
bool typo_word(const unsigned char* text, size_t n, size_t c, size_t& s, size_t& e, bool& kept);

// The three dictionaries of a check: personal, chosen and other (any may be empty).
struct Dicts {
  Alias* user = nullptr;
  int n_user = 0;
  Alias* chosen = nullptr;
  int n_chosen = 0;
  Alias* other = nullptr;
  int n_other = 0;
};

// What is wrong with a word. The count of variants and the single variant are kept apart.
struct Verdict {
  enum Kind : uint8_t { MISSPELLED, OTHER_LANGUAGE, SEVERAL, ONE_VARIANT };
  Kind kind = MISSPELLED;
  bool case_flag = false;          // found with its first letter's case switched
  int variants = 0;                // SEVERAL: the number of accent variants
  const Alias* variant = nullptr;  // ONE_VARIANT: the dictionary row to write instead
};

// Checks the len bytes of word: true with the verdict when the word is to be marked or
// corrected; false when it is correct, or unknown but capitalised (left unmarked), or too long.
bool check_word(const Dicts& d, const unsigned char* word, int len, Verdict& v);

// The mark of a verdict (one variant is ACCENTED: the caller corrects instead when it may).
UnderlineKind mark_of(const Verdict& v, bool strict_accent_check);

// The bytes that replace a word found wrong by one accent variant: the variant's key, its
// first letter upper-cased again when the word was found in lower case.
std::string corrected_text(const Verdict& v);

// A word of a text and what the check said of it.
struct WordVerdict {
  size_t start = 0;  // offset in the text
  int len = 0;
  Verdict verdict;
};
// Result of a check of a whole text.
struct TextCheck {
  int n_words = 0;                 // distinct words checked (the word at point aside)
  int n_misspelled = 0;            // distinct words of them found wrong
  std::vector<WordVerdict> found;  // every occurrence found wrong, in text order
};
// Checks every word of [text, text + n) in one pass, each distinct word looked up once.
// attrs are the attribute bytes of the text; a word counts only when the style of its first
// byte is set in style_ok (32 entries). A word that begins with a capital letter and does not
// begin a sentence is skipped whole. The word holding point (offset; point at its end counts)
// is not counted, and is reported only when the same word is found elsewhere. With
// keep_occurrences false only the counts are made.
TextCheck check_text(const unsigned char* text, size_t n, const unsigned char* attrs,
                     const bool style_ok[32], size_t point, const Dicts& d, bool keep_occurrences);
// The same, handing each occurrence found wrong to sink (in text order, but the word at point
// last) instead of keeping it: a check of a large text marks as it goes.
typedef void (*WordSink)(void* context, const WordVerdict& found);
TextCheck check_text(const unsigned char* text, size_t n, const unsigned char* attrs,
                     const bool style_ok[32], size_t point, const Dicts& d, WordSink sink,
                     void* context);

// Only blanks and line ends lie between offset p of text and a full stop or the text's start.
bool begins_sentence(const unsigned char* text, size_t p);

// A candidate of fix-spelling: a dictionary row and whether its first letter's case is to be
// switched back when it is written.
struct Candidate {
  const Alias* row = nullptr;
  bool case_flag = false;
};
// The text a candidate writes.
std::string candidate_text(const Candidate& c);

struct Suggestions {
  enum Outcome { CORRECT, NOTHING, SOME, TOO_MANY };
  Outcome outcome = NOTHING;
  std::vector<Candidate> candidates;  // at most MAX_CANDIDATES - 1
};
// The candidates of fix-spelling for a word of 2 to MAX_WORD bytes: its accent variants in the
// personal and the chosen dictionary (user, user with the first letter's case switched,
// chosen, chosen switched), and unless accented_variants_only stops at variants found, the
// words one slip away: adjacent letters swapped, letters two apart swapped (3 letters or more),
// each letter replaced by a-z, each deleted, a-z inserted at each place. The list is checked
// against its limit at every addition; reaching it gives TOO_MANY.
Suggestions suggest(const Dicts& d, const unsigned char* word, int len,
                    bool accented_variants_only);

}  // namespace spelling
