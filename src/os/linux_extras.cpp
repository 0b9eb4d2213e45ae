// Linux's extras, each compiled where the system has it.
#include "linux_extras.h"

#include "os.h"

#if CATPATH_HAVE_SCHED_GETAFFINITY
#include <sched.h>
#endif
#if CATPATH_HAVE_PIPE_SIZE
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if CATPATH_HAVE_CGROUPS
#include "cpu_quota.h"
#endif
#if CATPATH_HAVE_DIRECT_ACCESS
#include <fcntl.h>
#endif

unsigned affinity_processors() {
#if CATPATH_HAVE_SCHED_GETAFFINITY
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 0;
    return static_cast<unsigned>(CPU_COUNT(&allowed));
#else
    return 0;
#endif
}

bool opened_for_direct_access([[maybe_unused]] int stream) {
#if CATPATH_HAVE_DIRECT_ACCESS
    const int flags = fcntl(stream, F_GETFL);
    return flags != -1 && (flags & O_DIRECT) != 0;
#else
    return false;
#endif
}

unsigned control_group_processors() {
#if CATPATH_HAVE_CGROUPS
    return cgroup_cpu_quota("");
#else
    return 0;
#endif
}

#if CATPATH_HAVE_PIPE_SIZE
namespace {

// The most a process without privileges may make a pipe, or 0 when the
// system does not tell.
long pipe_max_size() {
    const int fd = open("/proc/sys/fs/pipe-max-size", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[32];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    return std::strtol(text, nullptr, 10);
}

// The size Linux gives a pipe when it makes one.  A pipe of
// another size was set so by someone, or made while its user held more
// pipe pages than the system's soft limit: either way it is left alone.
long made_pipe_bytes() {
    return os_made_pipe_pages * sysconf(_SC_PAGESIZE);
}

bool is_made_pipe(int stream) {
    struct stat about {};
    return fstat(stream, &about) == 0 && S_ISFIFO(about.st_mode) &&
           fcntl(stream, F_GETPIPE_SZ) == made_pipe_bytes();
}

} // namespace
#endif

void widen_standard_pipes() {
#if CATPATH_HAVE_PIPE_SIZE
    const long made = made_pipe_bytes();
    int pipes[2];
    long count = 0;
    for (const int stream : {0, 1}) {
        if (is_made_pipe(stream))
            pipes[count++] = stream;
    }
    if (count == 0)
        return;
    // The widest size, a power of two as the system keeps them, whose growth
    // over every pipe widened stays within the budget; no wider than the
    // system lets a process without privileges make a pipe.
    constexpr long budget = static_cast<long>(os_pipe_budget_bytes);
    long size = made;
    while (count * (2 * size - made) <= budget)
        size *= 2;
    const long most = pipe_max_size();
    while (most > 0 && size > most && size > made)
        size /= 2;
    for (long i = 0; i < count && size > made; ++i) {
        // Both streams may be one pipe: then it is widened once.  A refusal
        // changes nothing.
        if (is_made_pipe(pipes[i]))
            fcntl(pipes[i], F_SETPIPE_SZ, size);
    }
#endif
}
