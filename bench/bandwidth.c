/* The memory's copy bandwidth with 1 to N threads at once, each copying
 * 64 MiB buffers back and forth for about half a second: what bounds a file
 * read in pieces once enough processors cut it (each byte of input is
 * copied from the page cache, and each byte of output gathered and written
 * once more).  Prints one line: threads, then GB/s copied in all.
 * Usage: bandwidth [MAX_THREADS]   (default 2) */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define BYTES (64u << 20)

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void *copy_for_a_while(void *result) {
    char *from = malloc(BYTES), *to = malloc(BYTES);
    if (!from || !to)
        exit(1);
    memset(from, 1, BYTES);
    memset(to, 2, BYTES);
    const double start = now();
    double copied = 0;
    while (now() - start < 0.5) {
        memcpy(to, from, BYTES);
        memcpy(from, to, BYTES);
        copied += 2.0 * BYTES;
    }
    *(double *)result = copied / (now() - start);
    free(from);
    free(to);
    return NULL;
}

int main(int argc, char **argv) {
    const int most = argc > 1 ? atoi(argv[1]) : 2;
    for (int threads = 1; threads <= most && threads <= 256; threads *= 2) {
        pthread_t ids[256];
        double rates[256];
        for (int i = 0; i < threads; ++i)
            pthread_create(&ids[i], NULL, copy_for_a_while, &rates[i]);
        double total = 0;
        for (int i = 0; i < threads; ++i) {
            pthread_join(ids[i], NULL);
            total += rates[i];
        }
        printf("%d %.1f\n", threads, total / 1e9);
    }
    return 0;
}
