/* Writes input of an odd shape, of the given size in MB, for the rows that
 * hold a file read in pieces against one pass whatever its lines look like:
 *   cr-only     listing lines ended by a lone CR: no line feed at all
 *   one-line    "a," over and over: one line, no line feed
 *   sparse      a hole of NULs (standard output must be a regular file)
 *   long-lines  2 MB of listing lines, then a line of 3 MB, and again
 *   near-limit  lines of 508, 509 and 510 characters, LF and CR LF in turn
 *   lf-two-before-split, lf-before-split, lf-at-split, lf-after-split,
 *   lf-far-after-split
 *               lines of 512 KiB (a piece) each, their line feeds two bytes
 *               or a byte before, at or a byte after every split point, or
 *               4,097 bytes after it (an alignment and a byte)
 * Usage: make_shape KIND MB > FILE */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char listing_line[] = "18432,C:\\PROJECTS\\CATPATH\\,README.TXT,2001-11-01 09:12";

static long long written;
static long long want;

/* Writes `n` bytes of `text`, no further than the size wanted. */
static void put(const char* text, size_t n) {
    const long long room = want - written;
    if (room <= 0)
        return;
    fwrite(text, 1, (size_t)n < (unsigned long long)room ? n : (size_t)room, stdout);
    written += (long long)n;
}

static void put_repeated(const char* unit, long long bytes) {
    const size_t n = strlen(unit);
    for (long long done = 0; done < bytes && written < want; done += (long long)n)
        put(unit, n);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: make_shape cr-only|one-line|sparse|long-lines|near-limit|"
                        "lf-two-before-split|lf-before-split|lf-at-split|lf-after-split|"
                        "lf-far-after-split MB\n");
        return 2;
    }
    const char* kind = argv[1];
    want = atoll(argv[2]) * 1024 * 1024;
    static char out[1 << 16];
    setvbuf(stdout, out, _IOFBF, sizeof out);
    if (strcmp(kind, "sparse") == 0)
        return ftruncate(1, (off_t)want) == 0 ? 0 : 1;
    if (strcmp(kind, "cr-only") == 0) {
        while (written < want) {
            put(listing_line, sizeof listing_line - 1);
            put("\r", 1);
        }
    } else if (strcmp(kind, "one-line") == 0) {
        put_repeated("a,", want);
    } else if (strcmp(kind, "long-lines") == 0) {
        while (written < want) {
            for (long long start = written; written - start < 2 * 1024 * 1024 && written < want;) {
                put(listing_line, sizeof listing_line - 1);
                put("\r\n", 2);
            }
            put_repeated("a,", 3 * 1024 * 1024);
            put("\n", 1);
        }
    } else if (strcmp(kind, "near-limit") == 0) {
        char line[600];
        for (unsigned i = 0; written < want; ++i) {
            const size_t length = 508 + i % 3; /* characters before the line end */
            const int n = snprintf(line, sizeof line, "%u,C:\\DATA\\,NAME%u.TXT,", i, i);
            memset(line + n, 'c', length - (size_t)n);
            put(line, length);
            put(i % 2 ? "\r\n" : "\n", i % 2 ? 2 : 1);
        }
    } else if (strcmp(kind, "lf-two-before-split") == 0 || strcmp(kind, "lf-before-split") == 0 ||
               strcmp(kind, "lf-at-split") == 0 || strcmp(kind, "lf-after-split") == 0 ||
               strcmp(kind, "lf-far-after-split") == 0) {
        const long long piece = 512 * 1024;
        const long long shift = strcmp(kind, "lf-two-before-split") == 0 ? -1
                                : strcmp(kind, "lf-before-split") == 0   ? 0
                                : strcmp(kind, "lf-at-split") == 0       ? 1
                                : strcmp(kind, "lf-after-split") == 0    ? 2
                                                                         : 4096 + 2;
        for (long long line_feed = piece - 1 + shift; written < want; line_feed += piece) {
            while (written + 18 <= line_feed && written < want)
                put("0,/srv/data/,name,", 18);
            put("0,/srv/data/,name,", (size_t)(line_feed - written));
            put("\n", 1);
        }
    } else {
        fprintf(stderr, "make_shape: unknown kind %s\n", kind);
        return 2;
    }
    return fclose(stdout) == 0 ? 0 : 1;
}
