#include "tools/tlm/diagnostics.h"

#include <cstdio>
#include <string>

namespace quorvel::tlm {

namespace {

void Print(std::string_view prefix, std::string_view message) {
  std::string line = "quorvel-tlm: ";
  line += prefix;
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void PrintError(std::string_view message) { Print("error: ", message); }
void PrintWarning(std::string_view message) { Print("warning: ", message); }
void PrintNote(std::string_view message) { Print("", message); }

}  // namespace quorvel::tlm
