# The converter: options, colour reduction, and the built program end to end.
if(TARGET nconvert)
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  quorvel_add_gtest(nconvert_test nconvert_test.cpp)
  target_link_libraries(nconvert_test PRIVATE quorvel_nconvert_core Qt6::Gui)
  target_compile_definitions(nconvert_test PRIVATE QUORVEL_NCONVERT_PATH="$<TARGET_FILE:nconvert>")
  add_dependencies(nconvert_test nconvert)
endif()
