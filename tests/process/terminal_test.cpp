// The tool on a pseudo-terminal: a terminal on standard input passes Ctrl-Z
// on as text, and a terminal on standard output gets each line at once.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Canonical input with no signal characters, no echo and no output
// processing, so that bytes pass through the terminal unchanged.
void make_plain(int fd) {
    termios mode{};
    ASSERT_EQ(tcgetattr(fd, &mode), 0);
    mode.c_lflag &= ~static_cast<tcflag_t>(ISIG | ECHO | IEXTEN);
    mode.c_lflag |= ICANON;
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &mode), 0);
}

// Reads from `fd` until `wanted` has arrived or `seconds` have passed.
std::string read_until(int fd, const std::string& wanted, int seconds) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (got.find(wanted) == std::string::npos && poll(&p, 1, seconds * 1000) > 0) {
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// Starts catpath on the given streams; `others` are the descriptors that
// the child must not keep open.
pid_t start(int in, int out, int err, const char* arg, std::initializer_list<int> others) {
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const int fd : others)
            close(fd);
        execl(CATPATH_BINARY, CATPATH_BINARY, arg, static_cast<char*>(nullptr));
        _exit(126);
    }
    return child;
}

// A pseudo-terminal in plain mode and a pipe: the tool gets the terminal's
// far end (`terminal`) on one side and the pipe on the other; the test
// holds `master`.
struct TerminalAndPipe {
    TerminalAndPipe() {
        EXPECT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
        make_plain(terminal);
        EXPECT_EQ(pipe(pipe_ends), 0);
    }

    int master = -1, terminal = -1;
    int pipe_ends[2] = {-1, -1};
};

int wait_status(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Terminal, CtrlZFromTerminalIsText) {
    const TerminalAndPipe ends;
    const int master = ends.master, slave = ends.terminal;
    const int* out = ends.pipe_ends;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t child = start(slave, out[1], null, "/S0", {master, out[0], slave, out[1]});
    close(null);
    close(slave);
    close(out[1]);
    const std::string typed = "a\x1A"
                              "b,f,\n\x04";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    const std::string got = read_until(out[0],
                                       "a\x1A"
                                       "bf\n",
                                       10);
    EXPECT_EQ(got, "a\x1A"
                   "bf\n");
    EXPECT_EQ(wait_status(child), 0);
    close(out[0]);
    close(master);
}

TEST(Terminal, LineReachesTerminalBeforeInputEnds) {
    const TerminalAndPipe ends;
    const int master = ends.master, slave = ends.terminal;
    const int* in = ends.pipe_ends;
    const pid_t child = start(in[0], slave, slave, "/B", {master, in[1], slave, in[0]});
    close(slave);
    close(in[0]);
    ASSERT_EQ(write(in[1], "first\n", 6), 6);
    // The input is still open: the line must arrive without it ending.
    const std::string got = read_until(master, "first\n", 10);
    EXPECT_EQ(got, "Bare Format Enabled\nfirst\n");
    close(in[1]);
    EXPECT_EQ(wait_status(child), 0);
    close(master);
}

} // namespace
