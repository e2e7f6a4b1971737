/*
 * Looks an editor key up in one table, whose entries either do the work at once or only name what
 * the editor has to do next. Update and Leave are such answers: nothing is written or ended here,
 * so the caller must act on them. The key bar labels come from the same table.
 */
#include "views/edit_keys.h"

#include "console/help.h"
#include "crypt/crypt.h"
#include "file/edit_session.h"
#include "program/program.h"
#include "program/status_line.h"

namespace zarn {

namespace {

using SharedEditCommand = Command<EditKey (*)(Program& p, uint32_t current, const char* helpSection)>;

constexpr SharedEditCommand SharedEditCommands[] = {
    {KeyF(1), [](Program& p, uint32_t, const char*) { ShowInfo(p); return EditKey::Done; }, {"Info"}},
    {KeyF(8), [](Program& p, uint32_t, const char*) { CryptEditor(p); return EditKey::Done; }, {"SetCry"}},
    {KeyF(9), [](Program&, uint32_t, const char*) { return EditKey::Update; }, {"Update"}},
    // Truncation writes the shortened file through Update; a refusal keeps the session.
    {KeyF(10),
     [](Program& p, uint32_t current, const char*) {
       return TruncateAtOffset(p, current) ? EditKey::Update : EditKey::Done;
     },
     {"Trunc"}},
    {KeyEsc, [](Program&, uint32_t, const char*) { return EditKey::Leave; }},
    {KeyAltH,
     [](Program& p, uint32_t, const char* helpSection) {
       ShowHelp(p, helpSection);
       return EditKey::Done;
     }},
};

}  // namespace

// `current` matters only to truncation and `helpSection` only to help; a key outside the table
// comes back as NotShared.
EditKey HandleSharedEditKey(Program& p, KeyCode key, uint32_t current, const char* helpSection) {
  const SharedEditCommand* c = FindCommand(SharedEditCommands, key);
  return c ? c->run(p, current, helpSection) : EditKey::NotShared;
}

// Esc and Alt-H have no label in the table.
KeyBarBuilder& AddSharedEditLabels(KeyBarBuilder& bars) { return bars.AddTable(SharedEditCommands); }

}  // namespace zarn
