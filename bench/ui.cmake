# Benchmarks of the window's parts: DrawChart and ShowRecord.
if(TARGET quorvel_ui)
  add_executable(bench_ui ui_bench.cpp)
  target_link_libraries(bench_ui PRIVATE quorvel_ui benchmark::benchmark Qt6::Widgets)
endif()

# The plot window: a full redraw and one live arrival.
if(TARGET quorvel_ui)
  add_executable(bench_plot plot_bench.cpp)
  target_link_libraries(bench_plot PRIVATE quorvel_ui benchmark::benchmark Qt6::Widgets)
endif()
