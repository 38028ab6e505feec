// Test environment: a private HOME per test process and a clean widget state.
#pragma once
#include <string>

namespace quelm_test {
// Gives the process a fresh temporary HOME and resets the widget's statics.
void prepare_environment();
// A new empty directory below the test's temporary area.
std::string make_temp_dir(const char* stem = "dir");
// Reads a whole file; empty when it cannot.
std::string read_file(const std::string& path);
bool write_file(const std::string& path, const std::string& data);
}  // namespace quelm_test
