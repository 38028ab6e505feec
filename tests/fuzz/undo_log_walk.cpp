// Fuzz target: any bytes as an undo log or a kill stack; the checked walks must never
// read out of bounds, loop for ever, or accept a record that does not fit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "widget/logic/undo_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  undo_log::MemorySource src(data, size);
  undo_log::Record rec;

  // Backwards from the end, as undo does: every step must move strictly back.
  uint64_t pos = size;
  while (pos > 0 && undo_log::record_before(src, pos, rec)) {
    if (rec.start >= pos || rec.end() != pos || rec.text.size() != rec.text_length()) abort();
    if (rec.h.type == 4) {  // a Filename record: the name, maybe with the buffer's form
      std::string name;
      bool has_form = false;
      undo_log::FileForm form;
      if (undo_log::decode_filename_text(rec.text, name, has_form, form) &&
          (name.size() > rec.text.size() || name.find('\0') != std::string::npos ||
           (has_form && (form.flags & ~undo_log::FILE_FLAGS_MASK))))
        abort();
    }
    pos = rec.start;
  }
  // Forwards from the start, as redo does, bounded by a limit inside the data.
  uint64_t limit = size > 0 ? size - data[0] % (size < 64 ? size : 64) : 0;
  pos = 0;
  while (pos < limit && undo_log::record_after(src, pos, limit, rec)) {
    if (rec.end() <= pos || rec.end() > limit) abort();
    pos = rec.end();
  }
  undo_log::history(src, size / 2, size);

  // The same bytes as a kill stack, walked from the top down.
  uint64_t top = size, start = 0;
  int32_t n = 0;
  while (kill_log::record_below(src, top, start, n)) {
    if (start >= top || n < 1 || start + 12 + uint64_t(n) != top) abort();
    top = start;
  }
  return 0;
}
