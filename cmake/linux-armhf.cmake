# 32-bit arm Linux with hardware floating point (Raspberry Pi OS's armhf):
# Debian's arm-linux-gnueabihf cross compiler, tests under qemu-arm.
set(catpath_cross_processor arm)
set(catpath_cross_triplet arm-linux-gnueabihf)
set(catpath_cross_qemu arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
