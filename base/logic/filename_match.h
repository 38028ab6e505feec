// Glob matching of file names against blank-separated suffix patterns (no toolkit).
#pragma once

#include <string_view>

namespace filename_match {

// '*' any run of bytes ('*' that ends the pattern also matches nothing; a '*'
// followed by more pattern needs at least one byte of name left), '?' any one
// byte, "[a-cx]" one byte of the class (no negation; a class opening with ']'
// is empty), a '[' without a later ']' is an ordinary byte. Case-exact. Runs
// in time proportional to pattern length times name length.
bool match(std::string_view pattern, std::string_view name);

// True when name matches one of the patterns separated by blanks (spaces or
// tabs). Several blanks in a row give an empty pattern, which matches only an
// empty name.
bool match_suffixes(std::string_view patterns, std::string_view name);

}  // namespace filename_match
