# The live TCP link (Qt Network): KISS frames from a server become blocks.
find_package(Qt6 REQUIRED COMPONENTS Network)

add_library(quorvel_link STATIC kiss_tcp_link.cpp kiss_tcp_link.h)
set_target_properties(quorvel_link PROPERTIES AUTOMOC ON)
target_include_directories(quorvel_link PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quorvel_link PUBLIC quorvel_input Qt6::Core Qt6::Network)
