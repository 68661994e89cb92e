# The genuine-file reader's fuzz target, included from this folder's
# CMakeLists (clang, -DKOREL_BUILD_FUZZ=ON). Run for example with
#   genuine_fuzz -max_len=65536 <corpus dir> ${KOREL_SHARED_DIR}/data/genuine/*/
add_executable(genuine_fuzz ${CMAKE_CURRENT_LIST_DIR}/genuine_fuzz.cpp)
target_link_libraries(genuine_fuzz PRIVATE recman_genuine)
target_compile_options(genuine_fuzz PRIVATE -fsanitize=fuzzer,address)
target_link_options(genuine_fuzz PRIVATE -fsanitize=fuzzer,address)
korel_warnings(genuine_fuzz)
