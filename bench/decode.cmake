# Benchmarks of the decoding core.
add_executable(bench_decode decode_bench.cpp)
target_link_libraries(bench_decode PRIVATE quorvel_decode benchmark::benchmark)
