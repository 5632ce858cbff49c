# The live TCP link, against a server on 127.0.0.1 (ephemeral ports).
if(TARGET quorvel_link)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  quorvel_add_gtest(kiss_tcp_link_test kiss_tcp_link_test.cpp)
  target_link_libraries(kiss_tcp_link_test PRIVATE quorvel_link Qt6::Test)
endif()
