// Test environment helpers.
#include "support/test_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "widget/QuelmWidget.h"

namespace quelm_test {

static std::string temp_root() {
  static std::string root;
  if (root.empty()) {
    const char* t = getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/quelm-test-XXXXXX";
    char* d = mkdtemp(tmpl.data());
    root = d ? d : "/tmp";
  }
  return root;
}

std::string make_temp_dir(const char* stem) {
  static int n = 0;
  std::string dir = temp_root() + "/" + stem + std::to_string(++n);
  mkdir(dir.c_str(), 0700);
  return dir;
}

void prepare_environment() {
  std::string home = make_temp_dir("home");
  setenv("HOME", home.c_str(), 1);
  QuelmWidget::home_dir = home;
  QuelmWidget::reset_statics_for_tests();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool write_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), std::streamsize(data.size()));
  return bool(out);
}

}  // namespace quelm_test
