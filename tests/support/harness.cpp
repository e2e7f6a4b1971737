/*
 * Gives each test its own directory of real files and a program wired to a scripted console. Run
 * passes arguments through the complete start-up and session, while Open performs just the setup
 * steps and opens one file, leaving the test to call single operations. Both keep the program's
 * own paths inside the temporary directory, which is deleted with the Scenario.
 */
#include "support/harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "file/opened_file.h"
#include "session/settings_apply.h"
#include "session/startup.h"

namespace zarn::test {

TempDir::TempDir() {
  char tmpl[] = "/tmp/zarn-test-XXXXXX";
  // mkdtemp writes the final name over the X characters, so the template has to be a writable
  // array.
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::string f = File(name);
  std::ofstream out(f, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return f;
}

std::string TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  return Write(name, std::string(bytes.begin(), bytes.end()));
}

std::string TempDir::Read(const std::string& name) const { return ReadFileBytes(File(name)); }

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 12345;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the byte comes from bits 16
    // to 23.
    b = static_cast<uint8_t>(x >> 16);
  }
  return v;
}

Scenario::Scenario(int rows, int cols) : console(rows, cols), program(new Program(console)) {
  programPath = dir.File("zarn");
  console.onUnreachable = [](const std::string& what) { ADD_FAILURE() << "reached: " << what; };
}

Scenario::~Scenario() {
  if (size_t n = console.pendingChecks())
    ADD_FAILURE() << n << " scripted check(s) never reached: the program ended or stopped reading keys before them";
}

std::string Scenario::Run(const std::vector<std::string>& args) {
  // ParseOptions expects the program name in front of the real arguments.
  std::vector<std::string> a = {programPath};
  a.insert(a.end(), args.begin(), args.end());
  return RunProgram(*program, a, programPath);
}

void Scenario::Open(const std::string& file) {
  Program& pr = *program;
  // The screen has to be allocated to the console's size before the title and the file are shown
  // on it.
  pr.screen.Allocate(console.Rows(), console.Cols());
  console.SaveUserScreen();
  pr.screenSaved = true;
  PrepareBuffers(pr);
  ApplyGlobalSettings(pr);
  pr.helpFileName = dir.File("zarn.HLP");
  ShowTitle(pr);
  OpenFile(pr, file, false);
}

}  // namespace zarn::test
