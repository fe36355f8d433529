// Full paths and their parts. "/" is the only separator and letter case is kept.
#include <unistd.h>

#include <cerrno>

#include "host/host.h"

namespace qlmr {
namespace {

// The current directory, or the empty text when the system cannot tell it (a
// directory that was removed): the path then stays relative, which still names the
// same file, where guessing "/" would not.
std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  while (true) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.data()));
      return buffer;
    }
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string ExpandPath(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::string full;
  if (!absolute) {
    full = CurrentDirectory();
    if (!full.empty()) full += '/';
  }
  full += path;
  const bool rooted = !full.empty() && full.front() == '/';
  const bool trailingSlash = full.empty() || full.back() == '/';

  std::vector<std::string_view> components;
  std::string_view rest = full;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (component.empty() || component == ".") continue;
    if (component != "..") {
      components.push_back(component);
    } else if (!components.empty() && components.back() != "..") {
      components.pop_back();
    } else if (!rooted) {
      components.push_back(component);  // only when the current directory was unknown
    }
  }

  std::string result = rooted ? "/" : "";
  for (size_t index = 0; index < components.size(); ++index) {
    if (index > 0) result += '/';
    result += components[index];
  }
  if (result.empty()) result.push_back('.');
  if (trailingSlash && result.back() != '/') result += '/';
  return result;
}

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  parts.directory = path.substr(0, nameStart);
  const std::string_view bareName = path.substr(nameStart);
  // A leading "." belongs to the name: ".profile" is a hidden name, not an extension.
  const size_t dot = bareName.size() > 1 ? bareName.find('.', 1) : std::string_view::npos;
  parts.name = bareName.substr(0, dot);
  if (dot != std::string_view::npos) parts.extension = bareName.substr(dot);
  return parts;
}

}  // namespace qlmr
