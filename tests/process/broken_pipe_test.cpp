// A reader that goes away, of standard output or of standard error, ends
// catpath at once and quietly, as SIGPIPE's default action ends a filter,
// even when its parent left SIGPIPE ignored.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct Ending {
    bool ended = false;
    int signal = 0;
    int status = -1; // exit status when not ended by a signal
    std::string err;
};

enum class Reader { of_output, of_messages };

// Endless input into catpath; the reader of one of its output streams reads
// a line and goes away.
Ending run_into_closed_reader(Reader which, bool parent_ignores_sigpipe) {
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    char err_path[] = "/tmp/catpath-pipe-err-XXXXXX";
    const int err = mkstemp(err_path);

    const pid_t tool = fork();
    if (tool == 0) {
        dup2(in[0], 0);
        if (which == Reader::of_output) {
            dup2(out[1], 1);
            dup2(err, 2);
        } else {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(out[1], 2);
        }
        if (parent_ignores_sigpipe)
            std::signal(SIGPIPE, SIG_IGN);
        execl(CATPATH_BINARY, CATPATH_BINARY, "/S0", static_cast<char*>(nullptr));
        _exit(126);
    }
    const pid_t endless = fork();
    if (endless == 0) {
        // Only the tool may hold these: the test must see them close.
        close(in[0]);
        close(out[0]);
        close(out[1]);
        const std::string lines = "a,b,\nno comma here\n";
        for (;;) {
            if (write(in[1], lines.data(), lines.size()) < 0)
                _exit(0);
        }
    }
    close(in[0]);
    close(in[1]);
    close(out[1]);
    close(err);

    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
    }
    close(out[0]);

    Ending ending;
    int status = 0;
    for (int i = 0; i < 500 && !ending.ended; ++i) {
        if (waitpid(tool, &status, WNOHANG) == tool)
            ending.ended = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ending.ended) {
        kill(tool, SIGKILL);
        waitpid(tool, &status, 0);
    } else if (WIFSIGNALED(status)) {
        ending.signal = WTERMSIG(status);
    } else {
        ending.status = WEXITSTATUS(status);
    }
    kill(endless, SIGKILL);
    waitpid(endless, nullptr, 0);

    const int read_back = open(err_path, O_RDONLY);
    char buffer[4096];
    const ssize_t n = read(read_back, buffer, sizeof buffer);
    if (n > 0)
        ending.err.assign(buffer, static_cast<std::size_t>(n));
    close(read_back);
    unlink(err_path);
    return ending;
}

TEST(BrokenPipe, EndsQuietlyBySigpipe) {
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored by the parent" : "SIGPIPE default");
        const Ending ending = run_into_closed_reader(Reader::of_output, ignored);
        ASSERT_TRUE(ending.ended) << "still running 10 s after its reader closed";
        EXPECT_EQ(ending.signal, SIGPIPE)
            << "exit status " << ending.status << ", stderr " << ending.err;
        // Messages buffered before the end are written out, and no other.
        EXPECT_EQ(ending.err.rfind("Skipping 0 Fields\nBad line encountered: no comma here\n", 0),
                  0u);
        EXPECT_EQ(ending.err.find("Error"), std::string::npos);
    }
}

// Every message goes to a reader that goes away: catpath must not go on
// reading endless input with nobody to tell.
TEST(BrokenPipe, ReaderOfMessagesGoneEndsTheRunToo) {
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored by the parent" : "SIGPIPE default");
        const Ending ending = run_into_closed_reader(Reader::of_messages, ignored);
        ASSERT_TRUE(ending.ended) << "still running 10 s after the reader of its messages closed";
        EXPECT_EQ(ending.signal, SIGPIPE) << "exit status " << ending.status;
    }
}

} // namespace
