# macOS on Apple's arm64 processors, cross-compiled with Zig; nothing here
# runs it.
set(catpath_zig_system Darwin)
set(catpath_zig_processor arm64)
set(catpath_zig_target aarch64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/zig-cross.cmake)
set(catpath_binary_format "Mach-O 64-bit arm64 executable")
