# Writes a C++ source that holds a text file byte for byte, so that a program
# carries the file without needing it beside it. The build runs it whenever
# the file changes:
#
#   cmake -DINPUT=<file> -DOUTPUT=<source.cpp> -DFUNCTION=<name> -P cmake/embed_text.cmake
#
# The source defines `std::string_view quorvel::FUNCTION()`, the file's text.
cmake_minimum_required(VERSION 3.22)
foreach(var INPUT OUTPUT FUNCTION)
  if(NOT ${var})
    message(FATAL_ERROR "embed_text.cmake needs -D${var}=...")
  endif()
endforeach()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# Sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Made by the build from ${input_name}; edit that file, not this one.
#include <string_view>

namespace quorvel {

namespace {
constexpr unsigned char k${FUNCTION}Bytes[${size} + 1] = {
    ${bytes}0};
}  // namespace

std::string_view ${FUNCTION}() { return std::string_view(reinterpret_cast<const char*>(k${FUNCTION}Bytes), ${size}); }

}  // namespace quorvel
")
# Rewritten only when the text changed, so nothing recompiles for nothing.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
