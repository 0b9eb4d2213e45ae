// The CPU time this process's control groups allow it, in whole processors:
// what a container's CPU limit (docker --cpus, a Kubernetes limit, systemd's
// CPUQuota) grants, however many processors its affinity lists.
//
// The process's groups are named in /proc/self/cgroup, and where each
// hierarchy is mounted in /proc/self/mountinfo.  A limit is read from the
// group's folder and from every folder above it up to the mount's root (a
// parent's limit holds for its children too): cgroup v2's cpu.max ("max"
// or "QUOTA PERIOD"), cgroup v1's cpu.cfs_quota_us over cpu.cfs_period_us
// (-1: none).  The least of them, rounded up to whole processors, is the
// quota.  Linux only.  Nothing here allocates, and its paths and buffers
// are not on the stack but in static storage of its own: one reading at a
// time.
#pragma once

// The most processors a quota is taken to allow: far beyond the workers a
// run starts, whatever the quota's values.
constexpr unsigned most_processors = 1u << 20;

// The quota in whole processors, or 0 when no limit is set or none can be
// read.  `root` is put before every path read: "" for the system's own
// files, a folder of fixtures in the tests.  Not for two threads at once.
unsigned cgroup_cpu_quota(const char* root);

// The processors that `quota` microseconds in every `period` allow,
// rounded up, at most most_processors; 0 when that is no limit (a quota
// below 0, a period of 0).  No value overflows.
unsigned processors_of_quota(long long quota, long long period);
