# The soak run: quorvel-tlm serve --rate 0 --loop into the live link for ten
# minutes (QUORVEL_SOAK_SECONDS to change it), checking that resident memory
# stays flat and no frame is lost; through the window when it is built.
# Not named bench_* so bench/run leaves it out; run it on its own:
#   build-release/bin/quorvel-soak --benchmark_filter=SoakWindow
find_package(Qt6 REQUIRED COMPONENTS Widgets Network)
if(TARGET quorvel-tlm AND TARGET quorvel_link AND TARGET quorvel_sample_pass)
  add_executable(quorvel-soak soak_main.cpp)
  target_include_directories(quorvel-soak PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(quorvel-soak PRIVATE quorvel_link quorvel_sample_pass Qt6::Widgets Qt6::Network
                        benchmark::benchmark)
  if(TARGET quorvel_app)
    target_link_libraries(quorvel-soak PRIVATE quorvel_app)
    target_compile_definitions(quorvel-soak PRIVATE QUORVEL_SOAK_WINDOW)
  endif()
  target_compile_definitions(quorvel-soak PRIVATE QUORVEL_TLM_PATH="$<TARGET_FILE:quorvel-tlm>")
  add_dependencies(quorvel-soak quorvel-tlm)
endif()
