// Failures of the streams that only show at the system's edge: a close or a
// write that fails (injected with libfiu's fiu-run), and streams that the
// parent left non-blocking, fed or drained slowly.
#include "support/listing.h"
#include "support/model.h"
#include "support/run_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string skip0 = "Skipping 0 Fields\n";

struct FaultCase {
    const char* name;
    std::string fiu;
    std::string input;
    std::string out;
    std::string err;
    int status;
};

TEST(Faults, InjectedFailuresAreReported) {
    CATPATH_NEED_FIU_RUN();
    const std::vector<FaultCase> cases = {
        // All written, then the close reports the write error (NFS, FUSE, quota).
        {"close_fails", "enable name=posix/io/oc/close,failinfo=5", "a,b,\nno\n", "ab\n",
         skip0 + "Bad line encountered: no\nError Writing Output: Input/output error\n", 2},
        // Every write fails: the messages are lost too, but the status says so.
        {"every_write_fails", "enable name=posix/io/rw/write,failinfo=28", "a,b,\n", "", "", 2},
        // Reading fails at once.
        {"every_read_fails", "enable name=posix/io/rw/read,failinfo=5", "a,b,\n", "",
         skip0 + "Error Reading Input: Input/output error\n", 2},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        Launch launch{{"/S0"}, c.input};
        launch.wrapper = under_fiu(c.fiu);
        const Outcome got = run_catpath(launch);
        EXPECT_EQ(got.out, c.out);
        EXPECT_EQ(got.err, c.err);
        EXPECT_EQ(got.status, c.status);
    }
}

struct Pipes {
    int in[2];  // the tool's standard input: it reads in[0]
    int out[2]; // its standard output: it writes out[1]
};

