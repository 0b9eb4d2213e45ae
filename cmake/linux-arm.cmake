# 32-bit ARM Linux on every processor from ARMv6 on (every Raspberry Pi,
# the Zero and the 1 among them): Debian's arm-linux-gnueabi (armel, ARMv5TE)
# cross compiler, whose code and C library run on all of them; linked
# statically, the binary runs on armhf systems too.  Tests under qemu-arm,
# the tool as the oldest processor it is for (catpath_cross_cpu) and as one
# with NEON, whose kernels it chooses at run time (catpath_cross_cpu_wide).
set(catpath_cross_processor arm)
set(catpath_cross_cpu arm1176)
set(catpath_cross_cpu_wide cortex-a15) # with NEON
set(catpath_cross_triplet arm-linux-gnueabi)
set(catpath_cross_qemu arm)
# The floating-point unit in view, with the soft-float calling convention
# that armel's libraries keep: the NEON kernels, compiled function by
# function, need it; they run only where the processor has NEON, and
# nothing else uses it (vector_code_test.sh).
set(CMAKE_CXX_FLAGS_INIT "-mfloat-abi=softfp -mfpu=vfp")
# Code that holds no kernel is kept off the floating-point registers, which
# g++ would otherwise take to move 64-bit values.
set(catpath_general_regs_only -mgeneral-regs-only)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
