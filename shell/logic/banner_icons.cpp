// The banner's picture rules and storage cycle.
#include "shell/logic/banner_icons.h"

namespace banner {

namespace {
// The low three bits hold the text kind, and 4 among them means text only; the other constants are
// single bits.
constexpr int TEXT_KIND_MASK = 7, TEXT_ONLY = 4, CRLF = 16, GZIP = 32, CIPHER = 64;
constexpr int STORAGE = GZIP | CIPHER;
// Flag pictures exist for languages 0 to 5 only; any other language other than UNKNOWN gives -1,
// the off picture.
constexpr unsigned UNKNOWN = 127, N_LANGS = 6;

int flag_of(unsigned lang) {
  return lang < N_LANGS ? int(lang) : -1;
}
}  // namespace

Icon modified_icon(const BufferState& s) {
  if (s.read_only) return PT_BLEU;
  return s.modified ? PT_ROUGE : PT_VERT;
}

Icon charset_icon(const BufferState& s) {
  if (s.utf8_mode) return UTF8;
  // Only a kind equal to TEXT_ONLY shows ASCII; every other kind shows ISO1.
  return (s.file_flags & TEXT_KIND_MASK) == TEXT_ONLY ? ASCII : ISO1;
}

Icon line_ends_icon(const BufferState& s) {
  return (s.file_flags & CRLF) ? DOS : UNX;
}
Icon wrap_icon(const BufferState& s) {
  return s.auto_wrap ? AWM : LLM;
}
Icon replace_icon(const BufferState& s) {
  return s.replace_mode ? REPL : INS;
}

Icon storage_icon(const BufferState& s) {
  // With both storage bits set, the case is STORAGE, so it shows ZIPCRYPT.
  switch (s.file_flags & STORAGE) {
    case GZIP:
      return ZIP;
    case CIPHER:
      return CRYPT;
    case STORAGE:
      return ZIPCRYPT;
    default:
      return STD;
  }
}

int next_storage(int file_flags, const char** message) {
  int next = 0;
  const char* text = "Standard: uncompressed, uncrypted";
  // Both bits set falls to default: next stays 0 and the standard message is kept, which closes
  // the cycle. For example, flags 0x21 (GZIP with kind 1) give 0x41.
  switch (file_flags & STORAGE) {
    case 0:
      next = GZIP, text = "Compressed";
      break;
    case GZIP:
      next = CIPHER, text = "Crypted";
      break;
    case CIPHER:
      next = STORAGE, text = "Compressed then crypted";
      break;
    default:
      break;
  }
  if (message) *message = text;
  return (file_flags & ~STORAGE) | next;
}

int spelling_flag(bool auto_spell_check, int dict_choice, LangPair mode,
                  const std::vector<LangPair>& sub_modes) {
  if (!auto_spell_check) return -1;
  // A dict_choice of 1 selects the alternate language; any other value selects the main one.
  bool alt = dict_choice == 1;
  unsigned lang = alt ? mode.alt_lang : mode.main_lang;
  if (lang != UNKNOWN) return flag_of(lang);
  // The first sub-mode with a known language decides; the later ones are not looked at.
  for (const LangPair& p : sub_modes) {
    unsigned l = alt ? p.alt_lang : p.main_lang;
    if (l != UNKNOWN) return flag_of(l);
  }
  return -1;
}

}  // namespace banner
