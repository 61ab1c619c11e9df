#include "terminal/ui.h"

#include "platform/console.h"
#include "util/strings.h"

namespace terminal {

namespace {
std::string formatWith(std::string_view pattern, Args args) { return util::Sprintf(pattern, args); }
}  // namespace

void TerminalUI::Say(std::string_view message, Args args) {
  std::string pattern(message);
  pattern += '\n';
  out_.write(formatWith(pattern, args));
}

void TerminalUI::Warn(std::string_view message, Args args) {
  std::string text = presentation_.WarningColor(formatWith(message, args));
  text += '\n';
  out_.write(text);
}

void TerminalUI::Prompt(std::string_view message, Args args) {
  std::string text = presentation_.PromptColor(formatWith(message, args));
  text += '\n';
  out_.write(text);
}

void TerminalUI::Ok() { out_.write(presentation_.SuccessColor("OK") + "\n"); }

void TerminalUI::Failed(std::string_view message, Args args) {
  // A failure's text may hold a whole answer of the service: given as the one argument
  // of "%s", it is written from where it is, not copied.
  std::string formatted;
  std::string_view text;
  if (message == "%s" && args.size() == 1 && args.begin()->text()) {
    text = *args.begin()->text();
  } else {
    formatted = formatWith(message, args);
    text = formatted;
  }
  out_.write(presentation_.FailureColor("FAILED") + "\n");
  out_.write(text);
  out_.write("\n\n");
  failureTrace_.Print("FAILED");
  failureTrace_.Print(text);
  PanicQuietly();
}

void TerminalUI::PanicQuietly() { throw util::CommandAbort::quiet(kQuietFailure); }

void TerminalUI::FailWithUsage(std::string_view usage) {
  out_.write(presentation_.FailureColor("FAILED") + "\n");
  out_.write("Incorrect Usage.\n\n");
  out_.write("USAGE:\n   " + std::string(usage) + "\n");
  out_.write("\n");
  out_.flush();
  // Nothing more is printed and nothing else of the command runs.
  throw util::CommandAbort::quiet("Incorrect Usage.");
}

std::string TerminalUI::Ask(std::string_view prompt, Args args) {
  out_.write("\n");
  std::string pattern(prompt);
  pattern += presentation_.PromptColor(">");
  pattern += ' ';
  out_.write(formatWith(pattern, args));
  out_.flush();
  std::string line;
  if (!std::getline(stdin_, line) || stdin_.eof()) return "";
  return util::trimSpace(line);
}

bool TerminalUI::Confirm(std::string_view prompt, Args args) {
  std::string answer = util::toLowerAscii(Ask(prompt, args));
  return answer == "y" || answer == "yes";
}

std::string TerminalUI::AskForPassword(std::string_view prompt, Args args) {
  platform::EchoSwitch echo(inputFd_);
  if (!echo.isTerminal()) return "";  // not a terminal: nothing written, nothing read
  // Whatever happens from here on, the empty line comes first and then the mode is back.
  struct Restore {
    TerminalUI* ui;
    platform::EchoSwitch& echo;
    ~Restore() {
      ui->out_.write("\n");
      ui->out_.flush();
      echo.restore();
    }
  } restore{this, echo};
  if (!echo.turnOff()) return "";
  return Ask(prompt, args);
}

std::unique_ptr<Table> TerminalUI::NewTable(std::vector<std::string> headers) {
  return std::make_unique<PrintableTable>(out_, std::move(headers), presentation_);
}

std::unique_ptr<UI> NewUI(std::istream& input, platform::NativeHandle inputFd, OutputStream& output,
                          Presentation presentation, trace::Printer& failureTrace) {
  return std::make_unique<TerminalUI>(input, inputFd, output, presentation, failureTrace);
}

}  // namespace terminal
