// The pipes on standard input and standard output are widened before the
// first read or write, where the system lets a process, so that more bytes
// pass each system call; but only pipes of the size the system made them,
// and by no more than the budget in all.  Where the system refuses,
// nothing else changes.
#include "os/os.h"
#include "support/preload_library.h"
#include "support/sanitized.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The size the system gives a new pipe.
long made_pipe_bytes() {
    int probe[2];
    if (pipe(probe) != 0)
        return 0;
    const long size = fcntl(probe[0], F_GETPIPE_SZ);
    close(probe[0]);
    close(probe[1]);
    return size;
}

// The most a process without privileges may make a pipe.
long pipe_max_size() {
    long most = 0;
    std::ifstream("/proc/sys/fs/pipe-max-size") >> most;
    return most;
}

struct PipedRun {
    std::string out, err;
    int status = -1;
    long in_size = 0, out_size = 0, err_size = 0; // each pipe's size after the run
};

// The size of each pipe before the run, where it is set; 0 leaves a pipe
// as it is made.
struct PipeSizes {
    long in = 0, out = 0, err = 0;
};

// catpath /S1 with its three standard streams on pipes of the sizes given
// (standard output into a file with `output_to_file`); `preload` as the
// tests' preload library takes it (support/preload.c).
PipedRun run_on_pipes(const std::string& input, PipeSizes sizes, bool output_to_file = false,
                      const char* preload = nullptr) {
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    for (const auto& [fd, size] :
         {std::pair{in[0], sizes.in}, {out[0], sizes.out}, {err[0], sizes.err}}) {
        if (size != 0) {
            EXPECT_EQ(fcntl(fd, F_SETPIPE_SZ, size), size);
        }
    }
    char file[] = "/tmp/catpath-pipes-XXXXXX";
    const int output_file = output_to_file ? mkstemp(file) : -1;
    const pid_t tool = fork();
    if (tool == 0) {
        dup2(in[0], 0);
        dup2(output_to_file ? output_file : out[1], 1);
        dup2(err[1], 2);
        if (preload) {
            setenv("LD_PRELOAD", preload_library, 1);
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
    if (output_to_file) {
        lseek(output_file, 0, SEEK_SET);
        read_all(output_file, run.out);
        close(output_file);
        unlink(file);
    }
    close(in[0]);
    close(out[0]);
    close(err[0]);
    return run;
}

const std::string input = "1,C:\\DATA\\,REPORT.TXT,2026\r\nno fields\r\n";
const std::string output = "C:\\DATA\\REPORT.TXT\n";
const std::string messages = "Skipping 1 Fields\nBad line encountered: no fields\n";

// Whether this system lets catpath widen a pipe to `size`.
bool widens_to(long size) {
    return CATPATH_HAVE_PIPE_SIZE && made_pipe_bytes() < size && pipe_max_size() >= size;
}

TEST(Pipes, BothPipesShareTheBudget) {
    const long made = made_pipe_bytes();
    const PipedRun run = run_on_pipes(input, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, output);
    EXPECT_EQ(run.err, messages);
    EXPECT_LE(run.in_size + run.out_size + run.err_size - 3 * made,
              static_cast<long>(os_pipe_budget_bytes))
        << "the sum a run adds";
    EXPECT_EQ(run.err_size, made) << "standard error's pipe is left as it is";
    const long size = widens_to(512 * 1024) ? 512 * 1024 : made;
    EXPECT_EQ(run.in_size, size) << "standard input's pipe";
    EXPECT_EQ(run.out_size, size) << "standard output's pipe";
}

TEST(Pipes, OnePipeTakesTheWholeBudget) {
    const long made = made_pipe_bytes();
    const PipedRun run = run_on_pipes(input, {}, true);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, output);
    EXPECT_LE(run.in_size - made, static_cast<long>(os_pipe_budget_bytes));
    EXPECT_EQ(run.in_size, widens_to(1024 * 1024) ? 1024 * 1024 : made);
}

// A pipe whose size someone chose keeps it, smaller or larger than the
// system's.
TEST(Pipes, APipeSomeoneSetKeepsItsSize) {
    const PipedRun run = run_on_pipes(input, {4096, 256 * 1024, 8192});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, output);
    EXPECT_EQ(run.err, messages);
    EXPECT_EQ(run.in_size, 4096);
    EXPECT_EQ(run.out_size, 256 * 1024);
    EXPECT_EQ(run.err_size, 8192);
}

// A system that refuses to widen a pipe changes nothing but its size.
TEST(Pipes, ARefusalChangesNothingElse) {
    CATPATH_NEED_PRELOAD();
    const PipedRun run = run_on_pipes(input, {}, false, "CATPATH_TEST_PIPE_SIZE=keep");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, output);
    EXPECT_EQ(run.err, messages);
    EXPECT_EQ(run.in_size, made_pipe_bytes());
    EXPECT_EQ(run.out_size, made_pipe_bytes());
}

} // namespace
