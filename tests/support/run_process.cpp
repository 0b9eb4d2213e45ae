#include "support/run_process.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

static std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

static void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

// The input file: its bytes, then a hole (the size set past them, which
// makes a sparse file) and the bytes after it.
static void write_input(const std::string& path, const Launch& launch) {
    write_file(path, launch.input);
    if (launch.hole_bytes == 0)
        return;
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    const auto after = static_cast<std::streamoff>(launch.input.size()) + launch.hole_bytes;
    if (launch.after_hole.empty()) {
        // The last byte of the hole written as the NUL it reads as.
        file.seekp(after - 1);
        file.put('\0');
    } else {
        file.seekp(after);
        file.write(launch.after_hole.data(),
                   static_cast<std::streamsize>(launch.after_hole.size()));
    }
    if (!file)
        throw std::runtime_error("cannot make a hole in " + path);
}

// Output into the input file leaves it changed; only then is it read back.
static bool output_into_input(const Launch& launch) {
    return launch.output_to == OutputTo::input_appended ||
           launch.output_to == OutputTo::input_read_write ||
           launch.output_to == OutputTo::input_description;
}

#ifndef _WIN32

#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Opens a file for direct access (every read from the disk), where the
// system can; 0 where it cannot.
#ifdef O_DIRECT
constexpr int direct_access = O_DIRECT;
#else
constexpr int direct_access = 0;
#endif

bool direct_access_works() {
    if (direct_access == 0)
        return false;
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/catpath-direct-XXXXXX";
    const int probe = mkstemp(path.data());
    if (probe < 0)
        return false;
    close(probe);
    const int direct = open(path.c_str(), O_RDONLY | direct_access);
    if (direct >= 0)
        close(direct);
    unlink(path.c_str());
    return direct >= 0;
}

// Both ends of a pipe or a socket pair closed in the tool, which gets its
// own copies.
static bool close_on_exec(const int (&ends)[2]) {
    return fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 && fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0;
}

std::string native_line_breaks(const std::string& text) {
    return text;
}

static std::string temp_path(const char* role) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/catpath-" + role + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    close(fd);
    return path;
}

Outcome run_catpath(const Launch& launch) {
    const std::string in_path = temp_path("in");
    const std::string out_path = temp_path("out");
    const std::string err_path = temp_path("err");
    write_input(in_path, launch);

    // CATPATH_WRAPPER runs the tool under another program, such as valgrind;
    // CATPATH_TOOL names another build of it to run, such as a release's
    // static binary (by its path as the wrapper sees it: inside a chroot,
    // say).
    std::vector<std::string> words;
    if (const char* wrapper = std::getenv("CATPATH_WRAPPER")) {
        std::string word;
        for (const char* c = wrapper;; ++c) {
            if (*c == ' ' || *c == '\0') {
                if (!word.empty())
                    words.push_back(word);
                word.clear();
                if (*c == '\0')
                    break;
            } else {
                word += *c;
            }
        }
    }
    words.insert(words.end(), launch.wrapper.begin(), launch.wrapper.end());
    // GNU time's figure is of the tool alone: it starts the tool as a child
    // of its own, which owns nothing of this test's memory.
    const std::string peak_path = launch.measure_peak ? temp_path("peak") : "";
    if (launch.measure_peak)
        words.insert(words.begin(), {"/usr/bin/time", "-f", "%M", "-o", peak_path});
    if (!launch.preload.empty() && preload_library == nullptr)
        throw std::runtime_error("this test program has no preload library");
#ifdef CATPATH_LAUNCHER
    // A tool built for another architecture runs under its emulator.
    words.push_back(CATPATH_LAUNCHER);
#endif
    const char* tool = std::getenv("CATPATH_TOOL");
    words.push_back(tool && *tool ? tool : CATPATH_BINARY);
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    std::vector<std::string> args = launch.args;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int connection[2] = {-1, -1};
    if (launch.input_from == InputFrom::reset_connection) {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, connection) != 0 || !close_on_exec(connection))
            throw std::runtime_error("socketpair failed");
        // Closing the far end while a byte waits unread in it resets the
        // connection: the tool reads the input, then gets ECONNRESET.
        if (write(connection[0], "x", 1) != 1 ||
            write(connection[1], launch.input.data(), launch.input.size()) !=
                static_cast<ssize_t>(launch.input.size()))
            throw std::runtime_error("cannot fill the socket");
        close(connection[1]);
    }

    // Opened here, so that the offset the tool leaves can be read after it.
    const char* in_name = launch.input_from == InputFrom::directory ? "/" : in_path.c_str();
    const int in_mode = launch.output_to == OutputTo::input_description ? O_RDWR : O_RDONLY;
    const int in =
        launch.input_from == InputFrom::direct_file && direct_access == 0
            ? -1
            : open(in_name, in_mode | O_CLOEXEC |
                                (launch.input_from == InputFrom::direct_file ? direct_access : 0));
    int messages[2] = {-1, -1};
    if (launch.messages_read_after_ms >= 0 && (pipe(messages) != 0 || !close_on_exec(messages)))
        throw std::runtime_error("pipe failed");
    // (A folder that refuses O_DIRECT, or a system without it, fails the
    // open: the tool then ends with 125, which the test looks for.)
    if (in >= 0 && launch.input_offset != 0 && lseek(in, launch.input_offset, SEEK_SET) < 0)
        throw std::runtime_error("cannot set the input's offset");

    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        const bool into_input = launch.output_to == OutputTo::input_appended ||
                                launch.output_to == OutputTo::input_read_write;
        const char* out_name = launch.output_to == OutputTo::full_device ? "/dev/full"
                               : into_input                              ? in_path.c_str()
                                                                         : out_path.c_str();
        const int out_mode = launch.output_to == OutputTo::input_appended     ? O_WRONLY | O_APPEND
                             : launch.output_to == OutputTo::input_read_write ? O_RDWR
                                                                              : O_WRONLY | O_TRUNC;
        // A tool that reads its own output back would grow the file without
        // end: a bound on what it may write ends it with SIGXFSZ instead.
        if (into_input || launch.output_to == OutputTo::input_description) {
            const rlim_t most = rlim_t{4} * launch.input.size() + (1u << 20);
            const rlimit bound{most, most};
            setrlimit(RLIMIT_FSIZE, &bound);
        }
        if (launch.one_processor) {
#ifdef CPU_SET
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu(), &one);
            if (sched_setaffinity(0, sizeof one, &one) != 0)
                _exit(125);
