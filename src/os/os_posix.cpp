// POSIX side of the standard streams: what every POSIX system gives, and
// Linux's extras where the system has them (linux_extras.h).
#include "os.h"

#include "linux_extras.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

// Wraps POSIX calls on descriptors for streams, positioned file reads, threads and processor
// counts, handing failures back as errno values or plain fallbacks. Reads and writes go round a
// loop that absorbs interruptions and waits out non-blocking descriptors, so callers see only
// data, the end or a real error. SIGPIPE is ignored at preparation, which lets a write to a closed
// pipe return EPIPE; os_is_broken_pipe recognises that error, and os_end_for_broken_pipe restores
// the signal to end the process by it. A thread's handle passes from start to join as raw bytes
// inside the caller's OsThread.
void os_prepare_streams() {
    // A write to a closed pipe must come back as EPIPE so that what is
    // buffered for standard error can be written out before the process ends.
    std::signal(SIGPIPE, SIG_IGN);
    widen_standard_pipes();
}

bool os_is_terminal(int stream) {
    return isatty(stream) == 1;
}

// A stream its parent left non-blocking is not ready rather than failed:
// wait until it is, then try again.  False when even waiting fails.
static bool wait_until_ready(int fd, short event) {
    pollfd wanted{fd, event, 0};
    for (;;) {
        // No timeout, so this may block for good. A hang-up or an error on the descriptor also
        // counts as ready: the caller's next read or write then reports it.
        if (poll(&wanted, 1, -1) >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

static bool is_not_ready(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

long os_read(void* source, char* buffer, std::size_t size, int* error) {
    const int fd = *static_cast<const int*>(source);
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n >= 0)
            return static_cast<long>(n);
        // When the wait itself fails, errno is by then poll's, and that is the error reported.
        if (errno == EINTR || (is_not_ready(errno) && wait_until_ready(fd, POLLIN)))
            continue;
        *error = errno;
        return -1;
    }
}

bool os_write(void* sink, const char* data, std::size_t size, int* error) {
    const int fd = *static_cast<const int*>(sink);
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR || (is_not_ready(errno) && wait_until_ready(fd, POLLOUT)))
                continue;
            *error = errno;
            return false;
        }
        // A write may take only part: of 10 bytes with 4 taken, the next turn starts at byte 4
        // with 6 left. After a failure, earlier parts are already written.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool os_regular_file(int stream, std::int64_t* offset, std::int64_t* size) {
    struct stat about {};
    if (fstat(stream, &about) != 0 || !S_ISREG(about.st_mode))
        return false;
    const off_t at = lseek(stream, 0, SEEK_CUR);
    if (at < 0)
        return false;
    *offset = at;
    *size = about.st_size;
    return true;
}

bool os_reads_past_cache(int stream) {
    return opened_for_direct_access(stream);
}

bool os_same_file(int stream, int other) {
    struct stat one {
    }, two{};
    // Inode numbers are unique only within one device, so both must match.
    return fstat(stream, &one) == 0 && fstat(other, &two) == 0 && one.st_dev == two.st_dev &&
           one.st_ino == two.st_ino;
}

long os_read_at(void* file, char* buffer, std::size_t size, std::int64_t offset, int* error) {
    const int fd = *static_cast<const int*>(file);
    for (;;) {
        const ssize_t n = pread(fd, buffer, size, static_cast<off_t>(offset));
        // May be fewer bytes than asked for; the caller must ask again for the rest.
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        *error = errno;
        return -1;
    }
}

std::int64_t os_file_size(void* file) {
    struct stat about {};
    return fstat(*static_cast<const int*>(file), &about) == 0 ? about.st_size : INT64_MAX;
}

std::int64_t os_offset(int stream) {
    return lseek(stream, 0, SEEK_CUR);
}

void os_set_offset(int stream, std::int64_t offset) {
    lseek(stream, static_cast<off_t>(offset), SEEK_SET);
}

// A thread's handle is its pthread_t, whatever type the system makes it.
static_assert(sizeof(pthread_t) <= os_thread_handle_bytes &&
              std::is_trivially_copyable_v<pthread_t>);

static void* run_thread(void* thread) {
    auto& t = *static_cast<OsThread*>(thread);
    t.run(t.argument);
    return nullptr;
}

bool os_start_thread(OsThread& thread) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setstacksize(&attributes, 1024 * 1024);
    pthread_t id{};
    // The new thread may run before its handle is stored below; run_thread reads only run and
    // argument, which must be set before this call.
    const bool started = pthread_create(&id, &attributes, run_thread, &thread) == 0;
    pthread_attr_destroy(&attributes);
    std::memcpy(thread.handle, &id, sizeof id);
    return started;
}

void os_join_thread(OsThread& thread) {
    pthread_t id;
    std::memcpy(&id, thread.handle, sizeof id);
    pthread_join(id, nullptr);
}

unsigned os_allowed_processors() {
    if (const unsigned affinity = affinity_processors(); affinity > 0)
        return affinity;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf's -1 for failure also ends as 1.
    return online > 1 ? static_cast<unsigned>(online) : 1;
}

unsigned os_cpu_quota() {
    return control_group_processors();
}

int os_close(int stream) {
    return close(stream) == 0 ? 0 : errno;
}

bool os_is_not_open(int error) {
    return error == EBADF;
}

bool os_is_broken_pipe(int error) {
    return error == EPIPE;
}

void os_end_for_broken_pipe() {
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    // A blocked SIGPIPE would stay pending after raise, so it is unblocked first, once its default
    // action is back. If the process still survives, it exits with 128 plus the signal's number,
    // 141 where SIGPIPE is 13.
    sigprocmask(SIG_UNBLOCK, &pipe_only, nullptr);
    std::raise(SIGPIPE);
    _exit(128 + SIGPIPE);
}

std::string_view os_error_text(int error) {
    // The text belongs to the C library and a later strerror call may overwrite it, so use or copy
    // it before then.
    return std::strerror(error);
}
