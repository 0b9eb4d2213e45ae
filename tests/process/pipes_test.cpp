// Standard streams that are pipes are widened before the first read or
// write, so that more bytes pass each system call; where the system refuses,
// nothing else changes.
#include "os/os.h"
#include "support/sanitized.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The size a pipe may be given here: os_pipe_bytes, or the system's most
// if that is less and this process may not pass it; 0 when none can.
long widest_pipe_allowed() {
    int probe[2];
    if (pipe(probe) != 0)
        return 0;
    long wanted = static_cast<long>(os_pipe_bytes);
    if (fcntl(probe[0], F_SETPIPE_SZ, wanted) < 0) {
        long most = 0;
        std::ifstream("/proc/sys/fs/pipe-max-size") >> most;
        wanted = std::min(wanted, most);
        if (fcntl(probe[0], F_SETPIPE_SZ, wanted) < 0)
            wanted = 0;
    }
    close(probe[0]);
    close(probe[1]);
    return wanted;
}

struct PipedRun {
    std::string out, err;
    int status = -1;
    long in_size = 0, out_size = 0, err_size = 0; // each pipe's size after the run
};

// catpath /S1 with all three standard streams on pipes of the default size;
// `preload` as the tests' preload library takes it (support/preload.c).
PipedRun run_on_pipes(const std::string& input, const char* preload = nullptr) {
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    const pid_t tool = fork();
    if (tool == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (preload) {
            setenv("LD_PRELOAD", CATPATH_PRELOAD, 1);
            putenv(const_cast<char*>(preload));
        }
        execl(CATPATH_BINARY, CATPATH_BINARY, "/S1", static_cast<char*>(nullptr));
        _exit(126);
    }
    close(out[1]);
    close(err[1]);
    // The input is smaller than any pipe: it all fits before the tool reads.
    // The reading end stays open here, to ask the pipe's size after the run.
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(in[1]);
    PipedRun run;
    auto read_all = [](int fd, std::string& into) {
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            into.append(buffer, static_cast<std::size_t>(n));
    };
    read_all(out[0], run.out);
    read_all(err[0], run.err);
    int status = 0;
    waitpid(tool, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.in_size = fcntl(in[0], F_GETPIPE_SZ);
    run.out_size = fcntl(out[0], F_GETPIPE_SZ);
    run.err_size = fcntl(err[0], F_GETPIPE_SZ);
    close(in[0]);
    close(out[0]);
    close(err[0]);
    return run;
}

const std::string input = "1,C:\\DATA\\,REPORT.TXT,2026\r\nno fields\r\n";
const std::string output = "C:\\DATA\\REPORT.TXT\n";
const std::string messages = "Skipping 1 Fields\nBad line encountered: no fields\n";

TEST(Pipes, EveryStandardStreamThatIsAPipeIsWidened) {
    const long wanted = widest_pipe_allowed();
    if (wanted == 0)
        GTEST_SKIP() << "this system lets no process widen a pipe";
    const PipedRun run = run_on_pipes(input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, output);
    EXPECT_EQ(run.err, messages);
    EXPECT_GE(run.in_size, wanted) << "standard input's pipe";
    EXPECT_GE(run.out_size, wanted) << "standard output's pipe";
    EXPECT_GE(run.err_size, wanted) << "standard error's pipe";
}

// A system that refuses to widen a pipe changes nothing but its size.
TEST(Pipes, ARefusalChangesNothingElse) {
    if (sanitized)
        GTEST_SKIP() << "a preloaded library and the sanitizers exclude each other";
    const PipedRun run = run_on_pipes(input, "CATPATH_TEST_PIPE_SIZE=keep");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, output);
    EXPECT_EQ(run.err, messages);
    EXPECT_LT(run.in_size, static_cast<long>(os_pipe_bytes));
}

} // namespace
