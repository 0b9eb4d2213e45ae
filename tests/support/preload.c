/* Preloaded into catpath by tests and by bench/run (LD_PRELOAD) to make
 * the system answer otherwise than it would, each answer set by the
 * environment (the tool itself reads none of it):
 *   CATPATH_TEST_CPUS=N         sched_getaffinity reports processors 0 to N-1,
 *                               and sysconf N processors online
 *   CATPATH_TEST_PREAD_MAX=N    a positional read returns at most N bytes
 *   CATPATH_TEST_PREAD_LOG=PATH where the bytes all positional reads returned
 *                               are told when the process exits: "BYTES"
 *   CATPATH_TEST_WRITE_FD=F     writes to descriptor F take CATPATH_TEST_WRITE_ROOM
 *   CATPATH_TEST_WRITE_ROOM=N   bytes in all, then fail with ENOSPC (a full disk)
 *   CATPATH_TEST_PIPE_SIZE=keep a pipe's size cannot be changed (fcntl's
 *                               F_SETPIPE_SZ fails with EPERM)
 *   CATPATH_TEST_FAIL_ALLOC=K   the K-th allocation (malloc, calloc, realloc,
 *                               aligned_alloc, posix_memalign) fails
 *   CATPATH_TEST_ALLOC_LOG=PATH where the failed allocation is told: "K SIZE" */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* old, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern ssize_t __write(int fd, const void* data, size_t size);
extern ssize_t __pread64(int fd, void* buffer, size_t size, off_t offset);

static long setting(const char* name) {
    const char* text = getenv(name);
    return text && *text ? strtol(text, NULL, 10) : -1;
}

int sched_getaffinity(pid_t pid, size_t size, cpu_set_t* set) {
    const long cpus = setting("CATPATH_TEST_CPUS");
    if (cpus < 0) {
        int (*system_s)(pid_t, size_t, cpu_set_t*) = dlsym(RTLD_NEXT, "sched_getaffinity");
        return system_s(pid, size, set);
    }
    CPU_ZERO_S(size, set);
    for (long cpu = 0; cpu < cpus && (size_t)cpu < size * 8; ++cpu)
        CPU_SET_S((size_t)cpu, size, set);
    return 0;
}

long sysconf(int name) {
    const long cpus = setting("CATPATH_TEST_CPUS");
    if (name == _SC_NPROCESSORS_ONLN && cpus >= 0)
        return cpus;
    long (*system_sysconf)(int) = dlsym(RTLD_NEXT, "sysconf");
    return system_sysconf(name);
}

static _Atomic long long pread_bytes;

ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
    const long most = setting("CATPATH_TEST_PREAD_MAX");
    if (most > 0 && size > (size_t)most)
        size = (size_t)most;
    const ssize_t n = __pread64(fd, buffer, size, offset);
    if (n > 0)
        atomic_fetch_add(&pread_bytes, (long long)n);
    return n;
}

__attribute__((destructor)) static void tell_pread_bytes(void) {
    const char* log = getenv("CATPATH_TEST_PREAD_LOG");
    if (!log)
        return;
    char line[32];
    const int n = snprintf(line, sizeof line, "%lld\n", atomic_load(&pread_bytes));
    const int out = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
        __write(out, line, (size_t)n);
        close(out);
    }
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
    return pread64(fd, buffer, size, offset);
}

/* The tool built for 64-bit file offsets calls fcntl64, an older build
 * fcntl: both are answered. */
static int answer_fcntl(const char* name, int fd, int command, void* argument) {
    const char* pipe_size = getenv("CATPATH_TEST_PIPE_SIZE");
    if (command == F_SETPIPE_SZ && pipe_size && strcmp(pipe_size, "keep") == 0) {
        errno = EPERM;
        return -1;
    }
    int (*system_fcntl)(int, int, ...) = dlsym(RTLD_NEXT, name);
    return system_fcntl(fd, command, argument);
}

int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return answer_fcntl("fcntl", fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return answer_fcntl("fcntl64", fd, command, argument);
}

static _Atomic long written;

ssize_t write(int fd, const void* data, size_t size) {
    const long room = setting("CATPATH_TEST_WRITE_ROOM");
    if (room < 0 || fd != setting("CATPATH_TEST_WRITE_FD"))
        return __write(fd, data, size);
    const long before = atomic_fetch_add(&written, (long)size);
    if (before >= room) {
        atomic_fetch_sub(&written, (long)size);
        errno = ENOSPC;
        return -1;
    }
    if (before + (long)size > room) {
        atomic_fetch_sub(&written, before + (long)size - room);
        size = (size_t)(room - before);
    }
    return __write(fd, data, size);
}

static _Atomic long allocations;

/* True when this allocation is the one to fail. */
static int fails(size_t size) {
    const long k = setting("CATPATH_TEST_FAIL_ALLOC");
    if (k <= 0 || atomic_fetch_add(&allocations, 1) + 1 != k)
        return 0;
    const char* log = getenv("CATPATH_TEST_ALLOC_LOG");
    if (log) {
        char line[64];
        const int n = snprintf(line, sizeof line, "%ld %zu\n", k, size);
        const int out = open(log, O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            __write(out, line, (size_t)n);
            close(out);
        }
    }
    errno = ENOMEM;
    return 1;
}

void* malloc(size_t size) {
    return fails(size) ? NULL : __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    return fails(count * size) ? NULL : __libc_calloc(count, size);
}

void* realloc(void* old, size_t size) {
    return fails(size) ? NULL : __libc_realloc(old, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    return fails(size) ? NULL : __libc_memalign(alignment, size);
}

int posix_memalign(void** place, size_t alignment, size_t size) {
    if (fails(size))
        return ENOMEM;
    *place = __libc_memalign(alignment, size);
    return *place ? 0 : ENOMEM;
}
