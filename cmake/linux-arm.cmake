# 32-bit ARM Linux on every processor from ARMv6 on (every Raspberry Pi,
# the Zero and the 1 among them): Debian's arm-linux-gnueabi (armel, ARMv5TE)
# cross compiler, whose code and C library run on all of them; linked
# statically, the binary runs on armhf systems too.  Tests under qemu-arm,
# the tool as the oldest processor it is for (catpath_cross_cpu).
set(catpath_cross_processor arm)
set(catpath_cross_cpu arm1176)
set(catpath_cross_triplet arm-linux-gnueabi)
set(catpath_cross_qemu arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
