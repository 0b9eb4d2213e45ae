/* Reads standard input in 256 KiB blocks and counts its line feeds with
 * memchr: a pure scan of every byte, the least work a line filter does. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(void) {
    static char block[256 * 1024];
    long long lines = 0;
    ssize_t n;
    while ((n = read(0, block, sizeof block)) > 0) {
        const char *p = block, *end = block + n;
        while ((p = memchr(p, '\n', (size_t)(end - p))) != NULL) {
            ++lines;
            ++p;
        }
    }
    printf("%lld\n", lines);
    return n < 0;
}
