# arm64 Linux: Debian's aarch64 cross compiler, tests under qemu-aarch64.
set(catpath_cross_processor aarch64)
set(catpath_cross_triplet aarch64-linux-gnu)
set(catpath_cross_qemu aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
