# macOS on Intel processors, cross-compiled with Zig; nothing here runs it.
set(catpath_zig_system Darwin)
set(catpath_zig_processor x86_64)
set(catpath_zig_target x86_64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/zig-cross.cmake)
set(catpath_binary_format "Mach-O 64-bit x86_64 executable")