#elif !defined(CATPATH_PRELOAD)
            _exit(125); // no way to hold the tool to one processor
#endif
#if !CATPATH_HAVE_SCHED_GETAFFINITY && defined(CATPATH_PRELOAD)
            // A tool built without the affinity counts the processors
            // online: the preload library answers one.
            setenv("LD_PRELOAD", CATPATH_PRELOAD, 1);
            putenv(const_cast<char*>("CATPATH_TEST_CPUS=1"));
#endif
        }
        const int out =
            launch.output_to == OutputTo::input_description ? dup(in) : open(out_name, out_mode);
        const int err =
            messages[1] >= 0 ? dup(messages[1]) : open(err_path.c_str(), O_WRONLY | O_TRUNC);
        if (in < 0 || out < 0 || err < 0)
            _exit(125);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        close(in);
        close(out);
        close(err);
        if (launch.input_from == InputFrom::closed)
            close(0);
        if (launch.input_from == InputFrom::reset_connection)
            dup2(connection[0], 0);
        if (launch.output_to == OutputTo::closed)
            close(1);
        if (!launch.preload.empty()) {
#ifdef CATPATH_PRELOAD // (else preload_library is null, and the run was refused above)
            setenv("LD_PRELOAD", preload_library, 1);
#endif
            for (const std::string& setting : launch.preload)
                putenv(const_cast<char*>(setting.c_str()));
        }
        execvp(argv[0], argv.data());
        _exit(126);
    }
    if (connection[0] >= 0)
        close(connection[0]);
    Outcome outcome;
    if (messages[0] >= 0) {
        close(messages[1]);
        usleep(static_cast<useconds_t>(launch.messages_read_after_ms) * 1000);
        char buffer[65536];
        for (ssize_t n; (n = read(messages[0], buffer, sizeof buffer)) > 0;)
            outcome.err.append(buffer, static_cast<std::size_t>(n));
        close(messages[0]);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);

    if (in >= 0) {
        outcome.input_offset = lseek(in, 0, SEEK_CUR);
        close(in);
    }
    outcome.out = read_file(out_path);
    if (messages[0] < 0)
        outcome.err = read_file(err_path);
    if (output_into_input(launch))
        outcome.input_after = read_file(in_path);
    if (launch.measure_peak) {
        outcome.peak_kib = std::strtol(read_file(peak_path).c_str(), nullptr, 10);
        std::remove(peak_path.c_str());
    }
    if (WIFEXITED(wait_status))
        outcome.status = WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status))
        outcome.signal = WTERMSIG(wait_status);
    std::remove(in_path.c_str());
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return outcome;
}

Started start_into_pipe(int in, const std::vector<std::string>& args,
                        const std::vector<std::string>& preload, void (*in_child)(const void*),
                        const void* context) {
    if (!preload.empty() && preload_library == nullptr)
        throw std::runtime_error("this test program has no preload library");
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> words = {CATPATH_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (in_child)
            in_child(context);
        dup2(in, 0);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(out[0]);
#ifdef CATPATH_PRELOAD // (else preload_library is null, and the start was refused above)
        if (!preload.empty())
            setenv("LD_PRELOAD", preload_library, 1);
#endif
        for (const std::string& setting : preload)
            putenv(const_cast<char*>(setting.c_str()));
        execv(argv[0], argv.data());
        _exit(126);
    }
    close(out[1]);
    return {child, out[0]};
}

