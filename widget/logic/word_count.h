// Word counts of the line-counter and word-counter commands. No toolkit header here.
#pragma once

#include <cstddef>

namespace word_count {

// Words as line-counter sees them, in [begin, end): runs of letters (ASCII, Latin-1
// and characters kept as UTF-8 that are letters of another script) and underscores that begin after
// a TAB, newline, blank, double quote, apostrophe or '(' (before is the byte preceding begin) and
// end at a TAB, newline, blank, '!', double quote, apostrophe, ')', ',', '.', ';' or '?' (after is
// the byte that follows the range).
int prose_words(const unsigned char* begin, const unsigned char* end, unsigned char before,
                unsigned char after);

// Words as word-counter sees them, in [begin, end): runs of bytes above 32 that
// begin after a TAB, newline or blank and are followed by one inside the range.
int blank_words(const unsigned char* begin, const unsigned char* end, unsigned char before);

// Lines of a text whose soft breaks (newlines with attribute soft_break) do not
// count: hard newlines in [begin, end) plus one.
int hard_lines(const unsigned char* begin, const unsigned char* end, const unsigned char* attrs,
               unsigned char soft_break);

}  // namespace word_count
