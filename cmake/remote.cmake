# The remote client: a program of its own that runs mendor commands on other
# systems through OpenSSH. It reads the local configuration as mendor does.
file(GLOB MENDOR_REMOTE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/remote/*.cc)
list(REMOVE_ITEM MENDOR_REMOTE_SOURCES ${CMAKE_SOURCE_DIR}/src/remote/main.cc)

add_library(mendorremote STATIC ${MENDOR_REMOTE_SOURCES})
target_link_libraries(mendorremote PUBLIC mendorcore)

add_executable(mendor-remote ${CMAKE_SOURCE_DIR}/src/remote/main.cc)
target_link_libraries(mendor-remote PRIVATE mendorremote)