void wait_until_full(const Started& tool) {
    // Full: bytes wait in the pipe and no more come for a while (the tool
    // widens the pipe when it starts, and a full pipe's pages need not be).
    int waiting = 0, before = -1;
    for (int i = 0; i < 500 && (waiting == 0 || waiting != before); ++i) {
        before = waiting;
        usleep(30000);
        if (ioctl(tool.out, FIONREAD, &waiting) != 0)
            waiting = 0;
    }
}

int drain_and_wait(const Started& tool) {
    char drain[65536];
    while (read(tool.out, drain, sizeof drain) > 0) {
    }
    close(tool.out);
    int status = 0;
    waitpid(tool.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#else

#include <windows.h>

std::string native_line_breaks(const std::string& text) {
    std::string native;
    for (const char c : text) {
        if (c == '\n')
            native += '\r';
        native += c;
    }
    return native;
}

// catpath.exe is built beside the test programs.
static std::string beside_this_program(const char* name) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    const std::size_t slash = dir.find_last_of("\\/");
    return dir.substr(0, slash + 1) + name;
}

static std::string temp_path(const char* role) {
    char dir[MAX_PATH];
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    if (GetTempFileNameA(dir, role, 0, path) == 0)
        throw std::runtime_error("GetTempFileName failed");
    return path;
}

// One argument as the C runtime's command-line splitting reads it back.
static std::string quoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string q = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        q.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, '\\');
    return q + "\"";
}

Outcome run_catpath(const Launch& launch) {
    const std::string in_path = temp_path("in");
    const std::string out_path = temp_path("out");
    const std::string err_path = temp_path("err");
    write_input(in_path, launch);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE in = INVALID_HANDLE_VALUE;
    if (launch.input_from == InputFrom::directory) {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        in = CreateFileA(dir, GENERIC_READ, share, &inherit, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    } else if (launch.input_from == InputFrom::bytes ||
               launch.input_from == InputFrom::direct_file) {
        const DWORD flags =
            launch.input_from == InputFrom::direct_file ? FILE_FLAG_NO_BUFFERING : 0;
        const DWORD access = launch.output_to == OutputTo::input_description
                                 ? GENERIC_READ | GENERIC_WRITE
                                 : GENERIC_READ;
        in = CreateFileA(in_path.c_str(), access, share, &inherit, OPEN_EXISTING, flags, nullptr);
        LARGE_INTEGER to{};
        to.QuadPart = launch.input_offset;
        SetFilePointerEx(in, to, nullptr, FILE_BEGIN);
    }
    HANDLE out = INVALID_HANDLE_VALUE;
    if (launch.output_to == OutputTo::capture)
        out = CreateFileA(out_path.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS, 0,
                          nullptr);
    else if (launch.output_to == OutputTo::input_appended)
        out = CreateFileA(in_path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, share, &inherit,
                          OPEN_EXISTING, 0, nullptr);
    else if (launch.output_to == OutputTo::input_read_write)
        out = CreateFileA(in_path.c_str(), GENERIC_READ | GENERIC_WRITE, share, &inherit,
                          OPEN_EXISTING, 0, nullptr);
    else if (launch.output_to == OutputTo::input_description)
        // As `>&0` does: another handle of the same file object, whose
        // place in the file the two share.
        DuplicateHandle(GetCurrentProcess(), in, GetCurrentProcess(), &out, 0, TRUE,
                        DUPLICATE_SAME_ACCESS);
    HANDLE err =
        CreateFileA(err_path.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS, 0, nullptr);

    const std::string program = beside_this_program("catpath.exe");
    std::string command = quoted(program);
    for (const auto& arg : launch.args) {
        command += ' ';
        command += quoted(arg);
    }

    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in;
    start.hStdOutput = out;
    start.hStdError = err;
    PROCESS_INFORMATION process{};
    // Under wine a start now and then fails for want of resources; a second
    // try is no different from running the test again.
    bool started = false;
    DWORD failure = 0;
    for (int attempt = 0; attempt < 8 && !started; ++attempt) {
        started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                 CREATE_SUSPENDED, nullptr, nullptr, &start, &process) != 0;
        if (!started) {
            failure = GetLastError();
            Sleep(500);
        }
    }
    if (!started)
        throw std::runtime_error("CreateProcess failed for " + program + ": error " +
                                 std::to_string(failure));
    if (launch.one_processor) {
        DWORD_PTR allowed = 0, system = 0;
        GetProcessAffinityMask(process.hProcess, &allowed, &system);
        SetProcessAffinityMask(process.hProcess, allowed & (~allowed + 1));
    }
    ResumeThread(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    Outcome outcome;
    LARGE_INTEGER at{}, none{};
    if (in != INVALID_HANDLE_VALUE && SetFilePointerEx(in, none, &at, FILE_CURRENT))
        outcome.input_offset = at.QuadPart;
    for (HANDLE h : {in, out, err}) {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }

    outcome.out = read_file(out_path);
    outcome.err = read_file(err_path);
    if (output_into_input(launch))
        outcome.input_after = read_file(in_path);
    outcome.status = static_cast<int>(code);
    DeleteFileA(in_path.c_str());
    DeleteFileA(out_path.c_str());
    DeleteFileA(err_path.c_str());
    return outcome;
}

#endif
