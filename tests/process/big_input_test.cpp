// 2 GB through a pipe, generated on the fly and never stored: the tool's
// peak memory stays what it is for 1 MB.  And a file of 512 MB, read in
// pieces on every processor: the peak stays what it is for 64 MB.
//   CATPATH_STREAM_MB=N  how much to stream (default 2048)
//   CATPATH_FILE_MB=N    how large a file to read (default 512)
#include "support/listing.h"
#include "support/sanitized.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct StreamRun {
    long peak_kib = -1;
    int status = -1;
};

long peak_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Starts `catpath /S1` reading `in`, writing standard output to /dev/null
// and standard error to `err` (/dev/null when -1).
pid_t start_tool(int in, int err) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(null, 1);
        dup2(err >= 0 ? err : null, 2);
        execl(CATPATH_BINARY, CATPATH_BINARY, "/S1", static_cast<char*>(nullptr));
        _exit(126);
    }
    return child;
}

// Waits for the tool, whose peak was read as `peak`.
StreamRun wait_for(pid_t child, long peak) {
    int status = 0;
    waitpid(child, &status, 0);
    return {peak, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Both runs ended well, and the larger's peak is the smaller's, give or take
// `margin_kib`.
void expect_flat(const StreamRun& small, const StreamRun& large, long margin_kib,
                 std::size_t small_mb, std::size_t large_mb) {
    ASSERT_EQ(small.status, 0);
    ASSERT_EQ(large.status, 0);
    ASSERT_GT(small.peak_kib, 0);
    EXPECT_LE(large.peak_kib, small.peak_kib + margin_kib)
        << large_mb << " MB: " << large.peak_kib << " KiB; " << small_mb
        << " MB: " << small.peak_kib << " KiB";
    std::printf("peak RSS: %ld KiB for %zu MB, %ld KiB for %zu MB\n", small.peak_kib, small_mb,
                large.peak_kib, large_mb);
}

std::size_t megabytes_set(const char* name, std::size_t fallback) {
    const char* setting = std::getenv(name);
    return setting && *setting ? std::strtoul(setting, nullptr, 10) : fallback;
}

// Streams `megabytes` of listing lines through `catpath /S1` into /dev/null.
StreamRun stream_through(std::size_t megabytes) {
    std::string block;
    for (std::size_t i = 0; block.size() < (1u << 20) - 128; ++i)
        block += listing_line(i);
    block.resize(1u << 20, '\n');

    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return {};
    const pid_t child = start_tool(in[0], -1);
    close(in[0]);
    for (std::size_t i = 0; i < megabytes; ++i) {
        for (std::size_t done = 0; done < block.size();) {
            const ssize_t n = write(in[1], block.data() + done, block.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
    }
    // The peak of the tool's own memory since it started, read once it has
    // taken every byte written and waits for more input: the rusage of a
    // forked child would also count what the child held before it started
    // the tool.  (The tool widens its pipe, so the last write may return
    // long before the tool has read what it wrote.)
    int unread = 0;
    for (int i = 0; i < 500 && ioctl(in[1], FIONREAD, &unread) == 0 && unread > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long peak = peak_kib(child);
    close(in[1]);
    return wait_for(child, peak);
}

TEST(Stream, TwoGigabytesInTheMemoryOfOneMegabyte) {
    const std::size_t megabytes = megabytes_set("CATPATH_STREAM_MB", 2048);
    // The peak counts pages of the program and the C library as they are
    // touched, which varies by a hundred KiB or two from run to run (under
    // a sanitizer, whose own memory may be gathered into huge pages, by
    // more: once 600 KiB, over a base of 19 MiB); a cost per record or per
    // megabyte would show as many megabytes here.
    expect_flat(stream_through(1), stream_through(megabytes), sanitized ? 2048 : 512, 1, megabytes);
}

// Makes full the pipe whose writing end is `fd`, made as wide as this process
// may make it (as wide as the tool would make it), so that nothing more
// can be written into it until it is read.
void fill_pipe(int fd) {
    fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string filler(65536, '-');
    while (write(fd, filler.data(), filler.size()) > 0) {
    }
    fcntl(fd, F_SETFL, flags);
}

// A file of `megabytes` of listing lines with about 3000 bad lines among
// them, through `catpath /S1` with standard error into a pipe that is full
// and read only at the end.  The messages (about 100 KB) are less than
// standard error's block, so they are written out only at the end, after
// standard input is closed: the tool waits there, every piece cut, and its
// peak is read then.
StreamRun read_file_in_pieces(std::size_t megabytes) {
    // About 3000 bad lines in all, whatever the size; the block ends with a
    // good line long enough to fill it exactly.
    std::size_t lines_a_block = 0;
    for (std::size_t bytes = 0; bytes < (1u << 20) - 256; ++lines_a_block)
        bytes += listing_line(lines_a_block).size();
    const std::size_t every = lines_a_block * megabytes / 3000;
    std::string block;
    for (std::size_t i = 0; block.size() < (1u << 20) - 256; ++i) {
        block += listing_line(i);
        if (i % every == every - 1)
            block += "bad line\n";
    }
    const std::string last = "0,/srv/,last,";
    block += last + std::string((1u << 20) - block.size() - last.size() - 1, 'x') + "\n";
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/catpath-pieces-XXXXXX";
    const int file = mkstemp(path.data());
    if (file < 0)
        return {};
    for (std::size_t i = 0; i < megabytes; ++i) {
        if (write(file, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
            return {};
    }
    lseek(file, 0, SEEK_SET);
    unlink(path.c_str());

    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        return {};
    fill_pipe(err[1]);
    const pid_t child = start_tool(file, err[1]);
    close(file);
    close(err[1]);
    // Standard input closed: every piece is cut and written.
    const std::string input = "/proc/" + std::to_string(child) + "/fd/0";
    struct stat about {};
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (stat(input.c_str(), &about) == 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const long peak = peak_kib(child);
    char drain[65536];
    while (read(err[0], drain, sizeof drain) > 0) {
    }
    close(err[0]);
    return wait_for(child, peak);
}

TEST(Stream, FileInPiecesInConstantMemory) {
    const std::size_t megabytes = megabytes_set("CATPATH_FILE_MB", 512);
    const StreamRun large = read_file_in_pieces(megabytes);
    // How full the pool's blocks get depends on how the workers meet, by
    // a MiB from run to run (and a sanitizer's shadow of them by several);
    // a cost per megabyte would show as many more.
    expect_flat(read_file_in_pieces(64), large, sanitized ? 8192 : 2048, 64, megabytes);
    // A worker's reader (300 KiB) and the output blocks, 512 KiB each, of
    // the spools it may use before its pieces' turns; the messages here are
    // few.
    const long workers = static_cast<long>(std::thread::hardware_concurrency());
    if (!sanitized) {
        EXPECT_LE(large.peak_kib, 2048 + workers * 2560);
    }
}

} // namespace
