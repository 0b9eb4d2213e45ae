# x86-64 Linux with musl (Alpine's C library) instead of glibc, built with
# Zig and linked statically: the programs run here as they are.
set(catpath_zig_system Linux)
set(catpath_zig_processor x86_64)
set(catpath_zig_target x86_64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/zig-cross.cmake)
