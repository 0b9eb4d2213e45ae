# Cross-compiles with Zig's C and C++ compilers (clang, with the target's C
# library headers and a libc++ Zig builds for it) for the target
# `catpath_zig_target` names, on the system `catpath_zig_system` names (both
# set by the toolchain file that includes this one).
set(CMAKE_SYSTEM_NAME ${catpath_zig_system})
set(CMAKE_SYSTEM_PROCESSOR ${catpath_zig_processor})
set(CMAKE_C_COMPILER ${CMAKE_CURRENT_LIST_DIR}/zig cc -target ${catpath_zig_target})
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/zig c++ -target ${catpath_zig_target})
set(CMAKE_AR ${CMAKE_CURRENT_LIST_DIR}/zig-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${CMAKE_CURRENT_LIST_DIR}/zig-ranlib CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Installing renames no library's install name: the programs link none of
# their own.
set(CMAKE_INSTALL_NAME_TOOL /bin/true CACHE FILEPATH "")
