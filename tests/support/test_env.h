// Test environment: a private HOME per test process and a clean widget state.
#pragma once
#include <string>

namespace quelm_test {
// Gives the process a fresh temporary HOME and resets the widget's statics.
void prepare_environment();
// Gives the process a fresh temporary HOME (and nothing else); returns it.
std::string prepare_home();
// A new empty directory below the test's temporary area.
std::string make_temp_dir(const char* stem = "dir");
// The same, reachable by other users (for tests that run a child as another user):
// the temporary area may be crossed (0711) and the directory has the given mode.
std::string make_shared_temp_dir(const char* stem, unsigned mode);
// The test process's temporary area (made at the first use, removed at exit).
std::string temp_root();
// Removes the temporary area with everything in it; the process's own only (a
// forked child leaves it to its parent). Called at the end of main and at exit.
void remove_temp_root();
// Removes a directory tree (not following links); true when it is gone.
bool remove_tree(const std::string& path);
// Reads a whole file; empty when it cannot.
std::string read_file(const std::string& path);
bool write_file(const std::string& path, const std::string& data);
}  // namespace quelm_test
