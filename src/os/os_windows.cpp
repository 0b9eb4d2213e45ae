// Windows side of the standard streams: the standard handles, read and written
// as bytes; the line-end and Ctrl-Z rules are the reader's and the writer's.
#include "os.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Arguments reach main as the C runtime splits them, with no wildcard
// expansion (read by mingw-w64's start-up code).
extern "C" {
int _dowildcard = 0;
}

static HANDLE handle_of(int stream) {
    static const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    return GetStdHandle(ids[stream]);
}

void os_prepare_streams() {
    // Handles carry bytes as they are; there is no signal to arrange.
}

bool os_is_terminal(int stream) {
    const HANDLE h = handle_of(stream);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR;
}

long os_read(void* source, char* buffer, std::size_t size, int* error) {
    const HANDLE h = handle_of(*static_cast<const int*>(source));
    DWORD got = 0;
    const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (ReadFile(h, buffer, want, &got, nullptr))
        return static_cast<long>(got);
    const DWORD failure = GetLastError();
    // A pipe whose writer has closed it reads as the end of the input.
    if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF)
        return 0;
    *error = static_cast<int>(failure);
    return -1;
}

bool os_write(void* sink, const char* data, std::size_t size, int* error) {
    const HANDLE h = handle_of(*static_cast<const int*>(sink));
    while (size > 0) {
        const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD put = 0;
        if (!WriteFile(h, data, want, &put, nullptr)) {
            *error = static_cast<int>(GetLastError());
            return false;
        }
        data += put;
        size -= put;
    }
    return true;
}

bool os_regular_file(int stream, std::int64_t* offset, std::int64_t* size) {
    const HANDLE h = handle_of(stream);
    if (h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK)
        return false;
    LARGE_INTEGER at{}, bytes{};
    LARGE_INTEGER none{};
    if (!SetFilePointerEx(h, none, &at, FILE_CURRENT) || !GetFileSizeEx(h, &bytes))
        return false;
    *offset = at.QuadPart;
    *size = bytes.QuadPart;
    return true;
}

// Whether a handle was opened without buffering is not asked: reads are
// taken to go through the cache.
bool os_reads_past_cache(int) {
    return false;
}

bool os_same_file(int stream, int other) {
    BY_HANDLE_FILE_INFORMATION one{}, two{};
    return GetFileInformationByHandle(handle_of(stream), &one) &&
           GetFileInformationByHandle(handle_of(other), &two) &&
           one.dwVolumeSerialNumber == two.dwVolumeSerialNumber &&
           one.nFileIndexHigh == two.nFileIndexHigh && one.nFileIndexLow == two.nFileIndexLow;
}

// ReadFile with an offset in its OVERLAPPED reads there on a handle opened
// for synchronous reads, from any thread; it also moves the handle's
// offset, which os_set_offset puts right at the end.
long os_read_at(void* file, char* buffer, std::size_t size, std::int64_t offset, int* error) {
    const HANDLE h = handle_of(*static_cast<const int*>(file));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (ReadFile(h, buffer, want, &got, &at))
        return static_cast<long>(got);
    const DWORD failure = GetLastError();
    if (failure == ERROR_HANDLE_EOF)
        return 0;
    *error = static_cast<int>(failure);
    return -1;
}

std::int64_t os_file_size(void* file) {
    LARGE_INTEGER bytes{};
    return GetFileSizeEx(handle_of(*static_cast<const int*>(file)), &bytes) ? bytes.QuadPart
                                                                            : INT64_MAX;
}

std::int64_t os_offset(int stream) {
    LARGE_INTEGER at{}, none{};
    return SetFilePointerEx(handle_of(stream), none, &at, FILE_CURRENT) ? at.QuadPart : -1;
}

void os_set_offset(int stream, std::int64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    SetFilePointerEx(handle_of(stream), to, nullptr, FILE_BEGIN);
}

static DWORD WINAPI run_thread(LPVOID thread) {
    auto& t = *static_cast<OsThread*>(thread);
    t.run(t.argument);
    return 0;
}

bool os_start_thread(OsThread& thread) {
    const HANDLE h = CreateThread(nullptr, 1024 * 1024, run_thread, &thread,
                                  STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    static_assert(sizeof h <= os_thread_handle_bytes);
    std::memcpy(thread.handle, &h, sizeof h);
    return h != nullptr;
}

void os_join_thread(OsThread& thread) {
    HANDLE h;
    std::memcpy(&h, thread.handle, sizeof h);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
}

unsigned os_allowed_processors() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        return 1;
    unsigned count = 0;
    for (; process != 0; process &= process - 1)
        ++count;
    return count > 1 ? count : 1;
}

unsigned os_cpu_quota() {
    // A job object's CPU rate cap is not read: the affinity alone bounds it.
    return 0;
}

int os_close(int stream) {
    const HANDLE h = handle_of(stream);
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return ERROR_INVALID_HANDLE;
    return CloseHandle(h) ? 0 : static_cast<int>(GetLastError());
}

bool os_is_not_open(int error) {
    return error == ERROR_INVALID_HANDLE;
}

bool os_is_broken_pipe(int error) {
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
}

void os_end_for_broken_pipe() {
    // No SIGPIPE here: end quietly with the status a shell shows for it.
    ExitProcess(128 + 13);
}

std::string_view os_error_text(int error) {
    static char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                             text, sizeof text, nullptr);
    if (n == 0)
        n = static_cast<DWORD>(wsprintfA(text, "error %d", error));
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' '))
        --n;
    return {text, n};
}
