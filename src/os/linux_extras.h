// What Linux offers beyond POSIX, each used where CMake's check finds it on
// the system (CATPATH_HAVE_SCHED_GETAFFINITY, CATPATH_HAVE_PIPE_SIZE,
// CATPATH_HAVE_CGROUPS, CATPATH_HAVE_DIRECT_ACCESS in CMakeLists.txt);
// where it is missing, each
// answers that the system offers nothing, so that os_posix.cpp runs on any
// POSIX system.
#pragma once

// The processors this process's affinity lets it run on, or 0 where the
// system keeps no affinity or will not tell it.
unsigned affinity_processors();

// The control groups' CPU quota in whole processors (cpu_quota.h), or 0
// where none is set or the system has no control groups.
unsigned control_group_processors();

// True when `stream` was opened for direct access (O_DIRECT): each of its
// reads goes to the device, past the page cache.
bool opened_for_direct_access(int stream);

// Widens the pipes on standard input and standard output, where the system
// lets a process choose a pipe's size; see os_prepare_streams (os.h).
void widen_standard_pipes();
