# The layers of the product code, lowest first: each folder may use (include,
# link) only itself and the folders listed for it, never one above it.
#
#   decode/  the decoding core
#   input/   bytes to frames to blocks, the recording road, the live link
#   output/  writers and senders of what the roads hand on
#   ui/      what the operator looks at (it drives and watches the live link,
#            and may show how an output fares)
#   app/     the window and its exports
#   tools/   the programs beside the window: everything below them
#
# Both checks read this table: the build's check of every #include
# (cmake/check_includes.cmake) and the configure-time check of what each
# library links (quorvel_check_layer_links below).
set(QUORVEL_LAYERS decode input output ui app tools)
set(QUORVEL_LAYER_decode decode)
set(QUORVEL_LAYER_input decode input)
set(QUORVEL_LAYER_output decode input output)
set(QUORVEL_LAYER_ui decode input output ui)
set(QUORVEL_LAYER_app decode input output ui app)
set(QUORVEL_LAYER_tools decode input output ui app tools)
# Folders no product code may use at all.
set(QUORVEL_NOT_PRODUCT tests bench fuzz)

# quorvel_layer_of(<var> <path relative to the top>): the layer a path lies in,
# or "" outside them.
function(quorvel_layer_of var path)
  string(REGEX MATCH "^[^/]+" first "${path}")
  if(first IN_LIST QUORVEL_LAYERS)
    set(${var} "${first}" PARENT_SCOPE)
  else()
    set(${var} "" PARENT_SCOPE)
  endif()
endfunction()

# quorvel_layer_files(<var> <top> [CONFIGURE_DEPENDS]): every source and
# header of the layers, relative to <top>.
function(quorvel_layer_files var top)
  set(patterns)
  foreach(layer IN LISTS QUORVEL_LAYERS)
    list(APPEND patterns ${top}/${layer}/*.h ${top}/${layer}/*.cpp ${top}/${layer}/*.inc)
  endforeach()
  file(GLOB_RECURSE files ${ARGN} RELATIVE ${top} ${patterns})
  list(SORT files)
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# quorvel_check_layers(): called once every folder is added. Fails the
# configure step when a target of a layer links a library of a folder above
# its own, and makes every target of the layers wait for the build's check of
# the includes (target quorvel_layers), so that a forbidden include fails
# whatever part of the tree is built.
function(quorvel_check_layers)
  # Listed again at every build, so that a new file is checked too.
  quorvel_layer_files(files ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS)
  list(TRANSFORM files PREPEND ${PROJECT_SOURCE_DIR}/)
  set(stamp ${PROJECT_BINARY_DIR}/layers.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake ${PROJECT_SOURCE_DIR}/cmake/layers.cmake
    COMMENT "Checking that no folder includes one above it"
    VERBATIM)
  add_custom_target(quorvel_layers ALL DEPENDS ${stamp})

  set(problems "")
  set(directories ${PROJECT_SOURCE_DIR})
  while(directories)
    list(POP_FRONT directories directory)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${subdirectories})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${directory})
    quorvel_layer_of(layer "${relative}")
    if(NOT layer)
      continue()
    endif()
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "UTILITY")
        continue()
      endif()
      add_dependencies(${target} quorvel_layers)
      get_target_property(linked ${target} LINK_LIBRARIES)
      foreach(library IN LISTS linked)
        if(NOT TARGET "${library}")
          continue()
        endif()
        get_target_property(imported ${library} IMPORTED)
        if(imported)
          continue()
        endif()
        get_target_property(library_directory ${library} SOURCE_DIR)
        file(RELATIVE_PATH library_relative ${PROJECT_SOURCE_DIR} ${library_directory})
        quorvel_layer_of(library_layer "${library_relative}")
        if(NOT library_layer OR NOT library_layer IN_LIST QUORVEL_LAYER_${layer})
          list(JOIN QUORVEL_LAYER_${layer} "/, " allowed)
          string(APPEND problems "  ${target} (${relative}/) links ${library} (${library_relative}/); "
                                 "${layer}/ may use ${allowed}/ only\n")
        endif()
      endforeach()
    endforeach()
  endwhile()
  if(problems)
    message(FATAL_ERROR "Targets that link a library of a folder above their own (cmake/layers.cmake):\n${problems}")
  endif()
endfunction()
