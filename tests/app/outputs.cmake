# The outputs: names, replacing writes, report, CSV export and screenshot.
if(TARGET quorvel_outputs)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  quorvel_add_gtest(outputs_test
    csv_export_test.cpp
    output_names_test.cpp
    file_writer_test.cpp
    text_report_test.cpp
  )
  target_link_libraries(outputs_test PRIVATE quorvel_outputs)

  quorvel_add_gtest(screenshot_test screenshot_test.cpp)
  target_link_libraries(screenshot_test PRIVATE quorvel_outputs Qt6::Test)
  if(TARGET nconvert)
    add_dependencies(screenshot_test nconvert)
    target_compile_definitions(screenshot_test PRIVATE QUORVEL_NCONVERT_PATH="$<TARGET_FILE:nconvert>")
  endif()
endif()
