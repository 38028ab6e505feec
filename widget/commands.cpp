// The command table: every named command with its function, help text and kinds, and name
// look-up.
#include <cstring>

#include "widget/QuelmWidget.h"

// Open-addressing table of pointers into all_cmd, zero-initialised, so every slot starts as a null
// pointer. A null slot is what ends a probe in intern: a name is found only when no empty slot
// comes before it along its probe sequence. fill_hash_table writes only through the slots that
// intern hands back.
const CommandEntry* CommandTables::hashtable[HASH_SIZE] = {};

// Folds the first n bytes of name into a slot index; the name needs no terminator. The value
// starts at 11, and for each byte it is multiplied by 19, xored with the byte and reduced modulo
// HASH_SIZE. For the one-letter name "a" (97): 11 * 19 = 209, and 97 ^ 209 = 176, so the index is
// 176 % HASH_SIZE. Because the value is reduced after every byte, h * 19 stays below 19 *
// HASH_SIZE and never grows with the length of the name.
int CommandTables::hash(const char* name, int n) {
  int h = 11;
  for (int i = 0; i < n; i++) {
    // Reading each byte as signed char makes bytes 0x80 and above negative on every platform,
    // whatever the signedness of plain char. A name with accented or UTF-8 bytes therefore hashes
    // to the same slot wherever it is built.
    int c = static_cast<signed char>(name[i]);
    // A negative byte can make the xor negative. For example, byte 0xC3 is -61, and -61 ^ 0 = -61,
    // which % HASH_SIZE leaves at -61 when HASH_SIZE exceeds 61. A negative value in the middle of
    // the loop simply feeds the next multiply and xor.
    h = (c ^ (h * 19)) % HASH_SIZE;  // the remainder keeps the dividend's sign
  }
  // Only the final value needs to be in range, so only it is corrected: a remainder of -61 becomes
  // HASH_SIZE - 61. That remainder lies in (-HASH_SIZE, HASH_SIZE), so a single addition is always
  // enough.
  if (h < 0) h += HASH_SIZE;
  // For any n > 0 the result lies in [0, HASH_SIZE). With n = 0 the loop does not run and 11 comes
  // back unreduced, but intern rejects n <= 0 before it hashes.
  return h;
}

namespace {
// Puts every row of the command table into the hash table, once.
void fill_hash_table() {
  // A function-local flag, so the table is filled at most once per process, whichever of intern or
  // init_command_table runs first.
  static bool filled = false;
  if (filled) return;
  // The flag is set before the loop, and that order is needed. Each intern call below begins by
  // calling fill_hash_table again. With the flag already true, that nested call returns at once;
  // set after the loop, the two functions would recurse without end.
  filled = true;
  // Walks all_cmd in table order up to the sentinel row, whose name is null. An earlier row
  // therefore takes the first free slot of its probe sequence, and a later row whose hash collides
  // probes past it to the next free slot.
  for (const CommandEntry* row = QuelmWidget::all_cmd; row->name; row++) {
    // lookup_only is false here, so rows without a function (insert-emoji, insert-symbol) and the
    // HIDDEN prefix row are put into the table as well. The filter on those rows applies to
    // look-ups only, so each of them still occupies a slot and lengthens the probe chains of names
    // that collide with it.
    const CommandEntry** slot =
        QuelmWidget::intern(row->name, static_cast<int>(strlen(row->name)), false);
    // The slot is null only when intern refused the name: it was empty, or HASH_SIZE probes found
    // neither the name nor a free slot. Such a row is then silently left out of look-up by name,
    // though command_row still finds it by its function.
    if (slot) *slot = row;
  }
}
}  // namespace

// Returns the address of the hash-table slot for the first n bytes of name, so that a caller can
// store a row there as well as read it. With lookup_only set, an unknown name or a hidden row
// gives null. Otherwise the result is either the slot that already holds the name or the empty
// slot where it belongs. The steps run in a fixed order: fill the table, check the name, hash it,
// then probe from the hashed slot until a match or an empty slot stops the search.
const CommandEntry** CommandTables::intern(const char* name, int n, bool lookup_only) {
  fill_hash_table();  // a look-up may come before the first mode is built
  // Whole names only: an empty name or the start of a name must not reach a command.
  if (!name || n <= 0 || memchr(name, '\0', static_cast<size_t>(n))) return nullptr;
  // The starting slot of the probe sequence. Both storing and looking up start here, so a name is
  // always searched for along the same path it was stored on.
  int h = hash(name, n);
  // At most HASH_SIZE probes, so a table with no empty slot and no match ends with null instead of
  // probing forever.
  for (int probe = 0; probe < HASH_SIZE; probe++) {
    // A reference to the slot inside hashtable itself, not a copy. The &slot returned below
    // therefore points into the table, and a write through it, as fill_hash_table makes, fills the
    // table.
    const CommandEntry*& slot = hashtable[h];
    // An empty slot proves the name is absent. Filling puts each name at the first empty slot of
    // its sequence, and fill_hash_table only ever writes into a slot that intern returned. A
    // look-up gets null; a caller that is storing gets this slot to fill.
    if (!slot) return lookup_only ? nullptr : &slot;
    // strncmp compares at most n bytes and stops at the end of slot->name. The caller's n bytes
    // hold no NUL, so a stored name shorter than n differs at its own terminator. slot->name[n] is
    // read only after the first n bytes agree, so the stored name has at least n bytes and index n
    // is in bounds. For example, "forward" with n = 7 agrees with the first 7 bytes of
    // "forward-char", but name[7] is '-', so the probe goes on.
    if (strncmp(slot->name, name, static_cast<size_t>(n)) == 0 && slot->name[n] == '\0') {
      // Rows that the event handler serves have no function, and the prefix key's row is
      // bound by the key tables alone: neither is a command to bind or run by its name.
      if (lookup_only && (!slot->function || (slot->kinds & CommandKind::HIDDEN))) return nullptr;
      // The stored row is returned by address. For a look-up this is a non-null pointer to a
      // non-null row with a function; for storing it is the row's existing slot.
      return &slot;
    }
    // Linear probing with a fixed step that wraps around modulo HASH_SIZE. A collision moves the
    // search, for storing and for look-ups alike, HASH_STEP slots on along the same sequence.
    h = (h + HASH_STEP) % HASH_SIZE;
  }
  // All HASH_SIZE probes met neither the name nor an empty slot; callers treat null as "no such
  // command" in either mode.
  return nullptr;
}

