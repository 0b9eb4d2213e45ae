# 32-bit x86 Linux: Debian's i686 cross compiler, tests under qemu-i386.
set(catpath_cross_processor i686)
set(catpath_cross_triplet i686-linux-gnu)
set(catpath_cross_qemu i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
