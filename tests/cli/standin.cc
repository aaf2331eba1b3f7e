// Launcher of a simulated host's stand-in tool.
//
// A script started through its "#!" line loses its argument vector's element 0, which the
// command-line tests check word by word. This launcher is installed at the tool's path instead
// and hands the whole vector, element 0 included, to the recorder script, together with the
// environment exactly as received (the interpreter adds variables of its own at start-up).
// It opens no descriptor of its own, so the recorder sees exactly what the caller left open.
#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kRecorder = "/simhost/standin.py";

}  // namespace

int main(int argc, char** argv) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length < 0) {
    perror("standin: /proc/self/exe");
    return 126;
  }
  self[length] = '\0';

  std::size_t variables = 0;
  while (environ[variables] != nullptr) ++variables;
  const std::string count = std::to_string(variables);

  std::vector<const char*> words{kPython, "-I", "-S", kRecorder, self, count.c_str()};
  for (std::size_t i = 0; i < variables; ++i) words.push_back(environ[i]);
  for (int i = 0; i < argc; ++i) words.push_back(argv[i]);
  words.push_back(nullptr);
  execv(kPython, const_cast<char* const*>(words.data()));
  perror("standin: /usr/bin/python3");
  return 126;
}
