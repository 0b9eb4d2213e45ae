// A file large enough to be read in pieces, on odd systems: a disk that
// runs out of room partway, positional reads that come back short, and a file cut
// shorter while it is read.
#include "support/listing.h"
#include "support/run_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// About 18 MB: more than is read as one pass, with a bad line after every
// seventh.
const std::string& big_listing() {
    static const std::string text = listing(430'000, 7);
    return text;
}

// The two ways a file is read: as one pass (one processor), in pieces
// (four reported, whatever this machine has).
const struct Way {
    const char* name;
    const char* processors;
} ways[] = {{"one pass", "CATPATH_TEST_CPUS=1"}, {"in pieces", "CATPATH_TEST_CPUS=4"}};

// The listing through `catpath /S1`, the way `way` reads it, with a disk
// that holds `room` bytes of the stream `fd`.
Outcome run_with_room(const Way& way, int fd, long room) {
    Launch launch{{"/S1"}, big_listing()};
    launch.preload = {way.processors, "CATPATH_TEST_WRITE_FD=" + std::to_string(fd),
                      "CATPATH_TEST_WRITE_ROOM=" + std::to_string(room)};
    return run_catpath(launch);
}

bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// A disk that runs out of room after N bytes of standard output: status 2, the error
// as the last message, standard output and the messages before the error
// a start of what a run with room writes.  N falls around the edges of the
// output block (128 KiB) and of a spool's blocks (512 KiB).
TEST(FullDisk, OutputFullPartwayKeepsThePromise) {
    CATPATH_NEED_PRELOAD();
    const Outcome room = run_catpath({{"/S1"}, big_listing()});
    ASSERT_EQ(room.status, 0);
    const std::string error = "Error Writing Output: No space left on device\n";
    for (const Way& way : ways) {
        for (const long n :
             {0L, 131071L, 131072L, 131073L, 524287L, 524288L, 524289L, 3'000'000L}) {
            const std::string where = std::string(way.name) + ", room for " + std::to_string(n);
            const Outcome got = run_with_room(way, 1, n);
            EXPECT_EQ(got.status, 2) << where;
            EXPECT_EQ(got.out.size(), static_cast<std::size_t>(n)) << where;
            EXPECT_TRUE(starts_with(room.out, got.out)) << where;
            ASSERT_GE(got.err.size(), error.size()) << where;
            const std::size_t before = got.err.size() - error.size();
            EXPECT_EQ(got.err.substr(before), error) << where;
            EXPECT_TRUE(starts_with(room.err, got.err.substr(0, before))) << where;
        }
    }
}

// A disk that runs out of room after N bytes of messages: the messages stop there,
// and so does the run, with status 2 (the messages are the list of bad
// lines a script keeps; losing them is a failure).  Standard output holds
// the start of what a run with room writes.
TEST(FullDisk, MessagesFullPartwayEndTheRunWithStatus2) {
    CATPATH_NEED_PRELOAD();
    const Outcome room = run_catpath({{"/S1"}, big_listing()});
    ASSERT_EQ(room.status, 0);
    for (const Way& way : ways) {
        for (const long n : {0L, 131071L, 131072L, 131073L, 524289L}) {
            const std::string where = std::string(way.name) + ", room for " + std::to_string(n);
            const Outcome got = run_with_room(way, 2, n);
            EXPECT_EQ(got.status, 2) << where;
            EXPECT_TRUE(starts_with(room.out, got.out)) << where;
            EXPECT_LT(got.out.size(), room.out.size()) << where;
            EXPECT_EQ(got.err, room.err.substr(0, static_cast<std::size_t>(n))) << where;
        }
    }
    // Messages that fail only when written out at the end.
    Launch small{{"/S1"}, "1,a,b,\nbad\n"};
    small.preload = {"CATPATH_TEST_WRITE_FD=2", "CATPATH_TEST_WRITE_ROOM=0"};
    const Outcome got = run_catpath(small);
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.out, "ab\n");
    EXPECT_EQ(got.err, "");
}

// Positional reads that come back short, here at most 1000 bytes: not the
// file's end; a Ctrl-Z in a middle piece leaves the offset where one pass
// leaves it.
TEST(OddFiles, ShortReadsAreNotTheEnd) {
    CATPATH_NEED_PRELOAD();
    std::string input = big_listing();
    input[9'000'017] = '\x1A';
    Launch launch{{"/S1"}, input};
    launch.preload = {"CATPATH_TEST_CPUS=1"};
    const Outcome one = run_catpath(launch);
    launch.preload = {"CATPATH_TEST_CPUS=4", "CATPATH_TEST_PREAD_MAX=1000"};
    const Outcome short_reads = run_catpath(launch);
    EXPECT_EQ(short_reads.status, 0);
    EXPECT_TRUE(short_reads.out == one.out);
    EXPECT_TRUE(short_reads.err == one.err);
    EXPECT_EQ(short_reads.input_offset, one.input_offset);
    EXPECT_EQ(one.input_offset, 9'175'040); // the end of the 35th read of 256 KiB
}

// A file cut shorter while it is read in pieces: the offset left is no
// further than its new end.
TEST(OddFiles, FileCutShorterLeavesTheOffsetWithinIt) {
    CATPATH_NEED_PRELOAD();
    char path[] = "/tmp/catpath-cut-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    const std::string input = big_listing() + big_listing() + big_listing();
    ASSERT_EQ(write(file, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    lseek(file, 0, SEEK_SET);
    const Started tool = start_into_pipe(file, {"/S1"}, {"CATPATH_TEST_CPUS=4"});
    // The tool waits on a full pipe, pieces read ahead: cut the file then.
    wait_until_full(tool);
    ASSERT_EQ(truncate(path, 1000), 0);
    EXPECT_EQ(drain_and_wait(tool), 0);
    EXPECT_LE(lseek(file, 0, SEEK_CUR), 1000);
    close(file);
    unlink(path);
}

} // namespace
