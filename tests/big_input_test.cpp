// 2 GB through a pipe, generated on the fly and never stored: the tool's
// peak memory stays what it is for 1 MB.
//   CATPATH_STREAM_MB=N  how much to stream (default 2048)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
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

// Streams `megabytes` of listing lines through `catpath /S1` into /dev/null.
StreamRun stream_through(std::size_t megabytes) {
    std::string block;
    for (int i = 0; block.size() < (1u << 20) - 128; ++i)
        block += std::to_string(i) + ",/usr/share/doc/package-" + std::to_string(i % 97) +
                 "/,changelog.Debian.gz,2026-12-15 04:00\r\n";
    block.resize(1u << 20, '\n');

    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(in[0], 0);
        dup2(null, 1);
        dup2(null, 2);
        execl(CATPATH_BINARY, CATPATH_BINARY, "/S1", static_cast<char*>(nullptr));
        _exit(126);
    }
    close(in[0]);
    for (std::size_t i = 0; i < megabytes; ++i) {
        for (std::size_t done = 0; done < block.size();) {
            const ssize_t n = write(in[1], block.data() + done, block.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
    }
    // The peak of the tool's own memory since it started, read while it
    // still waits for more input: the rusage of a forked child would also
    // count what the child held before it started the tool.
    const long peak = peak_kib(child);
    close(in[1]);
    int status = 0;
    waitpid(child, &status, 0);
    return {peak, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(Stream, TwoGigabytesInTheMemoryOfOneMegabyte) {
    const char* setting = std::getenv("CATPATH_STREAM_MB");
    const std::size_t megabytes = setting && *setting ? std::strtoul(setting, nullptr, 10) : 2048;
    const StreamRun small = stream_through(1);
    const StreamRun large = stream_through(megabytes);
    ASSERT_EQ(small.status, 0);
    ASSERT_EQ(large.status, 0);
    // The peak counts pages of the program and the C library as they are
    // touched, which varies by a hundred KiB or two from run to run; a cost
    // per record or per megabyte would show as many megabytes here.
    EXPECT_LE(large.peak_kib, small.peak_kib + 512)
        << megabytes << " MB: " << large.peak_kib << " KiB; 1 MB: " << small.peak_kib << " KiB";
    std::printf("peak RSS: %ld KiB for 1 MB, %ld KiB for %zu MB\n", small.peak_kib, large.peak_kib,
                megabytes);
}

} // namespace
