# Fails when a file of a layer includes a folder above its own (the table of
# cmake/layers.cmake), a test or benchmark folder, or names a header by a
# relative path ("../output/x.h", which would slip past the table). The build
# runs it whenever a file of the layers changes; by hand:
#
#   cmake -P cmake/check_includes.cmake              (the tree this file is in)
#   cmake -DROOT=<top> -P cmake/check_includes.cmake (another tree)
#
# A header named without a folder ("telemetry.h") is the including file's
# neighbour and always allowed.
cmake_minimum_required(VERSION 3.22)
if(NOT ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

quorvel_layer_files(files "${ROOT}")
set(problems "")
foreach(file IN LISTS files)
  quorvel_layer_of(layer "${file}")
  file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
    string(REGEX MATCH "^[^/]+" first "${header}")
    if(header MATCHES "(^|/)\\.\\.(/|$)")
      string(APPEND problems "  ${file}: #include \"${header}\" names a header by a relative path; "
                             "name it from the top of the tree\n")
    elseif(first IN_LIST QUORVEL_NOT_PRODUCT AND header MATCHES "/")
      string(APPEND problems "  ${file}: #include \"${header}\" reaches into ${first}/, which is not product code\n")
    elseif(first IN_LIST QUORVEL_LAYERS AND header MATCHES "/" AND NOT first IN_LIST QUORVEL_LAYER_${layer})
      list(JOIN QUORVEL_LAYER_${layer} "/, " allowed)
      string(APPEND problems "  ${file}: #include \"${header}\" reaches up into ${first}/ "
                             "(${layer}/ may include ${allowed}/ only)\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes that break the layers (cmake/layers.cmake; decode -> input -> "
                      "output -> ui -> app -> tools, no include upwards):\n${problems}")
endif()
