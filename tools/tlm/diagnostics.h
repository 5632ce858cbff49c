// Messages of quorvel-tlm on standard error, each led by the program's name.
#pragma once

#include <string_view>

namespace quorvel::tlm {

void PrintError(std::string_view message);    // "quorvel-tlm: error: ..."
void PrintWarning(std::string_view message);  // "quorvel-tlm: warning: ..."
void PrintNote(std::string_view message);     // "quorvel-tlm: ..."

}  // namespace quorvel::tlm
