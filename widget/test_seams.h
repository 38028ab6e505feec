// The places where tests replace what the widget does, in one place. Null (the default) is the
// widget's own behaviour; only tests set them.
#pragma once

class QuelmMode;
class QuelmWidget;

struct TestSeams {
  // Receives the UTF-8 text that copy_to_clipboard would give the toolkit's clipboard and
  // selection buffer.
  void (*clipboard_sink)(QuelmWidget* w, const char* utf8, int len) = nullptr;
  // Receives the kills and the top record bound for the clipboard.
  void (*kill_clipboard_sink)(QuelmWidget* w, const unsigned char* text, int n) = nullptr;
  // Writes the auto-save copy in place of auto_save_file; true when it did.
  bool (*auto_save)(QuelmWidget* w) = nullptr;
  // The spelling contest's rate of a candidate mode, in place of misspelling_rate.
  float (*misspelling_rate)(QuelmWidget* w, QuelmMode* candidate) = nullptr;
  // Receives the UTF-8 text of the buffer drawn at (x, y) (the baseline) in place of the
  // toolkit's draw call.
  void (*draw_text)(const char* utf8, int n, int x, int y) = nullptr;
};
