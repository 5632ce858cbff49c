# Benchmarks of the decoding core.
add_executable(bench_decode decode_bench.cpp)
target_link_libraries(bench_decode PRIVATE quorvel_decode benchmark::benchmark)

# Line-protocol formatting (InfluxDB points).
add_executable(bench_line_protocol line_protocol_bench.cpp)
target_link_libraries(bench_line_protocol PRIVATE quorvel_decode benchmark::benchmark)
