# The live link's arrival handling: KISS bytes through a loopback socket to blocks.
add_executable(bench_link link_bench.cpp)
target_include_directories(bench_link PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_link PRIVATE quorvel_link quorvel_sample_pass Qt6::Network benchmark::benchmark)
