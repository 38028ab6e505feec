// Which banner picture shows a buffer's state, and the storage cycle (no toolkit here).
#pragma once

#include <vector>

namespace banner {

// Indexes of the banner pictures (QuelmEdit::icons_pix keeps this order).
enum Icon {
  NSP = 0,
  PT_ROUGE,
  PT_VERT,
  PT_BLEU,
  ASCII,
  ISO1,
  UTF8,
  DOS,
  UNX,
  AWM,
  LLM,
  INS,
  REPL,
  ZIP,
  CRYPT,
  ZIPCRYPT,
  STD,
  ML
};

// The state a banner shows, as plain values.
struct BufferState {
  bool read_only = false;
  bool modified = false;
  bool utf8_mode = false;
  bool auto_wrap = false;
  bool replace_mode = false;
  int file_flags = 0;  // FT_* and FF_* bits
};

Icon modified_icon(const BufferState& s);  // blue when read-only, red when modified, else green
Icon charset_icon(const BufferState& s);   // utf8, ascii for text-only, else iso1
Icon line_ends_icon(const BufferState& s);
Icon wrap_icon(const BufferState& s);
Icon replace_icon(const BufferState& s);
Icon storage_icon(const BufferState& s);

// One click on the storage button: the new flags (only the gzip and cipher bits change,
// plain -> compressed -> enciphered -> both -> plain) and the message that tells it.
int next_storage(int file_flags, const char** message);

// The dictionary language the spelling button shows: an index into the flags (0 to 5), or -1
// for the "off" picture. lang[k] is main (k 0) or alternate (k 1) language of the mode, 127
// unknown; sub_langs are the sub-modes' pairs in style order, searched when the mode's own is
// unknown.
struct LangPair {
  unsigned main_lang = 127, alt_lang = 127;
};
int spelling_flag(bool auto_spell_check, int dict_choice, LangPair mode,
                  const std::vector<LangPair>& sub_modes);

}  // namespace banner
