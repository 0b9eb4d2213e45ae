# Cross-compiles for Linux on the processor `catpath_cross_processor` names
# with Debian's cross compiler for `catpath_cross_triplet` (both set by the
# toolchain file that includes this one), and runs the results under qemu's
# user-mode emulation, `qemu-${catpath_cross_qemu}`.  The presets link
# everything statically (CATPATH_STATIC), so that the emulator needs no
# copy of the target's libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${catpath_cross_processor})
set(CMAKE_C_COMPILER ${catpath_cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${catpath_cross_triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${catpath_cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-${catpath_cross_qemu})
