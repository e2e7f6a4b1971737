/*
 * Builds the candidate paths for the help and configuration files in order of preference and picks
 * the first that qualifies. The functions that list places only join strings; the ones that find a
 * file go to the disk. When nothing qualifies, the help lookup still returns a path, while the
 * configuration lookup returns an empty string that callers have to test for.
 */
#include "session/file_places.h"

#include <filesystem>

#include "platform/file_io.h"
#include "session/startup.h"

namespace zarn {

namespace {

bool IsRegularFile(const std::string& name) { return fileio::Stat(name).kind == FileKind::Regular; }

std::string InstalledFile(const std::string& programPath, const char* name) {
  // The ".." is folded in the text alone, without following links: "/usr/bin/zarn" leads to
  // "/usr/share/zarn/zarn.HLP".
  std::filesystem::path dir = std::filesystem::path(programPath).parent_path();
  return (dir / InstalledDataDir / name).lexically_normal().string();
}

}  // namespace

std::vector<std::string> HelpFilePlaces(const std::string& programPath) {
  return {ProgramFilePath(programPath, ".HLP"), InstalledFile(programPath, HelpFileName)};
}

std::string FindHelpFile(const std::string& programPath) {
  std::vector<std::string> places = HelpFilePlaces(programPath);
  for (const std::string& place : places)
    if (IsRegularFile(place)) return place;
  // The list always has two entries, so front() is valid.
  return places.front();
}

std::string UserConfigFile(const char* xdgConfigHome, const char* home) {
  auto join = [](std::string dir, const std::string& rest) {
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    // Trailing slashes are gone by now, so a HOME of "/" gives "/.config/zarn/zarn.INI" with a
    // single slash in front.
    return dir + "/" + rest;
  };
  const std::string file = std::string("zarn/") + ConfigFileName;
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') return join(xdgConfigHome, file);
  if (home != nullptr && home[0] == '/') return join(home, ".config/" + file);
  return std::string();
}

std::vector<std::string> ConfigFilePlaces(const std::string& programPath, const std::string& userConfigFile) {
  std::vector<std::string> places;
  if (!userConfigFile.empty()) places.push_back(userConfigFile);
  places.push_back(ProgramFilePath(programPath, ".INI"));
  return places;
}

std::string FindReadableFile(const std::vector<std::string>& places) {
  for (const std::string& place : places) {
    if (!IsRegularFile(place)) continue;
    // Opening the file is the actual test of whether it can be read; the descriptor is closed at
    // once and only the path is passed on.
    int fd = fileio::OpenReadOnly(place);
    if (fd < 0) continue;
    fileio::Close(fd);
    return place;
  }
  return std::string();
}

}  // namespace zarn
