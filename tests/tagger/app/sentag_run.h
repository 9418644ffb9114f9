// Running the built sentag in a scratch directory of its own: the fixture
// resource set of tests/data/sentag is copied there, its splitter lexicon
// compiled with qxtrie, and the program runs with that directory as its
// working directory (the resource file names its data files relatively).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sentag_test {

inline const std::string kFixtures = std::string(QX_TEST_DATA_DIR) + "/sentag/";
inline const std::string kBanner = "sentag: sentence splitter and part-of-speech tagger\n";

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs program with args in dir; standard input from stdin_path, standard
// output to stdout_path when given (an existing file or descriptor, opened
// without creating it; read-only when stdout_readonly, so that every write
// fails), else captured.
inline Result Run(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, const std::string& stdin_path = "/dev/null",
                  const std::string& stdout_path = "", bool stdout_readonly = false) {
  const std::string out_path = stdout_path.empty() ? dir + "/.stdout" : stdout_path;
  const std::string err_path = dir + "/.stderr";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = open(stdin_path.c_str(), O_RDONLY);
    int out = stdout_path.empty() ? open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                  : open(out_path.c_str(), stdout_readonly ? O_RDONLY : O_WRONLY);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  Result r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (stdout_path.empty()) {
    r.out = ReadFile(out_path);
    std::remove(out_path.c_str());
  }
  r.err = ReadFile(err_path);
  std::remove(err_path.c_str());
  return r;
}

// A scratch directory holding the fixture resource set.
class SentagDir {
 public:
  SentagDir() {
    char pattern[] = "/tmp/sentag_test_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) ADD_FAILURE() << "cannot make a scratch directory";
    dir_ = made ? made : "/tmp";
    for (const char* name : {"resource.xml", "main.lex", "tags.lex", "suffix.rules", "split.txt",
                             "transit.me", "observ.me"})
      WriteFile(path(name), ReadFile(kFixtures + name));
    Result made_trie = Run(QXTRIE_PATH, {"compile", "--splitter", "split.txt", "split.trie"}, dir_);
    if (made_trie.status != 0) ADD_FAILURE() << "qxtrie: " << made_trie.err;
  }
  ~SentagDir() {
    std::string command = "rm -rf '" + dir_ + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
  }
  SentagDir(const SentagDir&) = delete;
  SentagDir& operator=(const SentagDir&) = delete;

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& dir() const { return dir_; }

  // Writes a file into the directory and returns its name there.
  std::string write(const std::string& name, const std::string& text) const {
    WriteFile(path(name), text);
    return name;
  }
  // The fixture resource file with one piece of text replaced.
  std::string resource_variant(const std::string& name, const std::string& from,
                               const std::string& to) const {
    std::string text = ReadFile(kFixtures + "resource.xml");
    size_t at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << "not in resource.xml: " << from;
    else text.replace(at, from.size(), to);
    return write(name, text);
  }

  Result sentag(const std::vector<std::string>& args, const std::string& stdin_path = "/dev/null",
                const std::string& stdout_path = "", bool stdout_readonly = false) const {
    return Run(SENTAG_PATH, args, dir_, stdin_path, stdout_path, stdout_readonly);
  }

 private:
  std::string dir_;
};

}  // namespace sentag_test
