# Benchmarks of input/: the KISS deframer and the road from KISS bytes to CSV.
add_executable(bench_input input_bench.cpp)
target_include_directories(bench_input PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_input PRIVATE quorvel_input benchmark::benchmark)
