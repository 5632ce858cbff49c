# What the decoder writes for the operator: output names, replacing writes,
# the text report, the CSV export and the screenshot.
add_library(quorvel_outputs STATIC
  converter_lookup.cpp
  csv_export.cpp
  file_writer.cpp
  output_names.cpp
  screenshot.cpp
  text_report.cpp
)
target_include_directories(quorvel_outputs PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quorvel_outputs PUBLIC quorvel_decode Qt6::Core Qt6::Gui Qt6::Widgets)
# The screenshot starts the converter from the decoder's own folder: build it
# whenever the outputs are built.
add_dependencies(quorvel_outputs nconvert)
