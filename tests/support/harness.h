// Test support: temporary directories with real files, and a whole program
// running on a virtual console.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/virtual_console.h"
#include "program/program.h"

namespace zarn::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) const;
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
// A file of the source tree's data/ folder (the shipped configuration and help).
inline std::string SourceData(const std::string& name) { return std::string(ZARN_SOURCE_DIR) + "/data/" + name; }
std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1);  // deterministic pseudo-random bytes

// A program on a virtual console. The program path points into the temporary
// directory, so no configuration or help file is found unless a test writes
// one; no per-user configuration file is looked for unless a test sets
// `userConfigFile`.
struct Scenario {
  // A Then the program never reached fails the test at the end (a check
  // that never ran proves nothing); NotReached marks a point it must not reach.
  explicit Scenario(int rows = 25, int cols = 80);
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;
  TempDir dir;
  VirtualConsole console;
  std::unique_ptr<Program> program;
  std::string programPath;

  // Runs the whole program with these arguments (file names, options) until
  // the key script runs out (a quiet end) or the program leaves.
  std::string Run(const std::vector<std::string>& args);

  // Sets up the program as start-up does and opens `file`, without running a
  // view: for tests of single operations.
  void Open(const std::string& file);

  Program& p() { return *program; }
  std::string Row(int r) const { return console.RowText(r); }
};

}  // namespace zarn::test
