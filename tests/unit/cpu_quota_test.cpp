// The control groups' CPU quota read from fixtures: folders laid out as the
// system lays out /proc/self and the cgroup mounts, for cgroup v1 and v2,
// nested groups, a container's view, and files that are missing or garbage.
#include "os/cpu_quota.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder of files, each given as its path below the root and its text.
class Fixture {
  public:
    // Writes the files in the order given, below a root that stands in for the system's own. An
    // empty list makes no folder at all, so in "no_proc_files" even the root is missing when the
    // quota is read.
    explicit Fixture(const std::vector<std::pair<std::string, std::string>>& files) {
        // Tests run in processes of their own at the same time: each its
        // own folder.
        root_ = fs::temp_directory_path() /
                ("catpath-quota-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        // A run that was killed leaves its folder behind, and a later process may get the same id.
        // A stale cpu.max there would add a limit that the case does not list. Removing a folder
        // that is not there does nothing.
        fs::remove_all(root_);
        for (const auto& [path, text] : files) {
            // The leading '/' must go: an absolute path on the right of fs::path's operator/
            // replaces the left side, so the fixture would write to the real /proc/self/cgroup.
            // Every path given must therefore start with '/', and none may be empty, for which
            // substr(1) throws.
            const fs::path file = root_ / path.substr(1);
            // Files that share a folder, such as a v1 quota and its period, find it made already,
            // which is no error.
            fs::create_directories(file.parent_path());
            // The stream is a temporary, closed and flushed at the end of this statement, so the
            // text is on disk before quota() can read it.
            std::ofstream(file) << text;
        }
    }
    // The destructor deletes the folder, so a copy would remove it while the other fixture still
    // reads from it.
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    ~Fixture() {
        fs::remove_all(root_);
    }

    // Reads the layout afresh at each call, with root_ as the prefix of the paths. The answer is
    // in whole processors, and 0 stands for no limit found.
    unsigned quota() const {
        return cgroup_cpu_quota(root_.c_str());
    }

  private:
    // Shared by the fixtures of one process, so that two of them never have the same root, as in
    // the 300 trials of the random test. It is a plain int: make fixtures from one thread only.
    static inline int counter_ = 0;
    fs::path root_;
};

// In a mountinfo line the fourth field is the mounted folder within the file system ("/" here) and
// the fifth is where it is mounted; the type follows the lone "-". These strings must stay above
// quota_cases: globals of one file are initialized in order, and the table joins them.
const std::string v2_mount =
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate\n";
// For v1 the last field names the controllers of the hierarchy. The comma in "cpu,cpuacct" also
// belongs to the folder's name here, so the cases' paths must spell it the same way.
const std::string v1_cpu_mount = "35 25 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:9 - "
                                 "cgroup cgroup rw,cpu,cpuacct\n";
// Mounts that must not be taken for the CPU's. "cpuset" is a controller of its own that merely
// starts with "cpu", so a search by prefix would pick the wrong hierarchy.
const std::string other_mounts =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "36 25 0:31 / /sys/fs/cgroup/cpuset rw,relatime shared:10 - cgroup cgroup rw,cpuset\n";

// A group below /a whose path is at least `bytes` long: too long for a
// path to name its folder, but not the folders above it.
std::string deep_group(std::size_t bytes) {
    std::string group = "/a";
    // Each round adds 201 bytes, and a single name stays at 200, below the usual limit of 255 for
    // a file name, so only the whole path is too long. For 4200 the loop ends after 21 rounds with
    // 2 + 21 * 201 = 4223 bytes, past Linux's 4096 for a path.
    while (group.size() < bytes)
        group += "/" + std::string(200, 'b');
    return group;
}

struct QuotaCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    // The processors expected: quota over period, rounded up, or 0 where no limit applies.
    unsigned quota;
};

// GoogleTest finds this by the argument's type, so it must stay in QuotaCase's namespace. It
// prints the bare name because PrintToStringParamName makes the test's name from this very text.
void PrintTo(const QuotaCase& c, std::ostream* os) {
    *os << c.name;
}

