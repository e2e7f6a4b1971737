/*
 * Checks loading of the help file, lookup of its sections and what Alt-H shows. LoadHelpFile fills
 * a HelpState or reports why it can't, and FindHelpSection then copies one section's lines out of
 * that state, so a load has to succeed before a lookup means anything. The shipped file is held to
 * the limits that the synthetic files probe, and the last test goes through the program's own
 * screen.
 */
#include <gtest/gtest.h>

#include "console/help.h"
#include "support/harness.h"

namespace zarn::test {

namespace {

const char* const Sections[] = {"[Text]",     "[Hex]",    "[Code]",     "[HexEdit]",
                                "[BitsEdit]", "[CodeEdit]", "[Crypt]",  "[FindEdit]",
                                "[Header]",   "[HeaderEdit]", "[StringEdit]", "[Base]"};

// The lines are numbered from 1, so the last line left after a cut tells how many were kept.
std::string Section(const std::string& heading, int lines) {
  std::string s = heading + "\n";
  for (int i = 1; i <= lines; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

}  // namespace

TEST(HelpFile, ShippedFileHasEverySectionWithinLimits) {
  for (const std::string& path : {SourceData("zarn.HLP"), std::string(ZARN_BINARY_DIR) + "/zarn.HLP"}) {
    HelpState help;
    ASSERT_EQ(LoadHelpFile(help, path), HelpStatus::Loaded) << path;
    for (const char* name : Sections) {
      std::vector<std::string> lines;
      // Starts as true, so the check below fails if the lookup leaves the flag untouched.
      bool tooMany = true;
      ASSERT_TRUE(FindHelpSection(help, name, lines, tooMany)) << name;
      EXPECT_FALSE(tooMany) << name;
      EXPECT_GE(lines.size(), 5u) << name;
      for (const std::string& l : lines) {
        EXPECT_LE(l.size(), 64u) << name << ": " << l;
        // Printable ASCII alone, which also rules out tabs and stray carriage returns. The
        // unsigned type keeps bytes from 0x80 up from turning negative.
        for (unsigned char c : l) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << name << ": " << l;
      }
    }
  }
  // The copy beside the binary is the shipped file itself.
  EXPECT_EQ(ReadFileBytes(SourceData("zarn.HLP")), ReadFileBytes(std::string(ZARN_BINARY_DIR) + "/zarn.HLP"));
}

TEST(HelpFile, LoadingErrors) {
  TempDir dir;
  const std::string body = "[ZarnHelp 5.01]\n" + Section("[Hex]", 3) + "[End]\n";
  struct Case {
    std::string what;
    std::string bytes;
    HelpStatus status;
  };
  // Spaces after [End] bring a valid file to exactly 32767 bytes, the largest size accepted. One
  // more byte must give TooLong, with nothing else changed.
  std::string padded = body + std::string(32767 - body.size(), ' ');
  const Case cases[] = {
      {"valid", body, HelpStatus::Loaded},
      {"crlf line ends", "[ZarnHelp 5.01]\r\n[Hex]\r\nx\r\n[End]\r\n", HelpStatus::Loaded},
      {"lower-case signature after white space", "  \n[zarnhelp 5.01]\n[End]\n", HelpStatus::Loaded},
      {"32767 bytes", padded, HelpStatus::Loaded},
      {"32768 bytes", padded + " ", HelpStatus::TooLong},
      {"signature 5.00", "[ZarnHelp 5.00]\n" + Section("[Hex]", 3) + "[End]\n", HelpStatus::Invalid},
      {"no signature", Section("[Hex]", 3) + "[End]\n", HelpStatus::Invalid},
      {"no end marker", "[ZarnHelp 5.01]\n" + Section("[Hex]", 3), HelpStatus::NoEndMarker},
      {"end marker only mid-line", "[ZarnHelp 5.01]\n" + Section("[Hex]", 3) + "see [End]\n", HelpStatus::NoEndMarker},
  };
  for (const Case& c : cases) {
    HelpState help;
    EXPECT_EQ(LoadHelpFile(help, dir.Write("h.HLP", c.bytes)), c.status) << c.what;
  }
  HelpState help;
  EXPECT_EQ(LoadHelpFile(help, dir.File("missing.HLP")), HelpStatus::NotAvailable);
}

TEST(HelpFile, SectionsAreFoundByHeadingAndCut) {
  // The first section tests the parsing rules: a heading matches in either case, a line starting
  // with a semicolon is dropped, an empty line is kept, and a heading in the middle of a line
  // doesn't end the section.
  TempDir dir;
  std::string text = "[ZarnHelp 5.01]\n" + std::string("[hex]\n; a comment\nfirst\n\nthird [Code] here\n") +
                     Section("[Text]", 70) + "[End]\n" + Section("[Code]", 2);
  HelpState help;
  ASSERT_EQ(LoadHelpFile(help, dir.Write("h.HLP", text)), HelpStatus::Loaded);
  std::vector<std::string> lines;
  bool tooMany = false;
  ASSERT_TRUE(FindHelpSection(help, "[Hex]", lines, tooMany));
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "", "third [Code] here"}));
  EXPECT_FALSE(tooMany);
  ASSERT_TRUE(FindHelpSection(help, "[Text]", lines, tooMany));
  EXPECT_TRUE(tooMany);
  ASSERT_EQ(lines.size(), 63u);
  EXPECT_EQ(lines.back(), "line 63");
  EXPECT_FALSE(FindHelpSection(help, "[Code]", lines, tooMany));  // only after [End]
}

TEST(HelpFile, AltHShowsTheViewSectionOrTheReason) {
  {
    // No help file: the message, each time.
    Scenario s;
    std::string f = s.dir.Write("f.txt", "text\n");
    s.console.Key(KeyAltH);
    s.console.Then([&] { EXPECT_NE(s.console.ScreenText().find("Helpfile is not available"), std::string::npos); });
    s.console.Key(KeyEsc);
    s.console.Key(KeyF(10));
    s.Run({f});
  }
  {
    Scenario s;
    // The scenario's directory counts as the program's own, so this file is the one found. It has
    // no [Hex] section, which the last step relies on.
    s.dir.Write("zarn.HLP", "[ZarnHelp 5.01]\n" + Section("[Text]", 70) + "[End]\n");
    std::string f = s.dir.Write("f.txt", "text\n");
    s.console.Key(KeyAltH);
    // The warning comes first. Closing it with Esc opens the help window with the lines that were
    // kept.
    s.console.Then([&] {
      EXPECT_NE(s.console.ScreenText().find("Too many lines in help section"), std::string::npos);
    });
    s.console.Key(KeyEsc);
    s.console.Then([&] {
      std::string screen = s.console.ScreenText();
      EXPECT_NE(screen.find(" Help "), std::string::npos);
      EXPECT_NE(screen.find("line 1 "), std::string::npos);
    });
    // The first Esc closes the help window, so that Enter reaches the view and switches it.
    s.console.Keys({KeyEsc, KeyEnter, KeyAltH});  // Enter: to the Hex view
    s.console.Then([&] { EXPECT_NE(s.console.ScreenText().find("Section not found: [Hex]"), std::string::npos); });
    s.console.Keys({KeyEsc, KeyF(10)});
    s.Run({f});
  }
}

}  // namespace zarn::test
