// SPDX-License-Identifier: GPL-3.0-or-later
// The one source that reads the command-line parser's header: it is large,
// and every command file would otherwise parse it anew.
#include "tools/tlm/command_line.h"

#include <CLI/CLI.hpp>
#include <utility>

namespace quorvel::tlm {

namespace {

// Every AddOption overload goes through this template. The parser picks its conversion from T, and
// the wrapper keeps a pointer to an option that the App owns.
template <class T>
CommandOption AddTo(CLI::App& app, const std::string& name, T& value, const std::string& description) {
  return CommandOption(*app.add_option(name, value, description));
}

}  // namespace

CommandOption& CommandOption::Required() {
  option_->required();
  return *this;
}

CommandOption& CommandOption::TypeName(const std::string& name) {
  option_->type_name(name);
  return *this;
}

CommandOption& CommandOption::ShowDefault() {
  // The value is captured at this call, so a default assigned later is not shown in the help.
  option_->capture_default_str();
  return *this;
}

CommandOption& CommandOption::Check(const ValueCheck& check) {
  // The test is copied into the validator, so the ValueCheck may go out of scope. An empty string
  // accepts the value; any other text becomes the usage error.
  option_->check(
      CLI::Validator([test = check.test](std::string& text) { return test(text); }, check.help_word));
  return *this;
}

CommandOption& CommandOption::CheckRange(int min, int max) {
  option_->check(CLI::Range(min, max));
  return *this;
}

CommandOption& CommandOption::CheckOneOf(const std::vector<std::string>& values) {
  option_->check(CLI::IsMember(values));
  return *this;
}

CommandOption& CommandOption::Excludes(CommandOption& other) {
  option_->excludes(other.option_);
  return *this;
}

Command Command::AddSubcommand(const std::string& name, const std::string& description) {
  // The subcommand is owned by this App, so the returned Command is valid only while the
  // CommandLine lives.
  return Command(*app_->add_subcommand(name, description));
}

void Command::SetFooter(const std::string& text) { app_->footer(text); }

CommandOption Command::AddOption(const std::string& name, std::string& value,
                                 const std::string& description) {
  return AddTo(*app_, name, value, description);
}

CommandOption Command::AddOption(const std::string& name, std::optional<std::string>& value,
                                 const std::string& description) {
  return AddTo(*app_, name, value, description);
}

CommandOption Command::AddOption(const std::string& name, std::vector<std::string>& values,
                                 const std::string& description) {
  return AddTo(*app_, name, values, description);
}

CommandOption Command::AddOption(const std::string& name, int& value, const std::string& description) {
  return AddTo(*app_, name, value, description);
}

CommandOption Command::AddOption(const std::string& name, std::optional<int>& value,
                                 const std::string& description) {
  return AddTo(*app_, name, value, description);
}

CommandOption Command::AddOption(const std::string& name, std::uint64_t& value,
                                 const std::string& description) {
  return AddTo(*app_, name, value, description);
}

CommandOption Command::AddOption(const std::string& name, std::optional<std::uint64_t>& value,
                                 const std::string& description) {
  return AddTo(*app_, name, value, description);
}

CommandOption Command::AddOption(const std::string& name, double& value, const std::string& description) {
  return AddTo(*app_, name, value, description);
}

CommandOption Command::AddOption(const std::string& name, std::optional<double>& value,
                                 const std::string& description) {
  return AddTo(*app_, name, value, description);
}

CommandOption Command::AddFlag(const std::string& name, bool& value, const std::string& description) {
  return CommandOption(*app_->add_flag(name, value, description));
}

void Command::OnChosen(std::function<void()> action) {
  // The action runs after this command's options are parsed. RequiredMissing becomes the parser's
  // RequiredError, so Parse catches it as a ParseError and prints it as a usage error. Any other
  // exception passes through Parse.
  app_->callback([action = std::move(action)] {
    try {
      action();
    } catch (const RequiredMissing& e) {
      throw CLI::RequiredError(e.what());
    }
  });
}

std::size_t Command::Count(const std::string& name) const { return app_->count(name); }

CommandLine::CommandLine(const std::string& description, const std::string& program_name)
    : app_(std::make_unique<CLI::App>(description, program_name)), program_(*app_) {}

// The destructor is defined here, where CLI::App is a complete type that the unique_ptr can
// delete.
CommandLine::~CommandLine() = default;

void CommandLine::RequireSubcommand() { app_->require_subcommand(1); }

void CommandLine::SetVersionFlag(const std::string& name, const std::string& version_line,
                                 const std::string& description) {
  app_->set_version_flag(name, version_line, description);
}

std::optional<int> CommandLine::Parse(int argc, char** argv) {
  try {
    app_->parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version requests also arrive as ParseError. exit() prints the help, the version or
    // the error, and returns the status, which is 0 for help and version.
    return app_->exit(e);
  }
  return std::nullopt;
}

}  // namespace quorvel::tlm
