#include "codeview/code_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codeview/code_commands.h"
#include "codeview/code_edit.h"
#include "codeview/code_lines.h"
#include "codeview/code_mode.h"
#include "codeview/disasm/disasm64.h"
#include "codeview/code_mouse.h"
#include "console/help.h"
#include "console/keyboard.h"
#include "console/text_util.h"
#include "console/window.h"
#include "program/address_display.h"
#include "exeheader/header_view.h"
#include "exeheader/image_place.h"
#include "exeheader/symbol_view.h"
#include "file/edit_session.h"
#include "file/file_list.h"
#include "file/opened_file.h"
#include "file/write_guard.h"
#include "hexview/block.h"
#include "hexview/hex_view.h"
#include "navigation/base_dialog.h"
#include "navigation/bookmarks.h"
#include "navigation/goto.h"
#include "program/program.h"
#include "program/status_line.h"
#include "search/replace.h"
#include "search/search.h"
#include "util/hex_digits.h"
#include "views/shared_keys.h"

namespace zarn {

namespace {

// The code-page-866 upper-case letters on the keys Q W E R T Y U I O P A S D
// F G H J K L Z X C V B N M of the Russian layout, and those Latin letters.
constexpr uint8_t CyrillicKeyMap[26] = {0x89, 0x96, 0x93, 0x8A, 0x85, 0x8D, 0x83, 0x98, 0x99,
                                        0x87, 0x94, 0x9B, 0x82, 0x80, 0x8F, 0x90, 0x8E, 0x8B,
                                        0x84, 0x9F, 0x97, 0x91, 0x8C, 0x88, 0x92, 0x9C};
constexpr char LatinKeys[] = "QWERTYUIOPASDFGHJKLZXCVBNM";

// Gives labels to branch targets while the screen is built.
struct LabelSink {
  Program& p;
  explicit LabelSink(Program& prog) : p(prog) {}
  void NoteBranchTarget(uint32_t target, DisasmLine& line) {
    CodeViewState& c = p.code;
    if (c.labelCount >= c.labelLimit || target >= p.file.length || p.edit.active) return;
    c.LabelTable[c.labelCount] = target;
    ++c.labelCount;
    char mark[16];
    std::snprintf(mark, sizeof mark, "---------- (%c)", p.settings.LabelChars[c.labelCount]);
    const int column = p.decoder.codeMode == LongCodeMode ? LabelColumn64(line) : DisasmLabelColumn;
    std::memcpy(line.text + column, mark, std::min<size_t>(std::strlen(mark), DisasmLineSize - 1 - column));
  }
};

uint32_t Span(const Program& p) { return p.screen.geo.CodeScreenBytes; }

// The cursor to the last instruction shown (before the line after the end of
// the file, and above a name row whose instruction is below the screen).
void LastLine(Program& p) {
  CodeViewState& c = p.code;
  if (p.file.length == 0 || c.lastLine < 0) return;
  const int last = InstructionRowAbove(c, c.lastLine + 1);
  if (last < 0) return;
  p.pos.current = c.LineOffsets[last];
  const int before = InstructionRowAbove(c, last);
  if (p.pos.current >= p.file.length && before >= 0) p.pos.current = c.LineOffsets[before];
}

// Whether the screen can scroll back: it does not start with the file's
// first row.
bool CanScrollBack(Program& p) { return !(TopRow(p) == StepBackRows(p, TopRow(p), 1)); }

void Rebuild(Program& p) {
  EnsureInBuffer(p, p.pos.screenTop, Span(p));
  DrawCodeScreen(p, p.pos.screenTop, false);
}

void SaveJump(Program& p) {
  CodeViewState& c = p.code;
  c.ringTop[c.ringIndex] = p.pos.screenTop;
  c.ringCurrent[c.ringIndex] = p.pos.current;
  c.lastSaved = c.ringIndex;
  c.ringIndex = (c.ringIndex + 1) % 16;
}

void JumpBack(Program& p) {
  CodeViewState& c = p.code;
  if (c.lastSaved < 0) return;
  if (--c.ringIndex < 0) c.ringIndex = c.lastSaved;
  p.pos.screenTop = c.ringTop[c.ringIndex];
  p.pos.current = c.ringCurrent[c.ringIndex];
}

// Labels, jump-back and the beep for anything else.
void OtherKey(Program& p, KeyCode key) {
  int c = LabelKey(key);
  const char* chars = p.settings.LabelChars;
  if (c != 0 && c == static_cast<unsigned char>(chars[0])) {
    JumpBack(p);
    return;
  }
  const char* at = c ? std::strchr(chars, c) : nullptr;
  if (!at) {
    Beep(p);
    return;
  }
  int i = static_cast<int>(at - chars) - 1;
  if (i < 0 || i >= MaxLabels || p.code.LabelTable[i] == 0xFFFFFFFF) {
    Beep(p);
    return;
  }
  SaveJump(p);
  p.pos.current = p.pos.screenTop = p.code.LabelTable[i];
}

}  // namespace

int LabelKey(KeyCode key) {
  if (key <= 0 || key > 255) return 0;
  uint8_t c = UpperCaseTable[static_cast<uint8_t>(key)];
  for (int i = 0; i < 26; ++i)
    if (CyrillicKeyMap[i] == c) return LatinKeys[i];
  return c;
}

const uint8_t* CodeBytes(Program& p, uint32_t offset) {
  return p.edit.active ? EditPointer(p, offset) : BufferPointer(p, offset);
}

DisasmEnv CodeEnv(Program& p) {
  DisasmEnv env;
  if (p.edit.active) {
    env.base = p.edit.buffer.data();
    env.baseFileOffset = p.pos.screenTop;
    env.end = p.edit.buffer.data() + p.edit.buffer.size();
  } else {
    env.base = p.rb.data.data();
    env.baseFileOffset = p.pos.bufferTop;
    env.end = p.rb.data.data() + p.rb.data.size();
  }
  env.fileLength = p.file.length;
  env.baseOffset = p.nav.baseOffset;
  env.headerParagraphs = p.headerParagraphs;
  return env;
}

uint64_t DrawCodeLine(Program& p, int row, uint32_t offset, bool draw, int& cursorLine) {
  Screen& s = p.screen;
  DisasmLine line;
  line.Clear();
  uint8_t colours[DisasmLineSize];
  std::memset(colours, s.Attr(Colour::normal), sizeof colours);
  uint32_t length = 1;
  uint32_t fileLength = p.file.length;
  if (offset < fileLength || offset == p.pos.current) {
    if (offset < fileLength) {
      ResetOperandSizes(p.decoder);
      DisasmEnv env = CodeEnv(p);
      env.baseOffset = TargetShift(p, offset);
      const LineInfo decoded = DecodeLine(p.decoder, env, CodeBytes(p, offset), true, line);
      length = static_cast<uint32_t>(decoded.length);
      if (decoded.HasTarget()) {
        const uint32_t target = TargetOffset(p, offset, static_cast<uint32_t>(decoded.target));
        LabelSink(p).NoteBranchTarget(target, line);
        AddTargetName(p, offset, target, line);
      }
    }
    if (draw) {
      uint32_t shown = ShownOffset(p, offset);
      for (int i = 0; i < 8; ++i) line.text[2 + i] = HexDigits[(shown >> (28 - 4 * i)) & 15];
      line.text[10] = ':';
      for (uint32_t i = 0; i < length && 13 + 2 * i < DisasmLineSize; ++i) {
        uint32_t at = offset + i;
        uint8_t attr = p.edit.active ? EditAttribute(p, at) : HexAttribute(p, at);
        colours[12 + 2 * i] = colours[13 + 2 * i] = attr;
      }
    }
  }
  if (offset <= p.pos.current && uint64_t{p.pos.current} < uint64_t{offset} + length) cursorLine = row - 1;
  if (draw)
    s.PutFieldColoured(row, s.viewLeft, line.text + s.viewLeft, std::min(s.viewWidth, DisasmLineSize - s.viewLeft),
                       colours + s.viewLeft);
  return uint64_t{offset} + length;
}

int DrawCodeScreen(Program& p, uint32_t top, bool draw) {
  Screen& s = p.screen;
  CodeViewState& c = p.code;
  int rows = s.geo.viewRows;
  int cursorLine = rows;
  std::fill(std::begin(c.LineOffsets), std::end(c.LineOffsets), 0xFFFFFFFF);
  std::fill(std::begin(c.LineKinds), std::end(c.LineKinds), CodeLineKind::Instruction);
  // A name scrolled off the top stays hidden only while the screen starts there.
  if (c.nameHiddenAt != top) c.nameHiddenAt = 0xFFFFFFFF;
  std::fill(std::begin(c.LabelTable), std::end(c.LabelTable), 0xFFFFFFFF);
  c.labelCount = 0;
  // Counted in 64 bits: the line after the end of a file 4 GB - 1 long would
  // otherwise wrap round to offset 0.
  uint64_t next = top;
  int i = 0;
  for (; i < rows; ++i) {
    if (next > p.file.length) break;
    const uint32_t at = static_cast<uint32_t>(next);
    if (ShowsNameRow(p, top, at)) {
      // The name row; on the last row its instruction is left below the screen.
      c.LineOffsets[i] = at;
      c.LineKinds[i] = CodeLineKind::Name;
      if (draw) DrawNameRow(p, i + 1, NameAbove(p, at));
      if (++i == rows) break;
    }
    c.LineOffsets[i] = at;
    next = DrawCodeLine(p, i + 1, at, draw, cursorLine);
  }
  c.lastLine = i - 1;
  p.pos.screenEnd = static_cast<uint32_t>(std::min<uint64_t>(next, MaxFileSize));
  if (draw) {
    if (i < rows) s.ClearViewRows(i + 1, rows - i, s.Attr(Colour::normal));
    ShowStatus(p, CodeModeText(p.decoder));
    ShowPosition(p, p.pos.screenEnd);
  }
  return cursorLine;
}

void RefreshCode(Program& p) {
  p.decoder.firstByte = 0;
  EnsureInBuffer(p, p.pos.screenTop, Span(p));
  // screenEnd stops at the last 32-bit offset: a cursor there may still be
  // on the screen, on the line after the end of the file.
  if (DrawCodeScreen(p, p.pos.screenTop, false) >= p.screen.geo.viewRows && p.pos.current >= p.pos.screenEnd)
    p.pos.screenTop = p.pos.current;
}

uint32_t StepBack(Program& p, uint32_t target, int n) { return StepBackRows(p, {target, false}, n).offset; }

bool WildcardMatch(const char* text, const char* pattern) {
  for (;;) {
    char pc = *pattern;
    if (pc == '?' && pattern[1] == '\0') return true;
    if (*text == '\0' && pc == '\0') return true;
    if (pc == '?') {
      for (const char* t = text;; ++t) {
        if (WildcardMatch(t, pattern + 1)) return true;
        if (*t == '\0') return false;
      }
    }
    if (pc == '\0') return false;
    if (*text != pc) return false;
    ++text;
    ++pattern;
  }
}

SearchResult ScanInstructions(Program& p, uint32_t start, const char* pattern) {
  CodeViewState& c = p.code;
  uint8_t keptFirst = p.decoder.firstByte;
  p.search.savedPosition = p.pos;
  ShowProcessing(p);
  EnsureInBuffer(p, start, Span(p));
  Screen& s = p.screen;
  DisasmLine line;
  SearchResult result = SearchResult::NoHit;
  unsigned polls = 0;
  // The offset in 64 bits: an instruction reaching past the last 32-bit
  // offset ends the scan instead of wrapping round to the file's start.
  for (uint64_t at = start; at < p.file.length;) {
    const uint32_t here = static_cast<uint32_t>(at);
    ResetOperandSizes(p.decoder);
    // Progress on the title line; the keyboard is polled every few thousand
    // instructions and whenever the window moves, so that the scan runs at
    // the decoder's speed and Esc still stops it at once.
    bool poll = (++polls & 0xFFF) == 0;
    if (poll) {
      char digits[9];
      std::snprintf(digits, sizeof digits, "%.8X", here);
      s.PutChars(0, StatusOffsetColumn(p), digits, 8);
    }
    DisasmEnv env = CodeEnv(p);
    DecodedInstruction insn;
    uint32_t len = static_cast<uint32_t>(DecodeToRecord(p.decoder, env, CodeBytes(p, here), insn));
    if (!pattern) {
      if (insn.HasTarget() && TargetOffset(p, here, static_cast<uint32_t>(insn.target)) == c.ReferenceTarget) {
        c.ReferenceFound = here;
        result = SearchResult::ReferenceFound;
        break;
      }
    } else if (MnemonicMayMatch(insn, pattern)) {
      // The text only for an instruction whose mnemonic can match; without
      // the character comments of immediates.
      line.Clear();
      FormatInstruction(insn, TextOptions{env.baseOffset, true}, line);
      char text[DisasmLineSize + 1];
      std::memcpy(text, line.InstructionText(), DisasmLineSize - DisasmMnemonicColumn);
      text[DisasmLineSize - DisasmMnemonicColumn] = '\0';
      CollapseSpaces(text);
      for (char* t = text; *t; ++t)
        if (*t >= 'A' && *t <= 'Z') *t = static_cast<char>(*t + 0x20);
      if (WildcardMatch(text, pattern)) {
        c.PatternFound = here;
        c.PatternFoundLength = static_cast<uint16_t>(len);
        result = SearchResult::PatternFound;
        break;
      }
    }
    at += len;
    // The next instruction may reach past the window while the window does
    // not yet hold the end of the file: move it to start there.
    bool refill = at < p.file.length && at + 15 >= p.pos.bufferBottom && p.pos.bufferBottom < p.file.length;
    if ((poll || refill) && EscPressed(p)) {
      result = SearchResult::Aborted;
      break;
    }
    if (refill) {
      p.pos.bufferTop = static_cast<uint32_t>(at);
      FillBuffer(p);
    }
  }
  p.decoder.firstByte = keptFirst;
  ReportSearchResult(p, result);
  return result;
}

int CodeViewRedraw(Program& p) {
  p.pos.current = p.search.FoundOffset;
  SetTopRow(p, StepBackRows(p, {p.search.FoundOffset, false}, p.screen.geo.viewRows / 2));
  EnsureInBuffer(p, p.pos.screenTop, Span(p));
  int line = DrawCodeScreen(p, p.pos.screenTop, true);
  return line < p.screen.geo.viewRows ? line : 0;
}

int CodeView(Program& p) {
  Position& pos = p.pos;
  CodeViewState& c = p.code;
  p.search.HexInputRow = true;
  ChooseCodeModeOnEntry(p);
  RefreshCode(p);
  for (;;) {
    ChooseCodeModeOnEntry(p);  // another file may have been opened here
    const int rows = p.screen.geo.viewRows;
    if (IsHit(p.search.FoundPending)) {
      pos.current = p.search.FoundPending == SearchResult::ReferenceFound ? c.ReferenceFound
                    : p.search.FoundPending == SearchResult::PatternFound ? c.PatternFound
                                                                          : p.search.FoundOffset;
      SetTopRow(p, StepBackRows(p, {pos.current, false}, rows / 2));
      p.search.FoundPending = SearchResult::NoHit;
    }
    EnsureInBuffer(p, pos.screenTop, Span(p));
    int cursorLine = DrawCodeScreen(p, pos.screenTop, true);
    const KeyBarBuilder bars = CodeKeyBars(p);
    KeyCode key = KeyBarGetKey(p, bars.plain(), bars.ctrl(), HeldKeys::Drop, ViewMouse);
    uint32_t length = p.file.length;
    if (const CodeCommand* command = FindCodeCommand(key))
      command->run(p, key);
    else switch (key) {
      case KeyUp:
        if (const int above = InstructionRowAbove(c, cursorLine); above >= 0) {
          pos.current = c.LineOffsets[above];
        } else {
          // Back row by row until the instruction before the screen's first
          // is on the top row (at the file's start: its name row).
          const CodeRow was = TopRow(p);
          CodeRow top = was;
          for (CodeRow back; !((back = StepBackRows(p, top, 1)) == top);) {
            top = back;
            if (!top.name && top.offset != was.offset) break;
          }
          if (!(top == was)) {
            SetTopRow(p, top);
            if (!top.name) pos.current = top.offset;
          }
        }
        break;
      case KeyDown:
        if (const int below = InstructionRowBelow(c, cursorLine); below >= 0) {
          if (c.LineOffsets[below] < length) pos.current = c.LineOffsets[below];
        } else if (pos.screenEnd < length) {
          pos.current = pos.screenEnd;
          ScrollToNextInstruction(p);
        }
        break;
      case KeyLeft:
        if (pos.current > 0) {
          --pos.current;
          if (pos.current < pos.screenTop) pos.screenTop = pos.current;
        }
        break;
      case KeyRight:
        if (length > 0 && pos.current < length) {
          ++pos.current;
          if (pos.current >= pos.screenEnd) ScrollToNextInstruction(p);
        }
        break;
      case KeyPgUp:
        if (CanScrollBack(p)) {
          SetTopRow(p, StepBackRows(p, TopRow(p), rows));
          Rebuild(p);
          LastLine(p);
        } else {
          pos.current = c.LineOffsets[0];
        }
        break;
      case KeyPgDn:
        if (pos.screenEnd < length) {
          ScrollRows(p, c.lastLine + 1);  // the row after the screen: PgUp comes back
          Rebuild(p);
          pos.current = c.LineOffsets[0];
        } else {
          LastLine(p);
        }
        break;
      case KeyCtrlPgUp:
        if (cursorLine >= rows - 1) {
          if (CanScrollBack(p)) {
            SetTopRow(p, StepBackRows(p, TopRow(p), 1));
            Rebuild(p);
            LastLine(p);
          }
        } else if (CanScrollBack(p)) {
          SetTopRow(p, StepBackRows(p, TopRow(p), 1));
        } else if (const int above = InstructionRowAbove(c, cursorLine); above >= 0) {
          pos.current = c.LineOffsets[above];
        }
        break;
      case KeyCtrlPgDn:
        if (pos.screenEnd < length) {
          // A name row carries its instruction's offset: the cursor on the
          // row scrolled off goes to the first instruction left.
          ScrollRows(p, 1);
          if (cursorLine == 0) pos.current = c.LineOffsets[1];
        } else if (const int below = InstructionRowBelow(c, cursorLine); below >= 0 && c.LineOffsets[below] < length) {
          pos.current = c.LineOffsets[below];
        }
        break;
      case KeyCtrlHome:
        pos.current = 0;
        SetTopRow(p, {0, true});
        p.search.FoundOffset = 0;
        break;
      case KeyCtrlEnd:
        if (length > 0) {
          pos.current = p.search.FoundOffset = p.file.lastOffset;
          SetTopRow(p, StepBackRows(p, {p.file.lastOffset, false}, rows - 1));
        }
        break;
      case KeyIns:
        pos.current = length;
        SetTopRow(p, StepBackRows(p, {p.file.lastOffset, false}, 3));
        PushKey(p, KeyF(3));
        break;
      default: {
        SharedKeyResult shared = HandleSharedViewKey(p, key, ModeCode);
        if (shared.outcome == SharedKey::Leave) return shared.leaveFor;
        if (shared.outcome != SharedKey::NotShared) break;
        if (IsBookmarkKey(key))
          BookmarkKey(p, key, 0);
        else
          OtherKey(p, key);
        break;
      }
    }
    if (p.block.state == BlockState::Marking) p.pos.blockBottom = pos.current;
  }
}

void CodeViewOnFileEvent(Program& p, FileEvent event) {
  if (event == FileEvent::Adopted) return;
  p.code.PatternSearchLast = false;
  p.code.ReferenceTarget = 0xFFFFFFFF;
}

}  // namespace zarn
