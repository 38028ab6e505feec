// Path helpers: the home directory, "~" and "~user" expansion, normalising, and the path a
// name stands for, from a start directory.
#include "base/logic/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace paths {

std::string home_dir() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  struct passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

std::string expand_home(const std::string& name, const std::string& home) {
  if (name.empty() || name[0] != '~') return name;
  if (name.size() > 1 && name[1] != '/') return name;
  return home + name.substr(1);
}

std::string shorten_home(const std::string& path, std::string home) {
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (home.empty() || home == "/" || path.compare(0, home.size(), home) != 0) return path;
  if (path.size() != home.size() && path[home.size()] != '/') return path;
  return "~" + path.substr(home.size());
}

bool expand_tilde(std::string& name) {
  if (name.empty() || name[0] != '~') return false;
  size_t slash = name.find('/');
  std::string user = name.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  std::string rest = slash == std::string::npos ? "" : name.substr(slash);
  std::string home;
  if (user.empty()) {
    home = home_dir();
  } else if (struct passwd* pw = getpwnam(user.c_str())) {
    home = pw->pw_dir ? pw->pw_dir : "";
  }
  if (home.empty()) return false;
  name = home + rest;
  return true;
}

std::string normalise(const std::string& path) {
  if (path.empty()) return path;
  bool absolute = path[0] == '/';
  // Rooted, ".." can never climb past the start, as in the file system; the
  // root is taken off again for a relative path.
  std::filesystem::path p = std::filesystem::path(absolute ? path : "/" + path).lexically_normal();
  std::string out = p.string();
  // lexically_normal keeps a final separator ("/a/b/" stays so) and leaves "//"
  // at the start as it was.
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  size_t lead = out.find_first_not_of('/');
  out.erase(0, lead == std::string::npos ? out.size() - 1 : lead - 1);
  if (!absolute) out.erase(0, 1);
  return out;
}

std::string absolute(const std::string& name, const std::string& dir) {
  std::string n = name;
  expand_tilde(n);
  if (!n.empty() && n[0] == '/') return normalise(n);
  std::string d = dir;
  if (d.empty() || d[0] != '/') d = current_dir() + "/" + d;
  return normalise(d + "/" + n);
}

std::optional<std::string> resolve(const std::string& start, const char* directory,
                                   const char* name) {
  const std::string from = start.empty() ? current_dir() : start;
  std::string d = directory ? directory : from;
  if (!d.empty() && d[0] != '/') d = from + "/" + d;  // under the start directory
  std::string n = name ? name : "";
  // A name opening with '[' is taken whole, as an absolute one.
  std::string out = !n.empty() && n[0] == '[' ? normalise(n) : absolute(n, d.empty() ? from : d);
  if (out.size() >= PATH_MAX) return std::nullopt;  // a cut path would name another file
  return out;
}

std::string current_dir() {
  std::vector<char> buf(4096);
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return buf.data();
    if (errno != ERANGE || buf.size() > (1u << 20)) return "";
    buf.resize(buf.size() * 2);
  }
}

}  // namespace paths
