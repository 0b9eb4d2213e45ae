// The control groups' CPU quota, read with fixed buffers.
#include "cpu_quota.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <unistd.h>

namespace {

constexpr std::size_t path_room = 4096;

// A path built in a buffer of its own; one that would not fit is no path.
class Path {
  public:
    // `first`, then `second`.
    void assign(std::string_view first, std::string_view second) {
        size_ = 0;
        fits_ = true;
        text_[0] = '\0';
        append(first);
        append(second);
    }

    void append(std::string_view part) {
        if (part.empty())
            return; // an empty view may point nowhere
        if (!fits_ || size_ + part.size() >= path_room) {
            fits_ = false;
            return;
        }
        std::memcpy(text_ + size_, part.data(), part.size());
        size_ += part.size();
        text_[size_] = '\0';
    }

    bool fits() const {
        return fits_;
    }
    const char* c_str() const {
        return text_;
    }
    std::string_view view() const {
        return {text_, size_};
    }

  private:
    char text_[path_room] = {};
    std::size_t size_ = 0;
    bool fits_ = true;
};

// Reads the file at `path` into `buffer` (at most `room` - 1 bytes, then a
// NUL).  False when it cannot be opened.
bool read_small_file(const Path& path, char* buffer, std::size_t room, std::size_t& size) {
    size = 0;
    if (!path.fits())
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    while (size + 1 < room) {
        const ssize_t n = read(fd, buffer + size, room - 1 - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    close(fd);
    buffer[size] = '\0';
    return true;
}

// The system's files read here hold an entry a line: room for one entry.
constexpr std::size_t entry_room = 8192;

// Calls `each` with every entry of the file at `path` (without its line
// feed), and whether it is whole: an entry longer than `buffer` (entry_room
// bytes) is given cut to its first entry_room bytes.
template <class Each> void for_each_entry(const Path& path, char* buffer, Each each) {
    if (!path.fits())
        return;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    constexpr std::size_t room = entry_room;
    std::size_t held = 0;
    bool skipping = false; // within an entry longer than the buffer, given cut
    for (;;) {
        const ssize_t n = read(fd, buffer + held, room - held);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        held += static_cast<std::size_t>(n);
        std::size_t from = 0;
        while (const void* lf = std::memchr(buffer + from, '\n', held - from)) {
            const auto end = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer);
            if (!skipping)
                each(std::string_view(buffer + from, end - from), true);
            skipping = false;
            from = end + 1;
        }
        if (from == 0 && held == room) {
            if (!skipping)
                each(std::string_view(buffer, room), false);
            skipping = true;
            held = 0;
            continue;
        }
        std::memmove(buffer, buffer + from, held - from);
        held -= from;
    }
    if (held > 0 && !skipping)
        each(std::string_view(buffer, held), true);
    close(fd);
}

// The next item of `text` up to `separator`, taken off its front.
std::string_view take_item(std::string_view& text, char separator) {
    const std::size_t end = text.find(separator);
    const std::string_view item = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return item;
}

// True when `item` is one of the items of `list`, each ended by `separator`.
bool lists(std::string_view list, std::string_view item, char separator = ',') {
    while (!list.empty()) {
        if (take_item(list, separator) == item)
            return true;
    }
    return false;
}

// An item of mountinfo, with its escapes (\040 for a space, and so on) undone.
void unescape_into(std::string_view item, char* out, std::size_t room) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < item.size() && size + 1 < room; ++i) {
        const bool octal = i + 3 < item.size() && item[i + 1] >= '0' && item[i + 1] <= '3' &&
                           item[i + 2] >= '0' && item[i + 2] <= '7' && item[i + 3] >= '0' &&
                           item[i + 3] <= '7';
        if (item[i] == '\\' && octal) {
            out[size++] = static_cast<char>((item[i + 1] - '0') * 64 + (item[i + 2] - '0') * 8 +
                                            (item[i + 3] - '0'));
            i += 3;
        } else {
            out[size++] = item[i];
        }
    }
    out[size] = '\0';
}

// One hierarchy: the process's group in it, and where it is mounted.
struct Hierarchy {
    char group[path_room] = {};       // as /proc/self/cgroup names it
    char mount_root[path_room] = {};  // the hierarchy's folder at the mount point
    char mount_point[path_room] = {}; // where it is mounted
    bool named = false;
    bool mounted = false;
};

// Names the group `h` is in. A group too long for a path, or given cut, is
// named by its deepest folder a path holds: the limits below it cannot be
// read, but those of the folders above it still bound the process.
void name_group(Hierarchy& h, std::string_view group, bool whole) {
    if (!whole || group.size() >= path_room) {
        group = group.substr(0, path_room); // a slash at its end ends a folder that fits
        group = group.substr(0, std::max<std::size_t>(group.rfind('/'), 1));
    }
    std::memcpy(h.group, group.data(), group.size());
    h.group[group.size()] = '\0';
    h.named = true;
}

// Reads a whole number from the front of `text`, after spaces and line
// feeds; false when there is none.  One past the 64-bit range is taken as
// the largest (or, below it, the least) that the range holds.
bool read_number(std::string_view& text, long long& number) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n'))
        text.remove_prefix(1);
    const bool negative = !text.empty() && text.front() == '-';
    std::size_t at = negative ? 1 : 0;
    const std::size_t first_digit = at;
    constexpr long long most = std::numeric_limits<long long>::max();
    long long magnitude = 0; // saturates at `most`
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        magnitude = magnitude > (most - digit) / 10 ? most : magnitude * 10 + digit;
    }
    if (at == first_digit)
        return false;
    number = negative ? -magnitude : magnitude;
    text.remove_prefix(at);
    return true;
}

