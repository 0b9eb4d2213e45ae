// Input of every shape in a regular file read in pieces, as a process: line
// feeds far apart or none at all (a sparse file among them), lines at the
// record limit across the split points, line feeds at the split points, an
// ordinary listing; each read the ordinary way and from a file opened for
// direct access.  The output, the messages and the status are one pass's,
// and the positional reads, counted by the preload library, stay linear:
// at most twice the file (hardly more than once where the line feeds stand
// at the split points, or from a file opened for direct access, whose
// leads are read once), and one alignment a piece.
#include "support/run_process.h"
#include "support/shapes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t piece_bytes = 512 * 1024;      // the tool's own
constexpr std::size_t alignment = 4096;              // standard input's read alignment
constexpr std::size_t file_bytes = 24 * 1024 * 1024; // past the size from which a file is split
// Where the tool learns that a file was opened for direct access.
constexpr bool direct_access_shares_leads = CATPATH_HAVE_DIRECT_ACCESS;

void expect_same_run(const Outcome& got, const Outcome& want, const std::string& where) {
    EXPECT_EQ(got.status, want.status) << where;
    EXPECT_EQ(got.signal, 0) << where;
    EXPECT_TRUE(got.out == want.out)
        << where << ": output differs; sizes " << got.out.size() << " and " << want.out.size();
    EXPECT_TRUE(got.err == want.err)
        << where << ": messages differ; sizes " << got.err.size() << " and " << want.err.size();
}

class Shapes : public testing::TestWithParam<NamedShape> {};

TEST_P(Shapes, InPiecesAsOnePassWithLinearReads) {
    const NamedShape& shape = GetParam();
    Launch launch{{"/S1"}, shaped_input(shape.shape, file_bytes, piece_bytes)};
    if (shape.shape == Shape::all_nul) {
        launch.hole_bytes = static_cast<long long>(launch.input.size());
        launch.input.clear();
    }
    const std::size_t size = launch.input.size() + static_cast<std::size_t>(launch.hole_bytes);
    if (sanitized || preload_library == nullptr) {
        // No preload library beside a sanitizer, or in a static tool: both
        // cores against one.
        if (std::thread::hardware_concurrency() < 2)
            GTEST_SKIP() << "one processor: both runs read the file as a stream";
        const Outcome all = run_catpath(launch);
        launch.one_processor = true;
        expect_same_run(all, run_catpath(launch), shape.name);
        return;
    }
    launch.preload = {"CATPATH_TEST_CPUS=1"};
    const Outcome one = run_catpath(launch);
    ASSERT_EQ(one.status, 0) << shape.name;
    // In pieces, read the ordinary way and, where the folder allows it,
    // from a file opened for direct access (every read from the disk).
    std::vector<InputFrom> ways{InputFrom::bytes};
    if (direct_access_works())
        ways.push_back(InputFrom::direct_file);
    for (const InputFrom way : ways) {
        const std::string where =
            std::string(shape.name) + (way == InputFrom::direct_file ? ", direct access" : "");
        char log[] = "/tmp/catpath-reads-XXXXXX";
        const int fd = mkstemp(log);
        ASSERT_GE(fd, 0);
        close(fd);
        Launch in_pieces = launch;
        in_pieces.input_from = way;
        in_pieces.preload = {"CATPATH_TEST_CPUS=4", std::string("CATPATH_TEST_PREAD_LOG=") + log};
        expect_same_run(run_catpath(in_pieces), one, where);
        unsigned long long read = 0;
        std::ifstream(log) >> read;
        std::remove(log);
        const std::size_t pieces = (size + piece_bytes - 1) / piece_bytes;
        EXPECT_GE(read, size) << where << ": the file was not read in pieces";
        const double most_read = way == InputFrom::direct_file && direct_access_shares_leads
                                     ? most_read_sharing_leads
                                     : shape.most_read;
        EXPECT_LE(static_cast<double>(read),
                  most_read * static_cast<double>(size) + static_cast<double>(alignment * pieces))
            << where;
        std::printf("%s: positional reads %.3f times the file\n", where.c_str(),
                    static_cast<double>(read) / static_cast<double>(size));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Shapes, testing::ValuesIn(every_shape),
                         testing::PrintToStringParamName());

} // namespace
