// The tool on machines that give less, or report more, than this one: a
// file read in pieces stays within one pass's memory and its run's one
// allocation whatever the processor count the system reports, a control
// group's quota bounds its workers, and memory or threads refused make it
// read the file as one pass: never an abort.
#include "pieces/piece_run.h"
#include "streams/standard_streams.h"
#include "support/listing.h"
#include "support/run_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A listing of about `megabytes` MB with a bad line after every seventh.
std::string listing_of(std::size_t megabytes) {
    return listing(megabytes * 1'000'000 / 42, 7);
}

// What one pass writes for `launch`: on one processor.
Outcome one_pass(Launch launch) {
    launch.preload = {"CATPATH_TEST_CPUS=1"};
    launch.measure_peak = false;
    launch.messages_read_after_ms = -1;
    return run_catpath(launch);
}

void expect_same_run(const Outcome& got, const Outcome& want, const std::string& where) {
    EXPECT_EQ(got.status, want.status) << where;
    EXPECT_TRUE(got.out == want.out)
        << where << ": output differs; sizes " << got.out.size() << " and " << want.out.size();
    EXPECT_TRUE(got.err == want.err)
        << where << ": messages differ; sizes " << got.err.size() << " and " << want.err.size();
}

// The most a run in pieces allocates beyond one pass, in KiB.
const long run_kib =
    static_cast<long>(run_memory_bytes(standard_split_sizes(), max_workers) / 1024);

// However many processors the system reports, and whatever the input: the
// peak stays within one pass's and what a run in pieces allocates at the
// most, and the output is one pass's.
TEST(Resources, PeakMemoryBoundedWhateverTheProcessorsReported) {
    CATPATH_NEED_PRELOAD();
    const std::string input = listing_of(64);
    std::string every_line_bad = input;
    std::erase(every_line_bad, ',');
    const struct {
        const char* name;
        std::vector<std::string> args;
        const std::string& input;
        int messages_read_after_ms;
    } kinds[] = {
        {"paths", {"/S1"}, input, -1},
        {"bare", {"/B"}, input, -1},
        {"every line bad, messages read late", {"/S0"}, every_line_bad, 300},
    };
    for (const auto& kind : kinds) {
        Launch launch{kind.args, kind.input};
        launch.measure_peak = true;
        launch.messages_read_after_ms = kind.messages_read_after_ms;
        const Outcome want = one_pass(launch);
        ASSERT_EQ(want.status, 0);
        Launch one = launch;
        one.preload = {"CATPATH_TEST_CPUS=1"};
        const long one_pass_kib = run_catpath(one).peak_kib;
        ASSERT_GT(one_pass_kib, 0);
        for (const int cpus : {2, 8, 64, 256}) {
            const std::string where =
                std::string(kind.name) + ", " + std::to_string(cpus) + " processors reported";
            launch.preload = {"CATPATH_TEST_CPUS=" + std::to_string(cpus)};
            const Outcome got = run_catpath(launch);
            expect_same_run(got, want, where);
            EXPECT_GT(got.peak_kib, 0) << where;
            EXPECT_LE(got.peak_kib, one_pass_kib + run_kib) << where;
            std::printf("%s: %ld KiB (one pass %ld KiB)\n", where.c_str(), got.peak_kib,
                        one_pass_kib);
        }
    }
}

// Each allocation refused, one after another: the output is one pass's, never an abort.
TEST(Resources, RefusedAllocationsGiveOnePass) {
    CATPATH_NEED_PRELOAD();
    Launch launch{{"/S1"}, listing_of(20)};
    const Outcome want = one_pass(launch);
    ASSERT_EQ(want.status, 0);
    char log[] = "/tmp/catpath-allocations-XXXXXX";
    const int fd = mkstemp(log);
    ASSERT_GE(fd, 0);
    close(fd);
    int refused = 0;
    for (int k = 1; k < 200; ++k) {
        std::remove(log);
        launch.preload = {"CATPATH_TEST_CPUS=4", "CATPATH_TEST_FAIL_ALLOC=" + std::to_string(k),
                          std::string("CATPATH_TEST_ALLOC_LOG=") + log};
        const Outcome got = run_catpath(launch);
        std::ifstream told(log);
        std::string line;
        if (!std::getline(told, line))
            break; // the run made fewer than k allocations
        ++refused;
        expect_same_run(got, want, "allocation " + line + " refused");
        EXPECT_EQ(got.signal, 0) << "allocation " << line << " refused";
    }
    std::remove(log);
    EXPECT_GT(refused, 1);
    std::printf("each of %d allocations refused one after another\n", refused);
}

// Address space from 2 to 16 MiB: where the system can start the tool at
// all, it runs to the end with one pass's output, as one pass or in pieces.
TEST(Resources, SmallAddressSpaceGivesOnePassOutput) {
    if (sanitized)
        GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than this";
    const std::string input = listing_of(20);
    const Outcome want = run_catpath({{"/S1"}, input});
    ASSERT_EQ(want.status, 0);
    int ran = 0;
    for (int mib = 2; mib <= 16; ++mib) {
        Launch launch{{"/S1"}, input};
        launch.wrapper = {"sh", "-c",
                          "ulimit -v " + std::to_string(mib * 1024) + " && exec \"$0\" \"$@\""};
        const Outcome got = run_catpath(launch);
        const std::string where = std::to_string(mib) + " MiB of address space";
        EXPECT_EQ(got.signal, 0) << where;
        if (got.status == 127 &&
            got.err.find("error while loading shared libraries") != std::string::npos)
            continue; // the system could not load it: it never ran
        ++ran;
        expect_same_run(got, want, where);
    }
    EXPECT_GE(ran, 10);
}