Pipes make_pipes() {
    Pipes p{};
    EXPECT_EQ(pipe2(p.in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(p.out, O_CLOEXEC), 0);
    return p;
}

void set_non_blocking(int fd) {
    ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
}

struct Piped {
    std::string out;
    int status = -1;
};

// Runs `catpath /S1` with the given standard input and output descriptors;
// `feed` writes the input and `drain` reads the output, at their own pace.
template <typename Feed, typename Drain> Piped run_piped(const Pipes& p, Feed feed, Drain drain) {
    const pid_t tool = fork();
    if (tool == 0) {
        dup2(p.in[0], 0);
        dup2(p.out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execl(CATPATH_BINARY, CATPATH_BINARY, "/S1", static_cast<char*>(nullptr));
        _exit(126);
    }
    close(p.in[0]);
    close(p.out[1]);
    std::thread feeder(feed);
    Piped piped;
    piped.out = drain();
    feeder.join();
    int status = 0;
    waitpid(tool, &status, 0);
    piped.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return piped;
}

std::string read_all(int fd, std::chrono::milliseconds pause) {
    std::string text;
    char buffer[4096];
    for (;;) {
        std::this_thread::sleep_for(pause);
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

// A file large enough to be read in pieces, whose positional reads fail:
// every one of them, or now and then.  A run that fails has written the
// start of what a whole run writes (its last line may be a piece's cut-off
// last line), then the error, with status 2.
TEST(Faults, FailedReadsOfAFileInPiecesAreReported) {
    CATPATH_NEED_FIU_RUN();
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one processor: the file is read as a stream";
    const std::string input = listing(450'000, 7); // about 18 MB
    const Outcome whole = run_catpath({{"/S1"}, input});
    ASSERT_EQ(whole.status, 0);
    const std::string error_line = "Error Reading Input: Input/output error\n";

    Launch every{{"/S1"}, input};
    every.wrapper = under_fiu("enable name=posix/io/rw/pread,failinfo=5");
    const Outcome none = run_catpath(every);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "Skipping 1 Fields\n" + error_line);
    EXPECT_EQ(none.status, 2);

    // The start of `all` up to the last line feed of `part`.
    auto starts_alike = [](const std::string& all, const std::string& part) {
        const std::size_t lines = part.rfind('\n') + 1; // 0 when there is none
        return all.compare(0, lines, part, 0, lines) == 0;
    };
    int failed = 0;
    for (int run = 0; run < 20; ++run) {
        Launch some{{"/S1"}, input};
        some.wrapper =
            under_fiu("enable_random name=posix/io/rw/pread,probability=0.05,failinfo=5");
        const Outcome got = run_catpath(some);
        if (got.status == 0) {
            EXPECT_EQ(got.out, whole.out);
            EXPECT_EQ(got.err, whole.err);
            continue;
        }
        ++failed;
        EXPECT_EQ(got.status, 2);
        ASSERT_GE(got.err.size(), error_line.size());
        EXPECT_EQ(got.err.substr(got.err.size() - error_line.size()), error_line);
        EXPECT_TRUE(starts_alike(whole.out, got.out));
        EXPECT_TRUE(starts_alike(whole.err, got.err.substr(0, got.err.size() - error_line.size())));
    }
    EXPECT_GT(failed, 0);
}

TEST(NonBlocking, SlowInputIsWaitedFor) {
    const std::string input = listing(2000, 7);
    const Pipes p = make_pipes();
    set_non_blocking(p.in[0]); // the tool's end: its reads find the pipe empty
    const Piped got = run_piped(
        p,
        [&] {
            for (std::size_t at = 0; at < input.size(); at += 4000) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const std::string piece = input.substr(at, 4000);
                if (write(p.in[1], piece.data(), piece.size()) !=
                    static_cast<ssize_t>(piece.size()))
                    break;
            }
            close(p.in[1]);
        },
        [&] { return read_all(p.out[0], std::chrono::milliseconds(0)); });
    EXPECT_EQ(got.status, 0);
    EXPECT_TRUE(got.out == model_run(input, 1, false).out) << "output differs from the model's";
}

TEST(NonBlocking, SlowOutputIsWaitedFor) {
    const std::string input = listing(40000, 7); // far more than a pipe holds
    const Pipes p = make_pipes();
    set_non_blocking(p.out[1]); // the tool's end: its writes find the pipe full
    const Piped got = run_piped(
        p,
        [&] {
            std::size_t at = 0;
            while (at < input.size()) {
                const ssize_t n = write(p.in[1], input.data() + at, input.size() - at);
                if (n <= 0)
                    break;
                at += static_cast<std::size_t>(n);
            }
            close(p.in[1]);
        },
        [&] { return read_all(p.out[0], std::chrono::milliseconds(1)); });
    EXPECT_EQ(got.status, 0);
    EXPECT_TRUE(got.out == model_run(input, 1, false).out) << "output differs from the model's";
}

// A file opened with O_DIRECT refuses reads whose place or length is not a
// multiple of the device's block: the tool reads it whole all the same,
// from any offset (a parent read a header first), as one pass and in
// pieces, and gives what one pass over the same bytes read the ordinary
// way gives, the offset it leaves included.  The input is longer than one
// read, its length no multiple of a block; the large one is read in
// pieces, and a Ctrl-Z ends it before its end.
TEST(Streams, FileOpenedForDirectAccessIsReadAtAnyOffset) {
    if (!direct_access_works())
        GTEST_SKIP() << "the temporary folder's file system refuses O_DIRECT";
    for (const std::size_t size : {300'000u, 18'000'000u}) {
        std::string input;
        for (int i = 0; input.size() < size; ++i) {
            input += std::to_string(i) + ",C:\\DIR" + std::to_string(i % 7) + "\\,F" +
                     std::to_string(i) + ".TXT," +
                     std::string(static_cast<std::size_t>(i % 600), 'x');
            input += i % 3 ? "\r\n" : "\n";
            if (i % 101 == 0)
                input += std::string("NUL\0,here,", 11) + "\n";
        }
        input += "last,line,";
        const bool large = size > 1'000'000;
        if (large)
            input[17'000'123] = '\x1A';
        for (const long long offset : {0LL, 12345LL, 4096LL, 524289LL}) {
            const std::string where =
                std::to_string(size) + " bytes from " + std::to_string(offset);
            Launch ordinary{{"/S1"}, input};
            ordinary.input_offset = offset;
            ordinary.one_processor = true;
            const Outcome want = run_catpath(ordinary);
            ASSERT_EQ(want.status, 0) << where;
            // Past the read of 256 KiB that held the Ctrl-Z, the reads
            // counted from the multiple of 4096 at or before the start;
            // else at the end (or where it started, past the end).
            const long long origin = offset - offset % 4096;
            const long long past_ctrl_z = origin + ((17'000'123 - origin) / 262144 + 1) * 262144;
            EXPECT_EQ(want.input_offset,
                      large ? past_ctrl_z : std::max(offset, static_cast<long long>(input.size())))
                << where;
            for (const bool one_processor : {true, false}) {
                Launch direct = ordinary;
                direct.input_from = InputFrom::direct_file;
                direct.one_processor = one_processor;
                const Outcome got = run_catpath(direct);
                const std::string way =
                    where + (one_processor ? ", one pass" : ", every processor");
                EXPECT_EQ(got.status, 0)
                    << way << ": "
                    << got.err.substr(got.err.size() > 200 ? got.err.size() - 200 : 0);
                EXPECT_TRUE(got.out == want.out) << way;
                EXPECT_TRUE(got.err == want.err) << way;
                EXPECT_EQ(got.input_offset, want.input_offset) << way;
            }
        }
    }
}

} // namespace
