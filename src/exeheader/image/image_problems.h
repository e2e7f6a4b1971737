// What a parser found wrong in an image: short phrases shown under the
// header window's fields, each once.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

struct ImageProblems {
  std::vector<std::string> list;

  void Add(std::string_view text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.emplace_back(text);
  }
  bool Has(std::string_view text) const { return std::find(list.begin(), list.end(), text) != list.end(); }
  bool empty() const { return list.empty(); }
};

}  // namespace zarn
