/*
 * Checks what a command's user interface writes, reads and throws. The fixture holds the answers,
 * the output, the presentation and the failure trace, and its ui() builds a fresh UI from their
 * current state, so a test sets them first and then calls it. Messages are compared as whole text,
 * with and without colours. Questions take their answers from the stream, while the input
 * descriptor decides whether a password may be asked for. Failures end in a util::CommandAbort
 * whose status and quiet flag are checked.
 */
#include "terminal/ui.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "terminal/output.h"
#include "terminal/presentation.h"
#include "trace/trace.h"

namespace {

using testsupport::TempDir;

// A UI over an in-memory answer stream and output. Its input descriptor is the read
// end of a pipe, which is not a terminal.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe(pipe_), 0); }
  // GoogleTest calls this even after a fatal failure in SetUp; pipe_ then still holds -1 twice,
  // and closing that merely fails.
  void TearDown() override {
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }

  std::unique_ptr<terminal::UI> ui(const std::string& answers = "") {
    in_.str(answers);
    // Replacing the text does not reset the stream's state. Without clear(), an end of input met
    // by an earlier UI would make the reads of the next one fail.
    in_.clear();
    return terminal::NewUI(in_, pipe_[0], out_, presentation_, *failureTrace_);
  }

  terminal::Presentation presentation_;
  std::shared_ptr<trace::Printer> failureTrace_ = std::make_shared<trace::NullLogger>();
  std::istringstream in_;
  terminal::StringOutput out_;
  int pipe_[2] = {-1, -1};
};

// Only the pattern is searched for verbs. An argument such as "50% off %d" comes out unchanged, so
// user text is passed through "%s" and not used as the pattern.
TEST_F(UiTest, SayFormatsItsPatternAndEndsTheLine) {
  struct Case {
    const char* name;
    const char* pattern;
    terminal::Args args;
    const char* want;
  };
  const Case cases[] = {
      {"plain", "Deleting...", {}, "Deleting...\n"},
      {"user text through %s keeps its per-cent sign", "%s", {"50% off %d"}, "50% off %d\n"},
      {"several verbs", "Found %d %s in %s", {3, "gateways", "dev"}, "Found 3 gateways in dev\n"},
      {"literal per-cent sign", "100%% done", {}, "100% done\n"},
      {"multi-line argument", "%s", {"a\nb"}, "a\nb\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out_.clear();
    ui()->Say(c.pattern, c.args);
    EXPECT_EQ(out_.text(), c.want);
  }
}

TEST_F(UiTest, OkWritesTheSuccessMark) {
  ui()->Ok();
  EXPECT_EQ(out_.text(), "OK\n");
  out_.clear();
  presentation_.colors = true;
  ui()->Ok();
  EXPECT_EQ(out_.text(), "\x1b[1;32mOK\x1b[0m\n");
}

// The arguments contain verbs themselves, so formatting the result a second time would alter
// "100%s" and "50% %d". With colours on, the sequences wrap the finished text and the line end
// stays outside them.
TEST_F(UiTest, WarnAndPromptFormatOnceAndColourTheResult) {
  auto u = ui();
  u->Warn("rate %s", {"100%s"});
  u->Prompt("%s", {"50% %d"});
  EXPECT_EQ(out_.text(), "rate 100%s\n50% %d\n");
  out_.clear();
  presentation_.colors = true;
  u = ui();
  u->Warn("rate %s", {"100%s"});
  u->Prompt("%s", {"50% %d"});
  EXPECT_EQ(out_.text(), "\x1b[1;35mrate 100%s\x1b[0m\n\x1b[1;36m50% %d\x1b[0m\n");
}

TEST_F(UiTest, FailedWritesThreeLinesTracesAndAbortsQuietly) {
  TempDir dir;
  failureTrace_ = trace::NewFileLogger(dir.at("trace.log"), {.stream = platform::StandardStream::Error});
  // These starting values differ from the expected ones, so the test also fails if nothing is
  // thrown.
  std::string abortText;
  bool quiet = false;
  int status = 0;
  try {
    ui()->Failed("%s", {"Server error, status code: 500 (100% broken)"});
  } catch (const util::CommandAbort& e) {
    abortText = e.value();
    quiet = e.isQuiet();
    status = e.status();
    EXPECT_STREQ(e.what(), "This shouldn't print anything");
  }
  EXPECT_EQ(abortText, "This shouldn't print anything");
  EXPECT_EQ(abortText, terminal::kQuietFailure);
  EXPECT_TRUE(quiet);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out_.text(), "FAILED\nServer error, status code: 500 (100% broken)\n\n");
  // The trace gets the mark and the message but not the empty line that closes the output on the
  // screen.
  EXPECT_EQ(dir.read("trace.log"), "FAILED\nServer error, status code: 500 (100% broken)\n");
}