// Finds a command's row from its member-function pointer, by a linear scan of all_cmd in table
// order; the hash table is keyed by name and does not help here. The cost grows with the length of
// the table on every call.
const CommandEntry* CommandTables::command_row(CommandFn fn) {
  // A null fn has to stop here. Otherwise it would equal the null function of the insert-emoji row
  // and return that row for a pointer that names no command.
  if (!fn) return nullptr;
  // The first row in table order wins, so if two names ever shared one function, only the earlier
  // row's kinds and help would be found.
  for (const CommandEntry* row = all_cmd; row->name; row++)
    if (row->function == fn) return row;
  return nullptr;
}

// Gives the CommandKind bits of the command whose function is fn. A null or unknown function gives
// 0, so callers can test a bit directly without checking first that the row exists.
unsigned CommandTables::command_kinds(CommandFn fn) {
  const CommandEntry* row = command_row(fn);
  return row ? row->kinds : 0;
}

// Prepares the name look-up and the two key tables built from fundamental_keymap and mono_keymap.
// Each step checks its own state first, so calling this function again changes nothing.
void CommandTables::init_command_table() {
  fill_hash_table();
  // A key table is built only while its pointer is still null. A table already built, or already
  // set elsewhere, is kept as it is rather than rebuilt or replaced.
  if (!default_trans_table) default_trans_table = make_keymap(fundamental_keymap);
  if (!mono_trans_table) mono_trans_table = make_keymap(mono_keymap);
}