// The limit a cgroup v2 folder sets, in processors, or 0; `file` is room
// for the path of its file.
unsigned v2_limit(const Path& folder, Path& file) {
    char text[128];
    std::size_t size = 0;
    file.assign(folder.view(), "/cpu.max");
    if (!read_small_file(file, text, sizeof text, size))
        return 0;
    std::string_view rest(text, size);
    long long quota = 0, period = 0;
    if (!read_number(rest, quota) || !read_number(rest, period))
        return 0; // "max", or what cannot be read
    return processors_of_quota(quota, period);
}

// The limit a cgroup v1 folder of the cpu controller sets, in processors,
// or 0; `file` is room for the paths of its files.
unsigned v1_limit(const Path& folder, Path& file) {
    char text[64];
    std::size_t size = 0;
    long long quota = 0, period = 0;
    file.assign(folder.view(), "/cpu.cfs_quota_us");
    if (!read_small_file(file, text, sizeof text, size))
        return 0;
    std::string_view rest(text, size);
    if (!read_number(rest, quota))
        return 0;
    file.assign(folder.view(), "/cpu.cfs_period_us");
    if (!read_small_file(file, text, sizeof text, size))
        return 0;
    rest = std::string_view(text, size);
    if (!read_number(rest, period))
        return 0;
    return processors_of_quota(quota, period);
}

// The room the reading takes, none of it on the stack: the paths and the
// entry buffer are a few KiB each, and the hierarchies three paths each.
struct Workspace {
    Hierarchy v1, v2;
    char entry[entry_room];
    Path folder; // a group's folder
    Path file;   // a file read
};

// The least limit of the group's folder and those above it up to the
// mount's root, or 0 when none sets one.
template <class Limit>
unsigned least_limit(const char* root, const Hierarchy& h, Workspace& room, Limit limit) {
    if (!h.named || !h.mounted)
        return 0;
    std::string_view below(h.group);
    const std::string_view mount_root(h.mount_root);
    if (mount_root != "/") {
        // The group as a path below the mount's root; outside it (a view
        // from another namespace), the mount's root itself.
        const bool inside = below.substr(0, mount_root.size()) == mount_root &&
                            (below.size() == mount_root.size() || below[mount_root.size()] == '/');
        below = below.substr(inside ? mount_root.size() : below.size());
    }
    // A group with a ".." part is not below the mount either (a view from
    // another namespace), and its path would lead out of it.
    if (lists(below, "..", '/'))
        below = {}; // the mount's root, as for a group outside it
    unsigned least = 0;
    for (;;) {
        room.folder.assign(root, h.mount_point);
        room.folder.append(below);
        const unsigned here = limit(room.folder, room.file);
        if (here != 0)
            least = least == 0 ? here : std::min(least, here);
        const std::size_t slash = below.rfind('/');
        if (below.empty() || slash == std::string_view::npos)
            return least;
        below = below.substr(0, slash);
    }
}

// Read once, before any thread starts (see os_cpu_quota).
Workspace workspace;

} // namespace

unsigned processors_of_quota(long long quota, long long period) {
    if (quota <= 0 || period <= 0)
        return 0;
    // Rounded up without a sum that could pass the range.
    const long long whole = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<unsigned>(std::min<long long>(whole, most_processors));
}

unsigned cgroup_cpu_quota(const char* root) {
    Workspace& room = workspace;
    Hierarchy &v1 = room.v1, &v2 = room.v2;
    v1.named = v1.mounted = v2.named = v2.mounted = false;
    room.file.assign(root, "/proc/self/cgroup");
    for_each_entry(room.file, room.entry, [&](std::string_view entry, bool whole) {
        take_item(entry, ':');
        const std::string_view controllers = take_item(entry, ':');
        if (entry.empty() || entry.front() != '/')
            return; // not "ID:CONTROLLERS:/GROUP"
        Hierarchy* h = controllers.empty() ? &v2 : lists(controllers, "cpu") ? &v1 : nullptr;
        if (h != nullptr && !h->named)
            name_group(*h, entry, whole);
    });
    room.file.assign(root, "/proc/self/mountinfo");
    for_each_entry(room.file, room.entry, [&](std::string_view entry, bool whole) {
        if (!whole)
            return; // its options may be cut off
        std::string_view items[5];
        for (std::string_view& item : items)
            item = take_item(entry, ' ');
        // Optional items end at "-"; then the type, the source, the options.
        while (!entry.empty() && take_item(entry, ' ') != "-") {
        }
        const std::string_view type = take_item(entry, ' ');
        take_item(entry, ' ');
        const std::string_view options = take_item(entry, ' ');
        Hierarchy* h = type == "cgroup2"                           ? &v2
                       : type == "cgroup" && lists(options, "cpu") ? &v1
                                                                   : nullptr;
        if (h != nullptr && !h->mounted) {
            unescape_into(items[3], h->mount_root, sizeof h->mount_root);
            unescape_into(items[4], h->mount_point, sizeof h->mount_point);
            h->mounted = true;
        }
    });
    const unsigned from_v1 = least_limit(root, v1, room, v1_limit);
    const unsigned from_v2 = least_limit(root, v2, room, v2_limit);
    if (from_v1 == 0 || from_v2 == 0)
        return std::max(from_v1, from_v2);
    return std::min(from_v1, from_v2);
}
