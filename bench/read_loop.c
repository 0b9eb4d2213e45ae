/* The floor of any filter: read standard input to its end in 256 KiB blocks
 * and do nothing with it. */
#include <unistd.h>

int main(void) {
    static char block[256 * 1024];
    long long total = 0;
    ssize_t n;
    while ((n = read(0, block, sizeof block)) > 0)
        total += n;
    return n < 0 || total < 0;
}