// The rows: name, function, help and CommandKind bits. The manual lists them in this order, its
// sections starting at named rows, and the hash table is filled in it (a later row never
// takes an earlier one's place). insert-emoji and insert-symbol are served by the event
// handler; the prefix key's row, last, is bound by the key tables alone.
const CommandEntry CommandTables::all_cmd[N_COMMANDS + 1] = {
    {"forward-char", &QuelmWidget::forward_char,
     "Moves point forward by one character, or by the numeric argument's count of "
     "characters. In a UTF-8 buffer a multi-byte character counts as one. With the "
     "argument <tt>selection</tt> (as bound to Shift with the arrow keys), point "
     "moves by one character and the selection is extended to it. Fails with \"End of "
     "Buffer\" at the end of the text.",
     CommandKind::REPEAT_COUNT},
    {"backward-char", &QuelmWidget::backward_char,
     "Moves point backward by one character, or by the numeric argument's count of "
     "characters; a multi-byte UTF-8 character counts as one. With the argument "
     "<tt>selection</tt>, point moves by one character and the selection is extended "
     "to it. Fails with \"Beginning of Buffer\" at the start of the text.",
     CommandKind::REPEAT_COUNT},
    {"forward-word", &QuelmWidget::forward_word,
     "Moves point to the start of the next word; with a numeric argument <i>n</i>, to "
     "the start of the <i>n</i>-th next word. What separates words is set by the "
     "mode's word delimiters.",
     CommandKind::REPEAT_COUNT},
    {"end-word", &QuelmWidget::end_word,
     "Moves point to the end of the current or next word; with a numeric argument "
     "<i>n</i>, to the end of the <i>n</i>-th word.",
     CommandKind::REPEAT_COUNT},
    {"backward-word", &QuelmWidget::backward_word,
     "Moves point back to the start of the current or previous word; with a numeric "
     "argument <i>n</i>, to the start of the <i>n</i>-th previous word.",
     CommandKind::REPEAT_COUNT},
    {"end-of-line", &QuelmWidget::end_of_line,
     "Moves point to the end of the current display line. When long lines are folded, "
     "this is the end of the fold that holds point; <tt>end-of-folded-line</tt> goes "
     "to the end of the whole line."},
    {"beginning-of-line", &QuelmWidget::beginning_of_line,
     "Moves point to the start of the current display line. When long lines are "
     "folded, this is the start of the fold that holds point; "
     "<tt>beginning-of-folded-line</tt> goes to the start of the whole line."},
    {"end-of-folded-line", &QuelmWidget::end_of_folded_line,
     "Moves point to the end of the logical line, passing over the soft breaks that "
     "folding puts into long lines."},
    {"beginning-of-folded-line", &QuelmWidget::beginning_of_folded_line,
     "Moves point to the start of the logical line, passing back over the soft breaks "
     "that folding puts into long lines."},
    {"next-empty-line", &QuelmWidget::next_empty_line,
     "Moves point to the next empty line, or to the end of the buffer when there is "
     "none. Useful to go from paragraph to paragraph."},
    {"prev-empty-line", &QuelmWidget::prev_empty_line,
     "Moves point to the previous empty line, or to the start of the buffer when "
     "there is none."},
    {"next-line", &QuelmWidget::next_line,
     "Moves point down one line, or by the numeric argument's count of lines, keeping "
     "the column it started from as far as the lines allow. With the argument "
     "<tt>selection</tt>, it moves one line and extends the selection. Fails with "
     "\"Bottom of Buffer\" on the last line.",
     CommandKind::REPEAT_COUNT},
    {"prev-line", &QuelmWidget::prev_line,
     "Moves point up one line, or by the numeric argument's count of lines, keeping "
     "the column it started from as far as the lines allow. With the argument "
     "<tt>selection</tt>, it moves one line and extends the selection. Fails with "
     "\"Top of Buffer\" on the first line.",
     CommandKind::REPEAT_COUNT},
    {"goto-line", &QuelmWidget::goto_line,
     "Moves point to the start of the line whose number is given as numeric argument: "
     "type <kbd>Esc</kbd>, the number, then the key. Without a typed number nothing "
     "happens. In folded text lines are counted by real line ends, so the number is "
     "the one a compiler would report."},
    {"prev-page", &QuelmWidget::prev_page,
     "Shows the previous page of text and moves point up with it; with a numeric "
     "argument, by that many pages. Fails with \"First Page\" on the first page.",
     CommandKind::REPEAT_COUNT},
    {"next-page", &QuelmWidget::next_page,
     "Shows the next page of text and moves point down with it; with a numeric "
     "argument, by that many pages. Fails with \"Last Page\" on the last page.",
     CommandKind::REPEAT_COUNT},
    {"end-of-buffer", &QuelmWidget::end_of_buffer, "Moves point to the end of the buffer."},
    {"beginning-of-buffer", &QuelmWidget::beginning_of_buffer,
     "Moves point to the start of the buffer."},
    {"scroll-up", &QuelmWidget::scroll_up,
     "Scrolls the text up by one line, or by the numeric argument's count of lines, "
     "moving point down with it, so that point keeps its place in the window. Fails "
     "when the view cannot go further. Leaves word-replace mode.",
     CommandKind::REPEAT_COUNT},
    {"scroll-down", &QuelmWidget::scroll_down,
     "Scrolls the text down by one line, or by the numeric argument's count of lines, "
     "moving point up with it. Fails when the first line is already at the top. "
     "Leaves word-replace mode.",
     CommandKind::REPEAT_COUNT},
    {"set-the-mark", &QuelmWidget::set_the_mark,
     "Sets the mark (mark #0) at point and shows \"Mark Set\". The text between point "
     "and the mark is the region on which commands like <tt>wipe-point-mark</tt> and "
     "<tt>copy-point-mark</tt> work."},
    {"swap-point-mark", &QuelmWidget::swap_point_mark,
     "Exchanges point and the mark, so that point goes where the mark was and the "
     "mark takes the old place of point. Repeat it to go back."},
    {"set-a-mark", &QuelmWidget::set_a_mark,
     "Puts one of the seven ring marks (#1 to #7) at point and shows its number. When "
     "all seven are used, the oldest is reused. If a ring mark is already at point, "
     "its number is shown instead and the command fails. Visit the marks with "
     "<tt>goto-next-mark</tt>."},
    {"goto-next-mark", &QuelmWidget::go_next_mark,
     "Moves point to the next mark in turn: the ring marks set by "
     "<tt>set-a-mark</tt>, then the mark #0 set by <tt>set-the-mark</tt>, and round "
     "again. The status line shows the number of the mark reached."},
    {"find-closing-par", &QuelmWidget::find_closing_parenthesis,
     "Moves point to the closing parenthesis <tt>)</tt> that matches the next opening "
     "one, skipping nested pairs and, in modes with quoted strings, the parentheses "
     "inside quotes."},
    {"find-opening-par", &QuelmWidget::find_opening_parenthesis,
     "Moves point back to the opening parenthesis <tt>(</tt> that matches the "
     "preceding closing one, skipping nested pairs and, in modes with quoted strings, "
     "the parentheses inside quotes."},
    {"find-closing-brace", &QuelmWidget::find_closing_brace,
     "Moves point to the closing brace <tt>}</tt> that matches the next opening one, "
     "skipping nested pairs and braces inside quoted strings."},
    {"find-opening-brace", &QuelmWidget::find_opening_brace,
     "Moves point back to the opening brace <tt>{</tt> that matches the preceding "
     "closing one, skipping nested pairs and braces inside quoted strings."},
    {"find-closing-bracket", &QuelmWidget::find_closing_bracket,
     "Moves point to the closing bracket <tt>]</tt> that matches the next opening "
     "one, skipping nested pairs and brackets inside quoted strings."},
    {"find-opening-bracket", &QuelmWidget::find_opening_bracket,
     "Moves point back to the opening bracket <tt>[</tt> that matches the preceding "
     "closing one, skipping nested pairs and brackets inside quoted strings."},
    {"next-underlined-word", &QuelmWidget::next_underlined_word,
     "Moves point to the next underlined word: right after a search, the next "
     "highlighted hit; otherwise the next word marked by the spelling check, of the "
     "kinds the mode's <tt>jump_type</tt> option names. Fails with \"Navigation "
     "Fails\" when there is none.",
     CommandKind::VISITS_FOUND},
    {"prev-underlined-word", &QuelmWidget::prev_underlined_word,
     "Moves point back to the previous underlined word: right after a search, the "
     "previous highlighted hit; otherwise the previous word marked by the spelling "
     "check. Fails with \"Navigation Fails\" when there is none.",
     CommandKind::VISITS_FOUND},
    {"insert-string", &QuelmWidget::insert_chars, "", CommandKind::INSERTS_ARGUMENT},
    {"insert-numarg", &QuelmWidget::insert_numarg, "", CommandKind::CALLERS_COUNT},
    {"insert-line-number", &QuelmWidget::insert_line_number,
     "Inserts at point the number of the current line, counted from 1."},
    {"insert-emoji", nullptr,
     "Opens a grid of the 32 emoji pictures in the prompt line; every picture clicked "
     "is inserted at point, and the grid stays open so that several can be picked in "
     "one go. It is reached by the key that the option <tt>pop_emoji</tt> names, not "
     "through a key table. What was picked is replayed as one step by "
     "<tt>repeat-command</tt> and keyboard macros."},
    {"insert-symbol", nullptr,
     "Opens the list of the 32 symbols that a keyboard cannot type (the euro sign, "
     "the oe ligatures, the typographic apostrophe, currency, section and degree "
     "signs, fractions and the like) in the prompt line; every symbol clicked is "
     "inserted at point, and the list stays open. It is reached by the key that the "
     "option <tt>pop_symbol</tt> names, not through a key table."},
    {"delete-char", &QuelmWidget::delete_char_cmd,
     "Deletes the character after point, or the numeric argument's count of "
     "characters; in a UTF-8 buffer a multi-byte character counts as one. When a "
     "selection is active, the selection is deleted instead. Two or more characters "
     "deleted at once go to the kill stack, so that <tt>yank</tt> can bring them back.",
     CommandKind::REPEAT_COUNT},
    {"rubout-char", &QuelmWidget::rubout_char,
     "Deletes the character before point, or the numeric argument's count of "
     "characters before it; a selection is deleted first. Two or more characters "
     "deleted at once go to the kill stack. Fails with \"Beginning of Buffer\" at the "
     "start of the text.",
     CommandKind::REPEAT_COUNT | CommandKind::UNDOES_COMPLETION},
    {"delete-word", &QuelmWidget::delete_word,
     "Kills the text from point to the end of the word, and with a numeric argument "
     "<i>n</i> the <i>n</i>&nbsp;-&nbsp;1 following words too. The text goes to the "
     "kill stack.",
     CommandKind::REPEAT_COUNT},
    {"rubout-word", &QuelmWidget::rubout_word,
     "Kills the text from the start of the word to point, and with a numeric argument "
     "<i>n</i> the <i>n</i>&nbsp;-&nbsp;1 preceding words too. The text goes to the "
     "kill stack.",
     CommandKind::REPEAT_COUNT},
    {"capitalise-word", &QuelmWidget::capitalise_word,
     "Switches the case of the first letter of the word that holds point: a capital "
     "becomes small and a small letter a capital, accented letters included. Point "
     "does not move. Nothing happens on a blank."},
    {"lower-case-word", &QuelmWidget::lower_case_word,
     "Turns the letters from point to the end of the word into small letters, "
     "accented letters included, and leaves point after the word. Repeat it to go "
     "through a sentence word by word."},
    {"upper-case-word", &QuelmWidget::upper_case_word,
     "Turns the letters from point to the end of the word into capitals, accented "
     "letters included, and leaves point after the word."},
    {"new-line", &QuelmWidget::new_line,
     "Breaks the line at point: inserts a line end, or the numeric argument's count "
     "of line ends. A selection is replaced.",
     CommandKind::REPEAT_COUNT},
    {"twiddle-chars", &QuelmWidget::twiddle_chars,
     "Exchanges the two characters before point, the common cure for a typing slip. "
     "It does nothing at the start of a line."},
    {"adjust-paragraph", &QuelmWidget::adjust_paragraph,
     "Refills the paragraph that holds point so that its lines are as full as the "
     "width allows: the mode's <tt>wrap_column</tt> when it is set, else the width of "
     "the window. Paragraph starts and the indentation of the following lines come "
     "from the mode's <tt>paragraph_delimiters</tt>; comments are kept apart, and "
     "point stays on the word it was on. The whole refill is one undo step."},
    {"flatten-paragraph", &QuelmWidget::flatten_paragraph,
     "Joins the lines of the paragraph that holds point into one long line, the "
     "opposite of <tt>adjust-paragraph</tt>. A line that holds a comment is not "
     "joined to the line after it. The whole change is one undo step."},
    {"flasher-parenthesis", &QuelmWidget::flasher_parenthesis,
     "Inserts the typed character; for a closing parenthesis, brace or bracket it "
     "also shows for a moment the opening one that matches it, so that you see what "
     "you are closing.",
     CommandKind::RECORDED_AS_TYPED},
    {"new-line-indent", &QuelmWidget::new_line_indent,
     "Breaks the line at point and indents the new line like the current one, with "
     "tabs or spaces as the mode asks. With the argument <tt>C</tt> the indentation "
     "grows by one level after an opening brace; with <tt>+</tt> or <tt>-</tt> it is "
     "one level more or less. A blank line loses its trailing blanks, and inside a "
     "<tt>/* ... */</tt> comment the leading star is continued."},
    {"indent-line", &QuelmWidget::C_indent_line,
     "Indents the current line with as many tabs as there are open braces before it, "
     "as C-like languages are laid out, and leaves point after the indentation."},
    {"open-line", &QuelmWidget::open_line,
     "Inserts a line end after point, or the numeric argument's count of them, "
     "leaving point where it is: room to type a new line in the middle of the text.",
     CommandKind::REPEAT_COUNT},
    {"self-replace", &QuelmWidget::self_replace,
     "Overwrites the character at point with the typed key, or the numeric argument's "
     "count of characters: the key that types in replace mode."},
    {"self-insert", &QuelmWidget::self_insert,
     "Inserts the typed character, or the numeric argument's count of copies of it. A "
     "selection is replaced. In replace mode the character at point is overwritten "
     "instead, and in word-replace mode only inside words. Typing a letter right "
     "after an automatic accent correction restores the word as you typed it.",
     CommandKind::SELF_INSERT | CommandKind::IN_WORD_REPLACE | CommandKind::UNLISTED},
    {"tabulation", &QuelmWidget::tabulation,
     "Inserts a tab character, or the numeric argument's count of them. A selection "
     "is replaced.",
     CommandKind::REPEAT_COUNT},
    {"insert-octal", &QuelmWidget::insert_octal,
     "Inserts a character by its code: type up to three octal digits after the key "
     "(<kbd>^Q 1 0 1</kbd> inserts <tt>A</tt>), or any other key to insert that key "
     "as it is, control characters included (<kbd>^Q ^L</kbd> inserts a form feed).",
     CommandKind::NOT_RECORDED | CommandKind::OCTAL_ENTRY},
    {"clear-buffer", &QuelmWidget::clear_buffer,
     "Empties the buffer and forgets its file name, so that the next save asks for "
     "one. It can be undone."},
    {"wipe-point-mark", &QuelmWidget::wipe_point_mark,
     "Kills the region, the text between point and the mark, onto the kill stack, and "
     "shows how many characters were removed."},
    {"emacs-kill-line", &QuelmWidget::emacs_kill_lines,
     "Kills the text from point to the end of the line onto the kill stack; run twice "
     "in a row, it kills the whole line with its line end as one item. With a numeric "
     "argument <i>n</i>, it kills <i>n</i> lines.",
     CommandKind::KILLS_LINES},
    {"kill-end-of-line", &QuelmWidget::kill_lines,
     "Kills the text from point to the end of the line onto the kill stack; run twice "
     "in a row, the line end goes too, as one item with the first kill. With a "
     "numeric argument <i>n</i>, it kills <i>n</i> lines.",
     CommandKind::KILLS_LINES},
    {"delete-lines", &QuelmWidget::delete_lines,
     "Kills the numeric argument's count of lines from point onto the kill stack, and "
     "shows how many characters were removed."},
    {"delete-begline", &QuelmWidget::delete_beg_line,
     "Deletes the text from the start of the line to point. When a selection is "
     "active, the selection is deleted instead."},
    {"yank", &QuelmWidget::yank_cmd,
     "Inserts at point the text killed last, the top of the kill stack; with a "
     "numeric argument <i>n</i>, the <i>n</i>-th item from the top. The kill stack is "
     "shared by all the windows.",
     CommandKind::STEP_BY_STEP},
    {"yank-previous", &QuelmWidget::yank_previous,
     "Right after a <tt>yank</tt>, replaces the yanked text by the next older item of "
     "the kill stack. Repeat it to go down the stack.",
     CommandKind::YANK_PREVIOUS},
    {"expand-alias", &QuelmWidget::expand_alias,
     "Completes the word before point. The candidates come first from the mode's "
     "aliases, then from the words of the buffer (the nearest first), then from the "
     "personal and the language dictionaries (the most used words first); each "
     "further press replaces the "
     "candidate by the next one, and the status line names the source in use. At the "
     "end of the list the word as typed comes back. An alias may hold <tt>|n</tt> for "
     "a new line, <tt>|i</tt>, <tt>|+</tt> and <tt>|-</tt> for a new line with the "
     "same, one more or one less level of indentation, and <tt>|*</tt> for where "
     "point goes. With nothing to complete the key is inserted as typed. With the "
     "argument <tt>from_alias_table</tt> only the aliases are used.",
     CommandKind::NOT_RECORDED | CommandKind::COMPLETES},
    {"replace-char", &QuelmWidget::replace_char,
     "Replaces the character before point according to its argument, a list of pairs: "
     "the first character of a pair is replaced by the second. Bound to the quote and "
     "grave-accent keys of one-line widgets, it turns <tt>e</tt> into an <tt>e</tt> "
     "with an acute accent and back. When no pair applies, the key itself is inserted."},
    {"replace-string", &QuelmWidget::replace_string,
     "Replaces the text before point according to its argument, a list of quoted "
     "strings in pairs: when the text before point is the first string of a pair, it "
     "becomes the second. When no pair applies, the key itself is inserted."},
    {"insert-fontname", &QuelmWidget::insert_fontname,
     "Offers the list of the fonts of the system in the prompt line and inserts the "
     "name chosen. Handy when writing font options in the configuration file."},
    {"insert-colour", &QuelmWidget::insert_colour,
     "Opens the colour chooser and inserts the colour chosen as <tt>#rrggbb</tt>. "
     "When the line already holds a colour, the chooser starts from it and the new "
     "colour replaces it; on an option line of the configuration file, the chooser is "
     "titled with the option's name."},
    {"copy", &QuelmWidget::copy_cmd,
     "Copies the selection to the clipboard, to be pasted into this or another "
     "program. Fails with \"No selection.\" when nothing is selected."},
    {"paste", &QuelmWidget::paste_cmd,
     "Inserts the contents of the clipboard at point, converted to the buffer's "
     "character code."},
    {"copy-buffer", &QuelmWidget::copy_buffer, "Copies the whole buffer to the clipboard."},
    {"re-indent", &QuelmWidget::reindent,
     "Indents every non-empty line of the region one level further, with a tab or "
     "<tt>tab_equiv</tt> spaces as the mode asks. With the argument <tt>-</tt> it "
     "takes one level away instead, provided every line has one to give; otherwise "
     "nothing changes."},
    {"undo", &QuelmWidget::undo,
     "Takes back the last change, or the numeric argument's count of changes; each "
     "command is one step. The undo log is kept on disk, so changes can be undone "
     "after a save and in a reopened window. Shows \"Bottom of Undo Stack\" when "
     "there is nothing more to undo."},
    {"redo", &QuelmWidget::redo,
     "Does again what <tt>undo</tt> took back, one step or the numeric argument's "
     "count of steps. Shows \"Top of Undo Stack\" when there is nothing more to redo."},
    {"undo-history", &QuelmWidget::undo_hist, ""},
    {"load-file", &QuelmWidget::load_file_cmd,
     "Loads a file into the current tab, in place of its buffer, asking for its name "
     "in the prompt line (or with the system's file chooser when "
     "<tt>use_native_fsel</tt> is set). The file's encoding, line ends, compression "
     "and cipher are recognised and shown in the banner, and its mode is chosen from "
     "its name or content. With the numeric argument 0 a missing file gives an empty "
     "buffer of that name; with 4 the file is loaded raw in the Fundamental mode. A "
     "file already open in another tab is shown there instead, unless "
     "<tt>multiple_edit</tt> is set: then this copy is read-only. Folders, pipes and "
     "devices are refused. A file that cannot be read whole (a damaged compressed "
     "file, an enciphered one without its key) leaves the buffer read-only."},
    {"load-same-file", &QuelmWidget::load_same_file,
     "Loads the buffer's file again from the disk, dropping the changes not saved; in "
     "an untitled buffer it asks for a file as <tt>load-file</tt> does."},
    {"open-file", &QuelmWidget::open_file,
     "Offers the files edited recently in the prompt line and opens the one chosen "
     "where it was left: at its cursor position, with its mark and top line and its "
     "window geometry. Typing the start of a name (its base name is enough) narrows the "
     "list, and <kbd>Return</kbd> opens the file the line names; with nothing typed it "
     "opens nothing. Works in a window with a single tab."},
    {"read-file", &QuelmWidget::read_file,
     "Opens a file in a new tab of the window, asking for its name. In an empty "
     "untitled buffer the file is loaded in place. With the numeric argument 0, a "
     "missing file gives a new buffer of that name."},
    {"insert-file", &QuelmWidget::insert_file,
     "Inserts the contents of a file at point, asking for its name. The text is "
     "converted from the file's own encoding; the buffer keeps its own encoding, line "
     "ends, compression and cipher. One <tt>undo</tt> takes the whole insertion back."},
    {"grep-file", &QuelmWidget::grep_file,
     "Asks for a regular expression and opens, each in a tab, the files of the "
     "buffer's directory that hold a line beginning with a match, with point on the "
     "first such line; files already open are reused. In a mode with <tt>suffix</tt> "
     "patterns only the files they match are searched. Only regular files are read, "
     "and a line's end is not part of it (<tt>$</tt> matches there). The status line "
     "tells how many files matched."},
    {"write-file", &QuelmWidget::write_file,
     "Saves the buffer under a new name, asking for it, and the buffer takes that "
     "name. The file is written in the encoding, line ends and storage form shown in "
     "the banner. It can be undone: undo brings back the old name and what the file "
     "held before. When the file cannot be written, the buffer keeps its old name and "
     "stays modified."},
    {"save-same-file", &QuelmWidget::save_same_file,
     "Saves the buffer to its file, in the encoding, line ends, compression and "
     "cipher shown in the banner. An untitled buffer asks for a name. When another "
     "program has changed the file since it was loaded, you are asked before it is "
     "overwritten. A read-only buffer is not saved. When the file cannot be written (a "
     "full disk), the old file stays as it was and the buffer stays modified."},
    {"save-macro", &QuelmWidget::save_macro,
     "Saves the keyboard macro to a file, asking for its name, as a user command "
     "<tt>saved-macro</tt> written in the configuration language: it can be read back "
     "with <tt>load-macro</tt>, or edited and copied into the configuration file "
     "under a name of its own."},
    {"load-macro", &QuelmWidget::load_macro,
     "Reads a keyboard macro saved by <tt>save-macro</tt>, asking for the file, so "
     "that <tt>exec-macro</tt> runs it. Other user commands defined in the file "
     "become available too."},
    {"export-to-PDF", &QuelmWidget::export_to_PDF,
     "Prints the buffer to an A4 PDF file, with the PDF fonts and colours of its styles, "
     "a frame and page numbers, asking for the file name (the buffer's name with its "
     "suffix replaced by <tt>.pdf</tt> is proposed); a text argument names the file. "
     "Lines longer than the page are cut, not folded. The options <tt>pdf_fontsize</tt>, "
     "<tt>pdf_hmargin</tt>, <tt>pdf_vmargin</tt> (in millimetres), <tt>pdf_frame</tt> and "
     "<tt>pdf_page_num</tt> set the page. A file that cannot be written is left as it "
     "was. An enciphered buffer is not exported, since the PDF file would hold its text "
     "in plain."},
    {"view-PDF", &QuelmWidget::view_PDF,
     "Prints the buffer as <tt>export-to-PDF</tt> does to the temporary file "
     "<tt>/tmp/_quelm.pdf</tt>, readable by the user alone (to a private file of the "
     "user's when another user holds that name), and shows it with the viewer command "
     "named by the option <tt>pdf_viewer_cmd</tt>, which gets the file's path as its last "
     "argument. Fails with \"No PDF viewer defined.\" when the option is empty; a viewer "
     "that cannot be started is reported in the status line."},
    {"forward-search", &QuelmWidget::forward_search_cmd,
     "Searches forward as you type: each character added to the pattern in the prompt "
     "line moves point to the next match at once. <kbd>^N</kbd> or <kbd>Down "
     "Arrow</kbd> goes to the next match, <kbd>^P</kbd> or <kbd>Up Arrow</kbd> to the "
     "previous one; <kbd>Return</kbd> ends the search where it is (with no character "
     "typed, it searches once for the pattern offered) and <kbd>^G</kbd> aborts it, "
     "leaving point where the search brought it. Each edit of the pattern searches "
     "again from where the search started or from the match that <kbd>^N</kbd> or "
     "<kbd>^P</kbd> reached. Case and accents are ignored when the option <tt>case_sensitive</tt> "
     "is off, and with <tt>highlight_all_found</tt> every match is marked. The last "
     "pattern is offered again next time.",
     CommandKind::SEARCH | CommandKind::STEP_BY_STEP},
    {"backward-search", &QuelmWidget::backward_search_cmd,
     "Asks for a pattern and moves point back to its previous occurrence. Case and "
     "accents are ignored when the option <tt>case_sensitive</tt> is off. Fails with "
     "\"Search Fails\" when the pattern does not occur before point.",
     CommandKind::SEARCH | CommandKind::STEP_BY_STEP},
    {"forward-regexp-search", &QuelmWidget::forward_regexp_search,
     "Asks for a regular expression and moves point to the end of its next match; a "
     "match never spans lines. An empty expression searches for the last one again, "
     "and an empty match where point stands moves point one character on. A "
     "malformed expression or no match is reported in the status line.",
     CommandKind::SEARCH | CommandKind::STEP_BY_STEP},
    {"backward-regexp-search", &QuelmWidget::backward_regexp_search,
     "Asks for a regular expression and moves point back to the start of its previous "
     "match: the first match of the nearest line before point that has one.",
     CommandKind::SEARCH | CommandKind::STEP_BY_STEP},
    {"forward-search-emoji", &QuelmWidget::search_forward_emoji,
     "Moves point to the next emoji in the buffer."},
    {"backward-search-emoji", &QuelmWidget::search_backward_emoji,
     "Moves point back to the previous emoji in the buffer."},
    {"query-replace", &QuelmWidget::query_replace,
     "Replaces occurrences of a pattern one by one, asking for the pattern and its "
     "replacement. At each occurrence press <kbd>Space</kbd> to skip it, "
     "<kbd>Return</kbd> to replace it, <kbd>^R</kbd> to replace it and all the "
     "following ones, <kbd>^L</kbd> to replace it and stop, <kbd>^U</kbd> to undo the "
     "last replacement, and <kbd>^G</kbd> to stop. Each replacement is an undo step of "
     "its own, those that <kbd>^R</kbd> makes too. With an argument (as bound to "
     "<kbd>Esc $</kbd>) the pattern is a regular expression and the replacement may "
     "use <tt>&amp;</tt> for the whole match and <tt>\\1</tt> to <tt>\\9</tt> for its "
     "groups. A character of several bytes is never cut in two. The status line tells "
     "how many occurrences were replaced."},
    {"default-search", &QuelmWidget::default_forward_search_cmd,
     "Starts an incremental search whose pattern already holds the key typed. Bound "
     "to the keys of a prefix that have no command of their own, it lets the key "
     "begin the search at once. It is otherwise the same as <tt>forward-search</tt>.",
     CommandKind::UNLISTED},
    {"close-window", &QuelmWidget::close_window, "Closes (destroys) the current window.",
     CommandKind::CLOSES_WINDOW},
    {"unclose-window", &QuelmWidget::unclose_window,
     "Brings back a buffer that was closed during this session: the prompt line lists "
     "their names, and the one chosen reopens in a new tab from its undo log, with "
     "its text, file name and cursor, and its undo history intact. When the file is "
     "meanwhile open elsewhere, the restored buffer is made read-only."},
    {"new-window", &QuelmWidget::new_window, "Creates a new editing window."},
    {"adjust-window-size", &QuelmWidget::adjust_window_size,
     "Fits the width of the window to the longest line shown. With the numeric "
     "argument 4 the window takes the standard width, with 16 the standard width and "
     "height, with 64 also the height of a short buffer; any other number above 16 "
     "sets the width to that many columns. With the argument <tt>awm</tt>, folded "
     "lines are measured unfolded. The window never grows wider than the screen."},
    {"toggle-split-window", &QuelmWidget::split_window,
     "Splits the tab into two panes, one above the other, showing the same buffer, so "
     "that two places of a file can be seen at once; given again in either pane, it "
     "joins them back into one."},
    {"toggle-pane", &QuelmWidget::toggle_pane,
     "Moves the keyboard focus to the other pane of a split tab."},
    {"tab-to-window", &QuelmWidget::tab_to_window,
     "Moves the current tab to a new separate window. Does nothing if the current "
     "window has only one tab."},
    {"window-to-tab", &QuelmWidget::window_to_tab,
     "Moves the selected window (prompted from the list of all but the current "
     "window) into a new tab inside the current editing window. Does nothing if the "
     "selected window has already more than one tab."},
    {"new-tab", &QuelmWidget::new_tab, "Creates a new tab inside the current editing window."},
    {"select-next-tab", &QuelmWidget::select_next_tab,
     "Shows the next tab of the window. Shows \"No next tab\" in the last one."},
    {"select-prev-tab", &QuelmWidget::select_prev_tab,
     "Shows the previous tab of the window. Shows \"No previous tab\" in the first "
     "one."},
    {"select-window", &QuelmWidget::select_window,
     "Offers the other editing windows by the names of their files in the prompt "
     "line, and raises the one chosen, moving the pointer into it."},
    {"quit-the-editor", &QuelmWidget::quit_the_editor,
     "Makes a snapshot of the Quelm windows, then terminates the quelm server "
     "(destroying all the editing windows)."},
    {"restart-the-editor", &QuelmWidget::restart_the_editor,
     "Makes a snapshot of the Quelm windows, then re-exec the quelm server to "
     "re-interpret the startup file."},
    {"change-tab-equivalent", &QuelmWidget::change_tab_equivalent,
     "Sets the width of a tab character to the numeric argument's count of columns, "
     "from 2 to 25; with no argument (or 1) the default width comes back."},
    {"set-crypt-key", &QuelmWidget::set_crypt_key,
     "Asks for the key that enciphers the buffer's file; the characters typed are "
     "shown as stars. Once a key is set, turn on the cipher in the banner's storage "
     "button and the file is saved enciphered; an enciphered file asks for its key "
     "when it is loaded."},
    {"process-buffer", &QuelmWidget::process_buffer,
     "Saves the buffer when it is modified, then runs the mode's "
     "<tt>process_command</tt> (a compiler, a formatter) in the file's directory, "
     "with <tt>%f</tt> standing for the file name and <tt>%b</tt> for the file name "
     "without its suffix, each passed to the shell as one word. An untitled buffer is "
     "not processed. The status line tells whether it succeeded."},
    {"line-counter", &QuelmWidget::line_counter,
     "Shows the number of lines of the buffer, the line of point, the number of words "
     "and the size in bytes. In folded text only real line ends count."},
    {"word-counter", &QuelmWidget::word_counter,
     "Shows the number of words in the selection, or, when nothing is selected, in "
     "the region between point and the mark."},
    {"repeat-command", &QuelmWidget::repeat_command,
     "Runs the last command again, with the same argument; with a numeric argument "
     "<i>n</i>, <i>n</i> times. After a search, it searches for the same pattern "
     "again.",
     CommandKind::NOT_RECORDED},
    {"start-macro-learn", &QuelmWidget::start_macro_learn,
     "Starts recording a keyboard macro: the commands given from now on are "
     "remembered, until <tt>stop-macro-learn</tt>, and the banner shows that "
     "recording is on. Typed text and repeated motions are stored compactly.",
     CommandKind::NOT_RECORDED},
    {"stop-macro-learn", &QuelmWidget::stop_macro_learn,
     "Stops recording the keyboard macro started by <tt>start-macro-learn</tt>. The "
     "macro can then be run with <tt>exec-macro</tt> or saved with "
     "<tt>save-macro</tt>.",
     CommandKind::NOT_RECORDED},
    {"exec-macro", &QuelmWidget::exec_macro,
     "Runs the keyboard macro last recorded or loaded; with a numeric argument "
     "<i>n</i>, <i>n</i> times. Each run is one undo step. A command of the macro "
     "that fails stops it."},
    {"exec-user-cmd", &QuelmWidget::exec_user_cmd,
     "Runs the user command whose name is its argument: a list of commands defined "
     "with <tt>defcmd</tt> in the configuration file, run as one undo step. Bind it "
     "to a key with the name in parentheses, for example "
     "<tt>exec-user-cmd(my-command)</tt>. A step written with the numeric argument 0 "
     "takes the one given to the user command; the clipboard is left as it was.",
     CommandKind::BY_ARGUMENT},
    {"center-curline", &QuelmWidget::center_curline,
     "Scrolls the text so that the line of point is in the middle of the window. With "
     "the numeric argument 4 the line goes to the top of the window, with 16 to the "
     "bottom, with any other number to that row."},
    {"copy-top-kill-stack", &QuelmWidget::copy_top_kstack,
     "Copies the text on top of the kill stack, the last text killed or copied, to "
     "the clipboard, to be pasted into another program."},
    {"copy-line", &QuelmWidget::copy_line,
     "Copies the current line onto the kill stack without changing the text, to be "
     "inserted elsewhere with <tt>yank</tt>. With the argument <tt>clipboard</tt> the "
     "line also goes to the clipboard."},
    {"copy-point-mark", &QuelmWidget::copy_point_mark,
     "Copies the region, the text between point and the mark, onto the kill stack "
     "without changing the text. With the argument <tt>clipboard</tt> it also goes to "
     "the clipboard. The status line tells how many characters were copied."},
    {"pop-kill-stack", &QuelmWidget::pop_kill_stack,
     "Drops the item on top of the kill stack, or the numeric argument's count of "
     "items, so that <tt>yank</tt> reaches the older ones."},
    {"multiplier", &QuelmWidget::multiplier,
     "Gives a numeric argument to the next command. Bound to <kbd>^U</kbd>, each "
     "press multiplies the argument by 4 (<kbd>^U ^U ^F</kbd> moves 16 characters); "
     "bound to the digits after <kbd>Esc</kbd>, the digits typed form the number "
     "(<kbd>Esc 1 2 ^F</kbd> moves 12 characters).",
     CommandKind::NOT_RECORDED | CommandKind::NUMERIC_ARGUMENT},
    {"debug", &QuelmWidget::debug, ""},
    {"key-stroke", &QuelmWidget::key_stroke, ""},
    {"select-mode", &QuelmWidget::select_mode,
     "Offers the names of the modes in the prompt line and applies the one chosen to "
     "the buffer: its colours, key table, indentation and dictionaries. With spelling "
     "marks on, the buffer is checked again with the new mode's dictionaries."},
    {"unmodify-buffer", &QuelmWidget::unmodify_buffer,
     "Marks the buffer as unmodified, so that closing it asks no question. The text "
     "is not changed."},
    {"binary-display", &QuelmWidget::octal_display,
     "Switches the display between text and the raw bytes of the buffer: printable "
     "characters are shown spaced out and every other byte as its octal code. Binary "
     "files are shown this way."},
    {"show-help", &QuelmWidget::show_help, "Opens this manual."},
    {"explain-key", &QuelmWidget::explain_key,
     "Shows the name and the documentation of the command bound to the next key or "
     "key sequence typed, with the other keys bound to it.",
     CommandKind::NOT_RECORDED},
    {"fix-spelling", &QuelmWidget::alternate_spelling,
     "Proposes corrections for the word at point or just before it, from the mode's "
     "dictionaries: its accent variants and the words one typing slip away (two "
     "letters swapped, a letter changed, missing or too many). A single candidate "
     "replaces the word at once; several are offered to choose from in the prompt "
     "line. A correct word gives \"Correct spelling.\""},
    {"check-spelling", &QuelmWidget::check_spelling,
     "Checks the spelling of the whole buffer against the mode's dictionaries and "
     "underlines the words found wrong: misspelled words, words with wrong accents, "
     "words with several possible spellings and words of the other language each in "
     "their own colour. A word that differs by its accents from a single dictionary "
     "word near point is corrected at once."},
    {"toggle-check-spelling", &QuelmWidget::toggle_check_spelling,
     "Turns the spelling marks on or off. On, the buffer is checked at once and every "
     "word typed is checked as you go; the banner shows the flag of the language in "
     "use. Fails when the mode has no dictionary."},
    {"add-word-to-dict", &QuelmWidget::add_to_dict,
     "Adds the word at point to the mode's personal dictionary, so that it is no "
     "longer marked as misspelled in any mode that shares that dictionary, and checks "
     "the buffer again while its spelling marks are on."},
    {"unbound-command", &QuelmWidget::invalid_command,
     "The command of every key that has no binding: it does nothing but show "
     "\"Invalid Command\".",
     CommandKind::UNBOUND},
    {"toggle-line-numbers", &QuelmWidget::toggle_line_numbers,
     "Shows or hides the line numbers in a column at the left of the text."},
    {"change-fontsize", &QuelmWidget::change_fontsize,
     "Makes the text one point larger, or with the argument <tt>-</tt> one point "
     "smaller; the window then resizes in whole character cells. The status line "
     "shows the new size."},
    {"toggle-auto-mode", &QuelmWidget::toggle_auto_mode,
     "Switches between the mode chosen for the file and the plain Fundamental mode, "
     "for instance to see a file without its colours. The mode is given back when the "
     "command is given again."},
    {"toggle-word-replace-mode", &QuelmWidget::toggle_word_replace_mode,
     "Enters or leaves word-replace mode, in which typed characters overwrite the "
     "letters of words but are inserted between words: handy to correct a word in "
     "place. Any command other than typing leaves the mode.",
     CommandKind::IN_WORD_REPLACE},
    {"toggle-replace-mode", &QuelmWidget::toggle_replace_mode,
     "Switches between insert mode and replace mode, in which typed characters "
     "overwrite the text instead of pushing it right. The banner shows the current "
     "mode."},
    {"toggle-read-only", &QuelmWidget::toggle_read_only,
     "Makes the buffer read-only, so that no command can change it, or writable "
     "again. The banner shows the state. Making the configuration file writable stops "
     "the editing of options from the manual, so that the two do not clash."},
    {"prefix", &QuelmWidget::prefix,
     "Leads a key sequence: the next key is looked up in the table of the keys that follow "
     "this one, and the numeric argument waits for that key. The key tables bind it themselves "
     "to every key that begins a longer sequence; no binding text or user command names it.",
     CommandKind::NOT_RECORDED | CommandKind::NUMERIC_ARGUMENT | CommandKind::UNLISTED |
         CommandKind::LEADS_SEQUENCE | CommandKind::HIDDEN},
    {nullptr, nullptr, nullptr},
};