// The least limit on the way from the group up to the mount's root decides: 400000 and 250000 over
// 100000 are 4 and 3 processors, so the answer is 3. A number past 64 bits counts as a huge one,
// not as garbage: as a quota it gives most_processors, as a period it gives 1. For a group outside
// the mounted folder, or one that climbs out with "..", the files at the mount point itself are
// expected to count, never those the path would lead to.
const std::vector<QuotaCase> quota_cases = {
    {"v2_quota_rounded_up",
     {{"/proc/self/cgroup", "0::/app\n"},
      {"/proc/self/mountinfo", other_mounts + v2_mount},
      {"/sys/fs/cgroup/app/cpu.max", "150000 100000\n"}},
     2},
    {"v2_max_is_no_limit",
     {{"/proc/self/cgroup", "0::/app\n"},
      {"/proc/self/mountinfo", v2_mount},
      {"/sys/fs/cgroup/app/cpu.max", "max 100000\n"}},
     0},
    {"v2_parent_limits_its_children",
     {{"/proc/self/cgroup", "0::/a/b/c\n"},
      {"/proc/self/mountinfo", v2_mount},
      {"/sys/fs/cgroup/a/cpu.max", "100000 100000\n"},
      {"/sys/fs/cgroup/a/b/cpu.max", "max 100000\n"},
      {"/sys/fs/cgroup/a/b/c/cpu.max", "800000 100000\n"}},
     1},
    {"v2_least_of_nested_limits",
     {{"/proc/self/cgroup", "0::/a/b\n"},
      {"/proc/self/mountinfo", v2_mount},
      {"/sys/fs/cgroup/a/cpu.max", "400000 100000\n"},
      {"/sys/fs/cgroup/a/b/cpu.max", "250000 100000\n"}},
     3},
    {"v2_in_a_container_namespace",
     {{"/proc/self/cgroup", "0::/\n"},
      {"/proc/self/mountinfo", v2_mount},
      {"/sys/fs/cgroup/cpu.max", "200000 100000\n"}},
     2},
    {"v1_quota_over_period",
     {{"/proc/self/cgroup", "5:cpuset:/\n4:cpu,cpuacct:/docker/x\n0::/\n"},
      {"/proc/self/mountinfo", other_mounts + v1_cpu_mount},
      {"/sys/fs/cgroup/cpu,cpuacct/docker/x/cpu.cfs_quota_us", "50000\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/docker/x/cpu.cfs_period_us", "100000\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
     1},
    {"v1_no_quota",
     {{"/proc/self/cgroup", "4:cpu,cpuacct:/docker/x\n"},
      {"/proc/self/mountinfo", v1_cpu_mount},
      {"/sys/fs/cgroup/cpu,cpuacct/docker/x/cpu.cfs_quota_us", "-1\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/docker/x/cpu.cfs_period_us", "100000\n"}},
     0},
    {"v1_mounted_from_the_group_itself",
     {{"/proc/self/cgroup", "4:cpu,cpuacct:/docker/x\n"},
      {"/proc/self/mountinfo", "40 38 0:30 /docker/x /sys/fs/cgroup/cpu ro,nosuid - cgroup "
                               "cgroup rw,cpuacct,cpu\n"},
      {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "300000\n"},
      {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
     3},
    {"hybrid_v1_limit_v2_none",
     {{"/proc/self/cgroup", "4:cpu,cpuacct:/s\n0::/s\n"},
      {"/proc/self/mountinfo",
       v1_cpu_mount + "31 23 0:27 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/s/cpu.cfs_quota_us", "400000\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/s/cpu.cfs_period_us", "100000\n"}},
     4},
    {"mount_point_with_a_space",
     {{"/proc/self/cgroup", "0::/app\n"},
      {"/proc/self/mountinfo", "30 23 0:26 / /cg\\040root rw - cgroup2 cgroup2 rw\n"},
      {"/cg root/app/cpu.max", "100000 50000\n"}},
     2},
    {"v2_largest_quota",
     {{"/proc/self/cgroup", "0::/app\n"},
      {"/proc/self/mountinfo", v2_mount},
      {"/sys/fs/cgroup/app/cpu.max", "9223372036854775807 2\n"}},
     most_processors},
    {"v2_period_of_one",
     {{"/proc/self/cgroup", "0::/app\n"},
      {"/proc/self/mountinfo", v2_mount},
      {"/sys/fs/cgroup/app/cpu.max", "7 1\n"}},
     7},
    {"v2_quota_one_of_period_one",
     {{"/proc/self/cgroup", "0::/app\n"},
      {"/proc/self/mountinfo", v2_mount},
      {"/sys/fs/cgroup/app/cpu.max", "1 1\n"}},
     1},
    {"v2_quota_past_64_bits",
     {{"/proc/self/cgroup", "0::/app\n"},
      {"/proc/self/mountinfo", v2_mount},
      {"/sys/fs/cgroup/app/cpu.max", "123456789012345678901234567890 100000\n"}},
     most_processors},
    {"v2_period_past_64_bits",
     {{"/proc/self/cgroup", "0::/app\n"},
      {"/proc/self/mountinfo", v2_mount},
      {"/sys/fs/cgroup/app/cpu.max", "200000 123456789012345678901234567890\n"}},
     1},
    {"v1_largest_quota_and_period",
     {{"/proc/self/cgroup", "4:cpu,cpuacct:/docker/x\n"},
      {"/proc/self/mountinfo", v1_cpu_mount},
      {"/sys/fs/cgroup/cpu,cpuacct/docker/x/cpu.cfs_quota_us", "9223372036854775807\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/docker/x/cpu.cfs_period_us", "9223372036854775807\n"}},
     1},
    {"v1_quota_below_64_bits",
     {{"/proc/self/cgroup", "4:cpu,cpuacct:/docker/x\n"},
      {"/proc/self/mountinfo", v1_cpu_mount},
      {"/sys/fs/cgroup/cpu,cpuacct/docker/x/cpu.cfs_quota_us", "-99999999999999999999999\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/docker/x/cpu.cfs_period_us", "100000\n"}},
     0},
    {"v1_group_outside_the_mount_root",
     {{"/proc/self/cgroup", "1:cpu:/mine/sub\n"},
      {"/proc/self/mountinfo", "32 31 0:29 /other /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"},
      {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "150000\n"},
      {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
     2},
    {"v2_group_beside_the_mount_root",
     {{"/proc/self/cgroup", "0::/otherwise\n"},
      {"/proc/self/mountinfo", "30 23 0:26 /other /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
      {"/sys/fs/cgroup/cpu.max", "300000 100000\n"},
      {"/sys/fs/cgroup/otherwise/cpu.max", "100000 100000\n"}},
     3},
    {"v2_group_of_root_below_a_mount_root",
     {{"/proc/self/cgroup", "0::/\n"},
      {"/proc/self/mountinfo", "30 23 0:26 /a /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
      {"/sys/fs/cgroup/cpu.max", "400000 100000\n"}},
     4},
    {"v1_group_of_root",
     {{"/proc/self/cgroup", "4:cpu,cpuacct:/\n"},
      {"/proc/self/mountinfo", v1_cpu_mount},
      {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "200000\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
     2},
    {"mount_root_with_an_escape",
     {{"/proc/self/cgroup", "0::/a b/c\n"},
      {"/proc/self/mountinfo", "30 23 0:26 /a\\040b /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
      {"/sys/fs/cgroup/c/cpu.max", "300000 100000\n"}},
     3},
    {"mount_point_ending_in_a_cut_escape",
     {{"/proc/self/cgroup", "0::/app\n"},
      {"/proc/self/mountinfo", "30 23 0:26 / /cg\\04 rw - cgroup2 cgroup2 rw\n"},
      {"/cg\\04/app/cpu.max", "500000 100000\n"}},
     5},
    {"v2_group_too_long_for_a_path_keeps_its_parents_limit",
     {{"/proc/self/cgroup", "0::" + deep_group(4200) + "\n"},
      {"/proc/self/mountinfo", v2_mount},
      {"/sys/fs/cgroup/a/cpu.max", "200000 100000\n"}},
     2},
    {"v1_group_longer_than_an_entry_keeps_its_parents_limit",
     {{"/proc/self/cgroup", "4:cpu,cpuacct:" + deep_group(9000) + "\n0::/elsewhere\n"},
      {"/proc/self/mountinfo", v1_cpu_mount},
      {"/sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_quota_us", "300000\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_period_us", "100000\n"}},
     3},
    {"v2_group_climbing_out_of_the_mount",
     {{"/proc/self/cgroup", "0::/../../../x\n"},
      {"/proc/self/mountinfo", v2_mount},
      {"/x/cpu.max", "100000 100000\n"},
      {"/sys/fs/cgroup/cpu.max", "300000 100000\n"}},
     3},
    {"v1_group_climbing_out_of_the_mount_root",
     {{"/proc/self/cgroup", "4:cpu,cpuacct:/docker/../../x\n"},
      {"/proc/self/mountinfo", "35 25 0:30 /docker /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"},
      {"/sys/fs/x/cpu.cfs_quota_us", "100000\n"},
      {"/sys/fs/x/cpu.cfs_period_us", "100000\n"},
      {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "400000\n"},
      {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
     4},
    {"no_proc_files", {}, 0},
    {"no_cgroup_mounted",
     {{"/proc/self/cgroup", "0::/app\n"}, {"/proc/self/mountinfo", other_mounts}},
     0},
    {"garbage_limit",
     {{"/proc/self/cgroup", "0::/app\n"},
      {"/proc/self/mountinfo", v2_mount},
      {"/sys/fs/cgroup/app/cpu.max", "banana\n"}},
     0},
    {"garbage_lines",
     {{"/proc/self/cgroup", "nonsense\n::\n0::/app\n"},
      {"/proc/self/mountinfo", "x\n\n- - -\n" + v2_mount},
      {"/sys/fs/cgroup/app/cpu.max", "200000 100000"}},
     2},
};

// Only carries the parameter. The plain TESTs below share its name without clashing, since the
// cases run under the prefix "Cases/".
class CpuQuota : public testing::TestWithParam<QuotaCase> {};

TEST_P(CpuQuota, ReadFromTheGroupsFiles) {
    // Must be a named object that outlives the reading: its destructor deletes the files.
    const Fixture fixture(GetParam().files);
    EXPECT_EQ(fixture.quota(), GetParam().quota);
}

INSTANTIATE_TEST_SUITE_P(Cases, CpuQuota, testing::ValuesIn(quota_cases),
                         testing::PrintToStringParamName());

// Layouts made at random from the parts the files are built of, some in
// their places and some not: whatever the files hold, the reading stays
// within its buffers (the sanitize preset watches it) and its answer
// within its range.
TEST(CpuQuota, AnyLayoutIsReadSafely) {
    // The seed is fixed, so one build makes the same layouts in every run and a failing trial
    // comes back. Another compiler may make others, as the operands of + that draw numbers may be
    // evaluated in either order.
    std::mt19937 random(20261216);
    // Captures by reference, so that all draws advance the one generator. The list must not be
    // empty, as its size is the divisor.
    auto pick = [&](std::initializer_list<const char*> parts) {
        return std::string(parts.begin()[random() % parts.size()]);
    };
    // Joins a start and an end, so sound paths ("/a" and "/b") mix with empty ones, doubled
    // slashes and escapes cut short, such as "/\04" with nothing after it. The bare space in "/a
    // b" shifts the later fields of a mountinfo line.
    auto path = [&] {
        return pick({"/", "", "//", "/a", "/a/b", "/a b", "/a\\040b", "/other", "/\\04", "/\\",
                     "a/", "/a/"}) +
               pick({"", "/b", "/b/c", "\\134", "/"});
    };
    // Joins 0 to 11 parts, so the text may be empty, and a line feed among them turns one line
    // into several.
    auto garbage = [&] {
        std::string text;
        for (auto i = random() % 12; i > 0; --i)
            text += pick({":", "::", " ", " - ", "/", "cpu", "cgroup", "cgroup2", "\\", "\\0", "7",
                          "-", "\n", ","});
        return text;
    };
    for (int trial = 0; trial < 300; ++trial) {
        std::string cgroup, mountinfo;
        // Both files get the same 0 to 3 lines, but each draws for itself whether a line is
        // garbage, one time in four, so a sound group can meet a broken mount.
        for (auto line = random() % 4; line > 0; --line) {
            cgroup += random() % 4 == 0
                          ? garbage()
                          : pick({"0", "4", ""}) + ":" +
                                pick({"", "cpu", "cpu,cpuacct", "cpuset"}) + ":" + path();
            cgroup += "\n";
            // The " -" among the optional fields puts a second separator before the real one,
            // which moves the type away from where a reader would expect it.
            mountinfo += random() % 4 == 0 ? garbage()
                                           : "30 23 0:26 " + path() + " /sys/fs/cgroup" + path() +
                                                 " rw" + pick({"", " shared:4", " -"}) + " - " +
                                                 pick({"cgroup2", "cgroup", "ext4"}) + " none " +
                                                 pick({"rw", "rw,cpu", "cpu,cpuacct", ""});
            mountinfo += "\n";
        }
        // The limits are mixed too: a sound one at the mount point (2 processors), garbage below
        // it, and a v1 quota whose period is garbage.
        const Fixture fixture({{"/proc/self/cgroup", cgroup},
                               {"/proc/self/mountinfo", mountinfo},
                               {"/sys/fs/cgroup/cpu.max", "200000 100000\n"},
                               {"/sys/fs/cgroup/a/cpu.max", garbage()},
                               {"/sys/fs/cgroup/a/b/cpu.cfs_quota_us", "300000\n"},
                               {"/sys/fs/cgroup/a/b/cpu.cfs_period_us", garbage()}});
        // The right answer of a random layout is not known, so only the upper bound is checked.
        // Both files are printed on failure, as the folder is gone by then.
        EXPECT_LE(fixture.quota(), most_processors) << cgroup << mountinfo;
    }
}

// Calls the division directly, with no files, to reach values at both ends of long long.
TEST(CpuQuota, ProcessorsOfAQuotaRoundUp) {
    constexpr long long most = std::numeric_limits<long long>::max();
    constexpr long long least = std::numeric_limits<long long>::min();
    // Rounding up by adding period - 1 first would overflow for a quota and period of most, where
    // 1 is expected. A quota or period of zero or less gives 0. At the top, 100000 *
    // (most_processors - 1) + 1 rounds up to exactly most_processors, while 100000 *
    // most_processors + 1 would round to one more and is held at the bound.
    const struct {
        long long quota, period;
        unsigned processors;
    } cases[] = {
        {100000, 100000, 1},
        {100001, 100000, 2},
        {1, 100000, 1},
        {250000, 100000, 3},
        {-1, 100000, 0},
        {0, 100000, 0},
        {100000, 0, 0},
        {100000, -5, 0},
        {1, 1, 1},
        {most, 2, most_processors},
        {most, 1, most_processors},
        {most, most, 1},
        {most - 1, most, 1},
        {1, most, 1},
        {least, 1, 0},
        {100000, least, 0},
        {100000LL * most_processors, 100000, most_processors},
        {100000LL * most_processors + 1, 100000, most_processors},
        {100000LL * (most_processors - 1) + 1, 100000, most_processors},
    };
    // EXPECT lets the loop go on after a failure, and the printed pair tells which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(processors_of_quota(c.quota, c.period), c.processors)
            << c.quota << " " << c.period;
}

} // namespace
