# The soak run: quorvel-tlm serve --rate 0 --loop into the live link for ten
# minutes (QUORVEL_SOAK_SECONDS to change it), checking that resident memory
# stays flat and no frame is lost. Not named bench_* so bench/run leaves it
# out; run it on its own: build-release/bin/quorvel-soak
find_package(Qt6 REQUIRED COMPONENTS Network)
if(TARGET quorvel-tlm AND TARGET quorvel_link AND TARGET quorvel_sample_pass)
  add_executable(quorvel-soak soak_main.cpp)
  target_include_directories(quorvel-soak PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(quorvel-soak PRIVATE quorvel_link quorvel_sample_pass Qt6::Network benchmark::benchmark)
  target_compile_definitions(quorvel-soak PRIVATE QUORVEL_TLM_PATH="$<TARGET_FILE:quorvel-tlm>")
  add_dependencies(quorvel-soak quorvel-tlm)
endif()