// `launch` under a stack limit of `kib` KiB, its input through a pipe when
// `piped`: the tool then reads it as one pass.
Outcome under_stack_limit(Launch launch, int kib, bool piped) {
    launch.wrapper = {"sh", "-c",
                      "ulimit -s " + std::to_string(kib) +
                          (piped ? " && cat | \"$0\" \"$@\"" : " && exec \"$0\" \"$@\"")};
    return run_catpath(launch);
}

// A file read in pieces needs no more stack than one pass through a pipe,
// and a little room: the workers' state, the quota's files and every frame
// of the parallel path stay off the main thread's stack.  Near its least
// stack the tool's needs vary a little from run to run with where the
// system lays out the stack, so each limit is tried three times.
TEST(Resources, PiecesRunOnTheStackOfOnePass) {
    if (sanitized)
        GTEST_SKIP() << "a sanitizer's runtime needs a stack of its own size";
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one processor: a file, too, is read as one pass";
    const Launch launch{{"/S1"}, listing_of(20)};
    const Outcome want = run_catpath(launch);
    ASSERT_EQ(want.status, 0);
    auto runs_under = [&](int kib, bool piped) {
        for (int i = 0; i < 3; ++i) {
            const Outcome got = under_stack_limit(launch, kib, piped);
            if (got.status != 0 || got.out != want.out)
                return false;
        }
        return true;
    };
    int least = 4;
    while (least <= 256 && !runs_under(least, true))
        least += 4;
    ASSERT_LE(least, 256) << "one pass through a pipe does not run under 256 KiB of stack";
    const int margin = 16;
    EXPECT_TRUE(runs_under(least + margin, false))
        << "one pass through a pipe runs under " << least << " KiB of stack, the file in "
        << "pieces not under " << least + margin << " KiB";
    std::printf("one pass through a pipe runs under %d KiB of stack; in pieces under %d KiB\n",
                least, least + margin);
}

// The number of threads of `pid`, from /proc.
int threads_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    }
    return -1;
}

// A cgroup v1 cpu controller's folder this process may make groups in, or "".
std::string writable_cpu_controller() {
    for (const char* folder : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
        const std::string probe =
            std::string(folder) + "/catpath-probe-" + std::to_string(getpid());
        if (mkdir(probe.c_str(), 0755) == 0) {
            rmdir(probe.c_str());
            return folder;
        }
    }
    return "";
}

// Joins the group whose folder `group` names (a std::string).
void join_group(const void* group) {
    std::ofstream(*static_cast<const std::string*>(group) + "/cgroup.procs")
        << getpid() << std::flush;
}

// Runs `catpath /S1` on `file` in a new group of `controller` whose quota is
// `processors` (0: none), with `preload` settings, and counts its threads
// while it waits to write into a full pipe.
int threads_in_group(const std::string& controller, int processors, int file,
                     const std::vector<std::string>& preload) {
    const std::string group = controller + "/catpath-test-" + std::to_string(getpid());
    mkdir(group.c_str(), 0755);
    std::ofstream(group + "/cpu.cfs_period_us") << 100000;
    std::ofstream(group + "/cpu.cfs_quota_us") << (processors > 0 ? processors * 100000 : -1);
    const Started tool = start_into_pipe(file, {"/S1"}, preload, join_group, &group);
    // Once the pipe is full every worker has started, and they wait.
    wait_until_full(tool);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int threads = threads_of(tool.pid);
    drain_and_wait(tool);
    rmdir(group.c_str());
    return threads;
}

// In a real control group with a quota, the quota bounds the workers, even
// where the affinity reports more processors; without one, the cap does.
TEST(Resources, QuotaOfARealGroupBoundsTheWorkers) {
    if (!CATPATH_HAVE_CGROUPS)
        GTEST_SKIP() << "built without the control groups: no quota is read";
    if (sanitized)
        GTEST_SKIP() << "a sanitizer's runtime starts threads of its own";
    const std::string controller = writable_cpu_controller();
    if (controller.empty())
        GTEST_SKIP() << "no cgroup v1 cpu controller this process may make groups in "
                        "(it needs root and a writable /sys/fs/cgroup/cpu)";
    char path[] = "/tmp/catpath-quota-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    unlink(path);
    const std::string input = listing_of(64);
    ASSERT_EQ(write(file, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    auto threads = [&](int processors, const std::vector<std::string>& preload) {
        lseek(file, 0, SEEK_SET);
        return threads_in_group(controller, processors, file, preload);
    };
    EXPECT_EQ(threads(1, {}), 1) << "a quota of one processor: one pass";
    if (std::thread::hardware_concurrency() >= 2) {
        EXPECT_EQ(threads(2, {}), 2);
    }
    // More processors than this machine has, where the preload library can
    // report them.
    if (preload_library != nullptr) {
        EXPECT_EQ(threads(2, {"CATPATH_TEST_CPUS=64"}), 2) << "64 processors, a quota of 2";
        EXPECT_EQ(threads(0, {"CATPATH_TEST_CPUS=64"}), 8) << "64 processors, no quota";
    }
    close(file);
}

} // namespace
