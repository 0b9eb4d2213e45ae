/* Writes a file listing of the given size in MB, in the shape a listing tool
 * exports: size,directory\,name,date with CR LF line ends.  The bytes depend
 * only on the random-number start value, so every machine measures the same
 * input.  One line in
 * ten has a directory deep enough to pass 128 bytes, and one in fifty a
 * quoted field.  Usage: make_listing MB [START] > FILE */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static uint64_t state;

static uint64_t next(void) { /* splitmix64 */
    uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

static unsigned below(unsigned n) {
    return (unsigned)(next() % n);
}

static const char *const words[] = {
    "PROJECTS", "Program Files", "DATA", "REPORTS", "2026", "archive", "src", "include",
    "Windows",  "System32",      "Users", "Documents", "build", "release", "tmp", "backup",
};
static const char *const extensions[] = {".TXT", ".EXE", ".DLL", ".csv", ".c", ".h", ".log", ".zip"};

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: make_listing MB [START]\n");
        return 2;
    }
    const long long want = atoll(argv[1]) * 1024 * 1024;
    state = argc > 2 ? strtoull(argv[2], NULL, 10) : 20261215u;
    static char out[1 << 16];
    setvbuf(stdout, out, _IOFBF, sizeof out);
    long long written = 0;
    while (written < want) {
        char line[1024];
        int n = snprintf(line, sizeof line, "%u,", below(10) == 0 ? below(1u << 30) : below(100000));
        const int quoted = below(50) == 0;
        n += snprintf(line + n, sizeof line - (size_t)n, "%sC:\\", quoted ? "\"" : "");
        const unsigned depth = below(10) == 0 ? 15 + below(6) : 1 + below(4);
        for (unsigned i = 0; i < depth; ++i)
            n += snprintf(line + n, sizeof line - (size_t)n, "%s\\", words[below(16)]);
        n += snprintf(line + n, sizeof line - (size_t)n, "%s,", quoted ? "\"" : "");
        n += snprintf(line + n, sizeof line - (size_t)n, "%c%c%c%05u%s,", 'A' + below(26),
                      'A' + below(26), 'a' + below(26), below(100000), extensions[below(8)]);
        n += snprintf(line + n, sizeof line - (size_t)n, "20%02u-%02u-%02u %02u:%02u\r\n",
                      below(27), 1 + below(12), 1 + below(28), below(24), below(60));
        long long room = want - written;
        fwrite(line, 1, (size_t)(n < room ? n : room), stdout);
        written += n;
    }
    return fclose(stdout) == 0 ? 0 : 1;
}
