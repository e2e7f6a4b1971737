// Search and replace are not built yet: their keys beep.
#include "console/window.h"
#include "search/replace.h"
#include "search/search.h"
#include "session/program.h"

namespace zarn {

int Search(Program& p, uint32_t, uint32_t) {
  Beep(p);
  return -2;
}
int NextSearch(Program& p, bool) {
  Beep(p);
  return -2;
}
void ReportSearchResult(Program&, int) {}
int Replace(Program& p, uint32_t, uint32_t) {
  Beep(p);
  return -2;
}

}  // namespace zarn
