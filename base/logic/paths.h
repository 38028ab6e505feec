// Path helpers: the home directory, "~" and "~user" expansion, normalising, and the path a
// name stands for, from a start directory.
#pragma once

#include <optional>
#include <string>

namespace paths {

// The user's home directory: HOME, or the password database's entry when HOME
// is unset or empty; "" when neither gives one.
std::string home_dir();

// A leading "~" (alone or before '/') replaced by home; other names, "~user" among them,
// unchanged. For a home the caller holds (the program's own, or a test's).
std::string expand_home(const std::string& name, const std::string& home);

// The reverse, for showing a path: path with a leading home (a whole component) written
// "~"; unchanged when it lies outside home or home is empty or "/".
std::string shorten_home(const std::string& path, std::string home);

// Expands a leading "~" or "~/rest" to the home directory and "~user" or
// "~user/rest" to that user's. False, with name unchanged, when name does not
// begin with '~', the user is unknown ("~nobody/x" stays a name), or there is
// no home directory.
bool expand_tilde(std::string& name);

// Removes empty and "." components, lets ".." take back one component (never
// above the start: "/.." is "/") and drops a trailing '/'. A relative path stays
// relative ("" for one that vanishes).
std::string normalise(const std::string& path);

// name with "~" expanded, made absolute against dir (a relative or empty dir
// lies under the current directory) and normalised.
std::string absolute(const std::string& name, const std::string& dir = "");

// The path that name, given in dir, stands for, as the program takes the names of files: dir +
// '/' + name with "~" and "~user" expanded, made absolute and normalised. A null dir is start (the
// directory relative names are taken from; empty: the current directory), a relative one lies
// under it; a null name is dir itself. A name opening with '[' is taken whole, as an absolute one.
// Nothing when the result is longer than a path may be: a cut path would name another file.
std::optional<std::string> resolve(const std::string& start, const char* dir, const char* name);

// The current directory, read with getcwd (a string, any length); "" when
// unreadable.
std::string current_dir();

}  // namespace paths
