# The live TCP link, against a server on 127.0.0.1 (ephemeral ports).
if(TARGET quorvel_link)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  quorvel_add_gtest(kiss_tcp_link_test kiss_tcp_link_test.cpp)
  target_link_libraries(kiss_tcp_link_test PRIVATE quorvel_link Qt6::Test)
endif()

# The InfluxDB sender against a fake HTTP server on 127.0.0.1.
if(TARGET quorvel_influx)
  quorvel_add_gtest(influx_sender_test influx_sender_test.cpp)
  target_include_directories(influx_sender_test PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(influx_sender_test PRIVATE quorvel_influx Qt6::Network)
endif()
