/*
 * Finds a key common to the views in one table and runs its entry, which answers whether the view
 * redraws, keeps its screen or ends for another mode. Entries that need the program's outer parts
 * call them through p.hooks. The same table gives the key bars their labels.
 */
#include "views/shared_keys.h"

#include "console/help.h"
#include "file/file_list.h"
#include "file/write_guard.h"
#include "program/program.h"
#include "program/status_line.h"

namespace zarn {

namespace {

constexpr SharedKeyResult Redraw{SharedKey::Redraw, 0};
constexpr SharedKeyResult Kept{SharedKey::ScreenKept, 0};
constexpr SharedKeyResult Leave(int mode) { return {SharedKey::Leave, mode}; }

// The help section of each view, by mode 1-3.
const char* const HelpSections[3] = {"[Text]", "[Hex]", "[Code]"};

using SharedCommand = Command<SharedKeyResult (*)(Program& p, uint8_t mode)>;

// The condition belongs to the label, so the three file list keys share it here.
constexpr KeyLabel FileListLabel(const char* text) { return {text, nullptr, LitWhen::SeveralFiles}; }

// Enter turns mode 1 into 2, 2 into 3 and 3 into 1. Help indexes HelpSections with mode - 1, so
// `mode` must be 1 to 3.
constexpr SharedCommand SharedCommands[] = {
    {KeyF(1), [](Program& p, uint8_t) { ShowInfo(p); return Kept; }, {"Info"}},
    {KeyF(4),
     [](Program& p, uint8_t mode) {
       int m = p.hooks.selectMode(p, mode);
       // Without a positive mode from the menu the view stays and draws itself again.
       return m > 0 ? Leave(m) : Redraw;
     },
     {"Mode"}},
    {KeyF(9), [](Program& p, uint8_t) { ChooseFile(p); return Redraw; }, FileListLabel("Files")},
    {KeyF(10), [](Program&, uint8_t) { return Leave(ModeQuit); }, {"Quit"}},
    {KeyCtrlF(4), [](Program& p, uint8_t) { ReRead(p); return Redraw; }, {"ReRead"}},
    {KeyCtrlF(8), [](Program& p, uint8_t) { PreviousFile(p); return Redraw; }, FileListLabel("PrvFil")},
    {KeyCtrlF(9), [](Program& p, uint8_t) { NextFile(p); return Redraw; }, FileListLabel("NxtFil")},
    {KeyCtrlF(10), [](Program& p, uint8_t) { p.hooks.saveState(p); return Kept; }, {"SavSta"}},
    // Text, Hex and Code in turn.
    {KeyEnter, [](Program&, uint8_t mode) { return Leave(mode % 3 + 1); }},
    {KeyEsc,
     [](Program& p, uint8_t) {
       // F10 returns ModeQuit too; this flag is what sets Esc apart.
       p.file.leaving = true;
       return Leave(ModeQuit);
     }},
    {KeyAltH, [](Program& p, uint8_t mode) { ShowHelp(p, HelpSections[mode - 1]); return Kept; }},
    {KeyAltP, [](Program& p, uint8_t) { p.hooks.dumpScreen(p); return Kept; }},
    {KEY_RESIZE, [](Program& p, uint8_t) { p.hooks.resizeScreen(p); return Redraw; }},
};

}  // namespace

SharedKeyResult HandleSharedViewKey(Program& p, KeyCode key, uint8_t mode) {
  const SharedCommand* c = FindCommand(SharedCommands, key);
  // A default result means NotShared, which sends the key back to the view.
  return c ? c->run(p, mode) : SharedKeyResult{};
}

KeyBarBuilder& AddSharedLabels(KeyBarBuilder& bars) { return bars.AddTable(SharedCommands); }

}  // namespace zarn
