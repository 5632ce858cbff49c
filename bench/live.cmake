# The window on the live link at full speed: quorvel-tlm serve --rate 0
# replaying the sample pass into it for 30 seconds with the store full.
if(TARGET quorvel_app AND TARGET quorvel-tlm)
  add_executable(bench_live live_bench.cpp)
  target_include_directories(bench_live PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_live PRIVATE quorvel_app quorvel_sample_pass benchmark::benchmark Qt6::Widgets)
  target_compile_definitions(bench_live PRIVATE QUORVEL_TLM_PATH="$<TARGET_FILE:quorvel-tlm>")
  add_dependencies(bench_live quorvel-tlm)
endif()
