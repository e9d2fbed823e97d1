# The start-up pair: the minimal SDL2 + GL 4.5 program and the preloaded probe that times both it
# and the game to their first frame (run-startup.sh).
add_executable(startup_minimal ${CMAKE_CURRENT_LIST_DIR}/startup_minimal.cpp)
target_link_libraries(startup_minimal PRIVATE PkgConfig::SDL2)
set_target_properties(startup_minimal PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/startup)
add_library(startup_probe MODULE ${CMAKE_CURRENT_LIST_DIR}/startup_probe.c)
target_link_libraries(startup_probe PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(startup_probe PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/startup)
