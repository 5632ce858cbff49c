// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of quorvel-tlm: its subcommands, their options, the checks
// of the values, the help, the usage errors and the exit status they give.
// The command files describe their options through these few calls; the
// parser behind them is known to command_line.cpp alone, so that a command
// file compiles without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The parser's own namespace, named as its library names it.
namespace CLI {  // NOLINT(readability-identifier-naming)
class App;
class Option;
}  // namespace CLI

namespace quorvel::tlm {

// A check of an option's value as it was written: the empty text when the
// value can be used, else what is wrong with it (the usage error's words).
// `help_word` is the short word the help shows beside the option's type
// (empty: none).
struct ValueCheck {
  std::function<std::string(const std::string& text)> test;
  std::string help_word;
};

// Thrown by an OnChosen action when what was given cannot be used as it
// stands: a usage error, said as the parser says a missing value ("<what>
// is required").
class RequiredMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One option of a command while it is described. Each call returns the
// option, so the calls chain.
class CommandOption {
 public:
  explicit CommandOption(CLI::Option& option) : option_(&option) {}

  // The command cannot run without it.
  CommandOption& Required();
  // The word the help shows for its value (FILE, OUT, N...).
  CommandOption& TypeName(const std::string& name);
  // The help shows the value it has before parsing, as its default.
  CommandOption& ShowDefault();
  CommandOption& Check(const ValueCheck& check);
  // A whole number from `min` to `max`, shown as "INT in [min - max]".
  CommandOption& CheckRange(int min, int max);
  // One of `values`, as written, shown as "{a,b}".
  CommandOption& CheckOneOf(const std::vector<std::string>& values);
  // The two cannot be given together (a usage error either way round).
  CommandOption& Excludes(CommandOption& other);

 private:
  CLI::Option* option_;
};

// The program or one of its subcommands, while it is described. A command
// refers to the parser's own and stays valid as long as its CommandLine.
class Command {
 public:
  explicit Command(CLI::App& app) : app_(&app) {}

  Command AddSubcommand(const std::string& name, const std::string& description);
  // The text the help ends with.
  void SetFooter(const std::string& text);

  // An option (a name with dashes) or a positional argument (a bare name),
  // read into `value`.
  CommandOption AddOption(const std::string& name, std::string& value, const std::string& description);
  CommandOption AddOption(const std::string& name, std::optional<std::string>& value,
                          const std::string& description);
  CommandOption AddOption(const std::string& name, std::vector<std::string>& values,
                          const std::string& description);
  CommandOption AddOption(const std::string& name, int& value, const std::string& description);
  CommandOption AddOption(const std::string& name, std::optional<int>& value, const std::string& description);
  CommandOption AddOption(const std::string& name, std::uint64_t& value, const std::string& description);
  CommandOption AddOption(const std::string& name, std::optional<std::uint64_t>& value,
                          const std::string& description);
  CommandOption AddOption(const std::string& name, double& value, const std::string& description);
  CommandOption AddOption(const std::string& name, std::optional<double>& value,
                          const std::string& description);
  // An option without a value: `value` becomes true when it is given.
  CommandOption AddFlag(const std::string& name, bool& value, const std::string& description);

  // Called once the command is chosen and its options are read; it may throw
  // RequiredMissing.
  void OnChosen(std::function<void()> action);
  // How often the option was given on the command line (after parsing).
  std::size_t Count(const std::string& name) const;

 private:
  CLI::App* app_;
};

// The whole command line: the program with its subcommands.
class CommandLine {
 public:
  CommandLine(const std::string& description, const std::string& program_name);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  Command& program() { return program_; }
  // One subcommand must be chosen.
  void RequireSubcommand();
  // A flag that prints `version_line` and ends the program.
  void SetVersionFlag(const std::string& name, const std::string& version_line,
                      const std::string& description);

  // Reads the arguments and runs the chosen command's OnChosen. Nothing when
  // the program goes on; otherwise it has printed the help, the version or
  // the usage error, and ends with the status returned (0 after the help
  // and the version).
  std::optional<int> Parse(int argc, char** argv);

 private:
  std::unique_ptr<CLI::App> app_;
  Command program_;
};

}  // namespace quorvel::tlm
