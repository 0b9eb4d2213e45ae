# s390x Linux (big-endian): Debian's s390x cross compiler, tests under qemu-s390x.
set(catpath_cross_processor s390x)
set(catpath_cross_triplet s390x-linux-gnu)
set(catpath_cross_qemu s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