// Only the word FAILED is coloured; the message below it stays plain.
TEST_F(UiTest, FailedUsesTheFailureColour) {
  presentation_.colors = true;
  EXPECT_THROW(ui()->Failed("no %s", {"luck"}), util::CommandAbort);
  EXPECT_EQ(out_.text(), "\x1b[1;31mFAILED\x1b[0m\nno luck\n\n");
}

// One UI reads successive lines from the same stream. The prompt starts with a line end and stops
// after "> ", so the answer is typed on the same line.
TEST_F(UiTest, AskShowsThePromptAndReturnsTheTrimmedLine) {
  auto u = ui("  answer one \t\nsecond\n");
  EXPECT_EQ(u->Ask("Name for %s", {"gw1"}), "answer one");
  EXPECT_EQ(out_.text(), "\nName for gw1> ");
  EXPECT_EQ(u->Ask("Again"), "second");
  EXPECT_EQ(u->Ask("Nothing left"), "") << "end of input gives the empty answer";
}

TEST_F(UiTest, AskWithColoursColoursOnlyThePromptMark) {
  presentation_.colors = true;
  ui("x\n")->Ask("Really %s?", {"100%"});
  EXPECT_EQ(out_.text(), "\nReally 100%?\x1b[1;36m>\x1b[0m ");
}

// A last line without its line end does not count as an answer: "partial" is dropped and gives the
// same empty result as no input at all.
TEST_F(UiTest, AskWithoutLineEndBeforeTheInputEnds) {
  EXPECT_EQ(ui("partial")->Ask("?"), "");
  EXPECT_EQ(ui("")->Ask("?"), "");
}

// The trimmed line must be "y" or "yes" as a whole, in any case, so "ye" and "yes please" mean no.
// A "y" without a line end is also a no, as an unfinished line gives an empty answer.
TEST_F(UiTest, ConfirmAcceptsYesInAnyCase) {
  struct Case {
    const char* input;
    bool want;
  };
  const Case cases[] = {{"y\n", true},   {"Y\n", true},     {"yes\n", true}, {"  YeS \n", true},
                        {"ye\n", false}, {"yeah\n", false}, {"\n", false},   {"", false},
                        {"no\n", false}, {"n\n", false},    {"y", false},    {"yes please\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ui(c.input)->Confirm("Delete %s?", {"gw1"}), c.want);
  }
}

// The stream does hold a line, but the descriptor is a pipe, and that alone makes the call return.
// The following Ask gets "secret", which proves that the line was left in place.
TEST_F(UiTest, AskForPasswordOnANonTerminalReturnsEmptyAtOnce) {
  auto u = ui("secret\n");
  EXPECT_EQ(u->AskForPassword("Password for %s", {"bob"}), "");
  EXPECT_EQ(out_.text(), "") << "nothing is written";
  EXPECT_EQ(u->Ask("Next"), "secret") << "nothing is read";
}

// On a real terminal (a pseudo-terminal here) echo is off while the answer is read,
// an empty line follows, and the terminal's mode is restored.
TEST_F(UiTest, AskForPasswordOnATerminal) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  // The slave side can be opened only after grantpt and unlockpt.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  // Echo has to be on beforehand, otherwise the comparison of the modes at the end would say
  // nothing about restoring it.
  ASSERT_TRUE(before.c_lflag & ECHO);

  // The answer still comes from the stream; the slave descriptor only supplies the terminal whose
  // mode is switched.
  in_.str("  s3cret \n");
  in_.clear();
  auto u = terminal::NewUI(in_, slave, out_, presentation_, *failureTrace_);
  EXPECT_EQ(u->AskForPassword("Password for %s", {"bob"}), "s3cret");
  EXPECT_EQ(out_.text(), "\nPassword for bob> \n");

  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  ::close(slave);
  ::close(master);
}

// The usage text is printed below its heading, indented by three spaces, after the usual FAILED
// line. The exception carries the same status and quiet flag as that of Failed.
TEST_F(UiTest, FailWithUsageEndsTheCommandQuietlyWithStatusOne) {
  int status = 0;
  bool quiet = false;
  try {
    ui()->FailWithUsage("cirrane vpn ike-create NAME -g GATEWAY");
  } catch (const util::CommandAbort& e) {
    status = e.status();
    quiet = e.isQuiet();
  }
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(quiet);
  EXPECT_EQ(out_.text(),
            "FAILED\n"
            "Incorrect Usage.\n"
            "\n"
            "USAGE:\n"
            "   cirrane vpn ike-create NAME -g GATEWAY\n"
            "\n");
}

}  // namespace
