// The file prompt's completion rules: how a typed name matches names on disk and in lists
// (case folded or exact, a typed Latin-1 letter meeting its UTF-8 form), and how much of a
// name a typed prefix covers.
#pragma once

#include <cstddef>
#include <string>

namespace file_completion {

// The character as compared: itself when exact, else folded to its unaccented lower case.
unsigned char fold(unsigned char c, bool exact);

// Whether name starts with prefix, character by character as fold compares them. The
// two-byte UTF-8 form of a Latin-1 letter counts as that letter on either side; any other
// character kept as its UTF-8 bytes is compared whole, byte for byte, and is never split.
bool has_prefix(const char* name, const std::string& prefix, bool exact);

// The bytes at the start of name that prefix stands for, compared as has_prefix compares: the
// part of a common prefix that it shares with a further name, or the typed part of a completion.
size_t covered_bytes(const std::string& name, const char* prefix, bool exact);

// A name as the line holds it (the internal code: a typed accented letter is one Latin-1
// byte) in the form file names have on disk, UTF-8. Valid UTF-8 already in it, such as a name
// completed earlier, stays as it is.
std::string disk_name(const std::string& s);

}  // namespace file_completion
