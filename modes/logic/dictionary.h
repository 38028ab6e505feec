// Dictionaries: sorted word tables compared without regard to accents, their use counts, the
// personal dictionary, and the row tables of aliases (no toolkit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QuelmMode;

// One row of a sorted word list: a dictionary word, an alias, a word of a buffer.
struct Alias {
  char* key;        // null ends a table
  char* value;      // equals key for a plain word
  uint16_t length;  // written by the spelling look-ups
  uint8_t flag;     // 1: the key is a regular expression (value is its template)
};

namespace DictKind {
enum : int { MAIN = 0, ALT = 1, USER = 2 };
}

constexpr int N_LANGUAGES = 6;
constexpr uint8_t UNKNOWN_LANGUAGE = 127;
// Bounds on what a dictionary file may hold once inflated, and on a frequencies line.
constexpr size_t MAX_DICTIONARY_TEXT = size_t(256) << 20;
constexpr size_t MAX_FREQUENCIES_TEXT = size_t(64) << 20;
constexpr size_t MAX_FREQUENCY_LINE = 255;

// Accent folding of the dictionary order: Latin-1 letters to their base letter, case kept.
extern const unsigned char no_accents[256];

// A loaded dictionary, shared by every mode that names its file.
struct Dictionary {
  Dictionary* next = nullptr;
  Alias* words = nullptr;  // null when the file was missing, unreadable or empty
  int32_t n_words = 0;
  uint16_t* freq = nullptr;  // one use count per row; null for the personal dictionary
  std::string file_name;
  int32_t text_size = 0;
  unsigned char* text = nullptr;  // the rows' keys and values point into it
  uint8_t is_gz = 0;
  uint8_t lang = UNKNOWN_LANGUAGE;
  // A personal dictionary is a record of its own even when a language dictionary names the
  // same file: its rows are replaced when it grows, and use counts must keep their rows.
  bool personal = false;
  // A language dictionary whose file could not be loaded still has its record, shared by the
  // modes that name it: the first check that needs it makes or reads it then.
  enum class State : uint8_t { LOADED, MISSING, UNREADABLE, NOT_MADE };
  State state = State::LOADED;
  bool tried = false;   // a check tried to provide it (automatic checks try once)
  std::string problem;  // NOT_MADE: why, for the user

  // Storage behind the pointers above. Tables replaced by a growing personal dictionary are
  // kept until exit: modes, candidates and scratch lists may still point at their rows.
  std::vector<char> text_store;  // the text and a final NUL
  std::unique_ptr<Alias[]> words_store;
  std::vector<uint16_t> freq_store;
  std::vector<std::pair<std::vector<char>, std::unique_ptr<Alias[]>>> retired;
};

// Order of two keys through no_accents: negative, 0 (equal without regard to accents) or
// positive. Bytes compare as unsigned values, so the order is total; a key that ends first is
// smaller.
int word_compare(const unsigned char* a, const unsigned char* b);
// The same for the first len bytes of word against a NUL-terminated key.
int word_compare(const unsigned char* word, size_t len, const unsigned char* key);
// qsort-style order of two Alias rows by key; a null key sorts first.
int pcompare(const void* a, const void* b);

// Binary search of the len bytes of word in the n sorted rows: a row equal to it without regard
// to accents (any one of several), or null.
Alias* exbsearch(const char* word, int len, Alias* table, int n);
// The row whose key is byte-equal to the word, among those equal without regard to accents.
Alias* exact_search(const char* word, int len, Alias* table, int n);

// "words.gz" and "words" -> "words-fq.gz".
std::string frequencies_file_name(const std::string& dictionary_path);

// A row table built over its own text block.
struct AliasTable {
  std::vector<char> text;         // the block and a final NUL; rows point into it
  std::unique_ptr<Alias[]> rows;  // count rows and a final row with a null key
  int count = 0;
  bool sorted_here = false;  // the rows were out of order and have been sorted
  bool has_nul = false;      // the text held a NUL byte (taken as a line end)
};
struct AliasTableOptions {
  bool sort = false;
  bool dedupe = false;
  // Compare each row with the one before; without it, a sort is always done when asked.
  bool check_order = false;
  // Compile regular-expression keys with their value, reporting errors on stderr.
  bool compile_patterns = true;
};
// Splits text (taken over as the block) into rows: one per non-blank line, the key up to the
// first blank, the value the rest of the line (or the key itself).
AliasTable build_alias_table(std::string text, const AliasTableOptions& opt);

// "~", "~/x", "~user/x" expanded, a relative name made absolute against the current
// directory, "." and ".." resolved; empty for a null or empty name.
std::string expand_dictionary_path(const char* name);

// ---- Dictionaries made from the system's word lists ----
// A language dictionary that a mode names and that does not exist is made, the first time a
// check needs it, from the installed word list of the language its file name stands for:
// "fr_dict", "en_dict" or "de_dict", with or without a leading dot and a ".gz" ending.

// Where the word lists are ("/usr/share/dict"); tests point it at lists of their own.
std::string& word_list_dir();
// The language (Language code) that a dictionary's file name stands for, or -1.
int dictionary_name_language(const std::string& path);
// The Debian package that installs the word list of a language, or null.
const char* word_list_package(int lang);
// The installed word list of a language (a path), or empty when none is.
std::string installed_word_list(int lang);
// A dictionary text in Latin-1 from a UTF-8 word list: one word a line, in the dictionary
// order, without duplicates. Words that Latin-1 cannot hold (or that hold a blank or a control
// character) are left out; a word with an apostrophe or a hyphen also gives the runs of two or
// more letters in it, the words that a check looks up; the marker words of lang are added.
std::string dictionary_from_word_list(const std::string& utf8, int lang);
// Makes the file of a dictionary (gzip when its name ends in ".gz") from the installed list of
// lang, never over an existing file. False with a reason for the user.
bool make_dictionary_file(const std::string& path, int lang, std::string* why);
// Provides the missing language dictionaries of mode: each one whose file now exists is read,
// each one that can be made from a word list is made and read, and every mode naming it takes
// its rows. Automatic checks (retry false) try each record once; a command tries again. True
// when mode then has a main or an alternate dictionary.
bool provide_dictionaries(QuelmMode* mode, bool retry);
// Why mode has no language dictionary of kind (DictKind::MAIN, ALT, or -1 for either), in
// words for the status line ("No dictionary for the Text mode: install wfrench or
// wamerican"); empty when it has one, or when it names none.
std::string dictionary_problem(const QuelmMode* mode, int kind);

// What the program's mode services load: a dictionary named in a mode (main, alternate or
// personal by kind, "Cannot read dictionary" on stderr when it cannot be), and a mode's alias
// table from its expanded text.
void load_mode_dictionary(QuelmMode* mode, const char* name, int kind);
void make_mode_alias_table(QuelmMode* mode, char* text);
