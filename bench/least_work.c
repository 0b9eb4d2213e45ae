/* The least work `catpath /S1` does on a listing of good lines, as a limit:
 * read standard input in 256 KiB blocks, classify each 64 bytes once into
 * line-feed and comma bits (AVX2 where the processor has it, else SSE2),
 * walk both bits with cursors that run across lines, and write the second
 * and third fields of every line with three commas or more, joined, each
 * with a line feed.  With the argument "bare", the least work of `catpath
 * /B`: every line written whole, a CR before its line feed dropped.  None of
 * catpath's care is here: no NUL, Ctrl-Z or long-line handling, no
 * leading-space skip beyond a loop, no messages for bad lines (they are
 * dropped).  On a listing whose lines are all short and plain, what it
 * writes is what catpath writes; bench/run checks that before timing it.
 * x86-64 only. */
#include <immintrin.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#define BLOCK (256 * 1024)
#define WORDS (BLOCK / 64 + 2)

static char block[BLOCK + 128];
static uint64_t line_feeds[WORDS], commas[WORDS];
static char out[64 * 1024];

static void classify_sse2(size_t pieces) {
    const __m128i lf = _mm_set1_epi8('\n'), comma = _mm_set1_epi8(',');
    for (size_t i = 0; i < pieces; ++i) {
        uint64_t l = 0, c = 0;
        for (unsigned at = 0; at < 64; at += 16) {
            const __m128i bytes = _mm_loadu_si128((const __m128i*)(block + i * 64 + at));
            l |= (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)) << at;
            c |= (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)) << at;
        }
        line_feeds[i] = l;
        commas[i] = c;
    }
}

__attribute__((target("avx2"))) static void classify_avx2(size_t pieces) {
    const __m256i lf = _mm256_set1_epi8('\n'), comma = _mm256_set1_epi8(',');
    for (size_t i = 0; i < pieces; ++i) {
        const __m256i low = _mm256_loadu_si256((const __m256i*)(block + i * 64));
        const __m256i high = _mm256_loadu_si256((const __m256i*)(block + i * 64 + 32));
        line_feeds[i] = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lf)) |
                        (uint64_t)(uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lf)) << 32;
        commas[i] = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, comma)) |
                    (uint64_t)(uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, comma)) << 32;
    }
}

static void copy_32s(char* to, const char* from, size_t n) {
    memcpy(to, from, 32);
    for (size_t i = 32; i < n; i += 32)
        memcpy(to + i, from + i, 32);
}

int main(int argc, char** argv) {
    const int bare = argc > 1 && strcmp(argv[1], "bare") == 0;
    const int avx2 = __builtin_cpu_supports("avx2");
    size_t end = 0, used = 0;
    ssize_t n;
    while ((n = read(0, block + end, BLOCK - end)) > 0) {
        end += (size_t)n;
        const size_t pieces = (end + 63) / 64;
        if (avx2)
            classify_avx2(pieces);
        else
            classify_sse2(pieces);
        line_feeds[pieces - 1] &= end % 64 ? (UINT64_C(1) << end % 64) - 1 : ~UINT64_C(0);
        commas[pieces - 1] &= end % 64 ? (UINT64_C(1) << end % 64) - 1 : ~UINT64_C(0);
        line_feeds[pieces] = commas[pieces] = 0;
        size_t start = 0, lw = 0, cw = 0;
        uint64_t lm = line_feeds[0], cm = commas[0];
        for (;;) {
            while (lm == 0) {
                if (++lw >= pieces)
                    goto block_done;
                lm = line_feeds[lw];
            }
            const size_t line_feed = lw * 64 + (size_t)__builtin_ctzll(lm);
            lm &= lm - 1;
            if (bare) {
                const size_t size =
                    line_feed - start - (line_feed > start && block[line_feed - 1] == '\r');
                copy_32s(out + used, block + start, size);
                used += size + 1;
                out[used - 1] = '\n';
                if (used > sizeof out - 2 * 600) {
                    if (write(1, out, used) != (ssize_t)used)
                        return 1;
                    used = 0;
                }
                start = line_feed + 1;
                continue;
            }
            size_t comma[3];
            int found = 0;
            for (; found < 3; ++found) {
                while (cm == 0 && ++cw < pieces)
                    cm = commas[cw];
                if (cm == 0)
                    break;
                const size_t at = cw * 64 + (size_t)__builtin_ctzll(cm);
                if (at >= line_feed)
                    break;
                cm &= cm - 1;
                comma[found] = at;
            }
            if (found == 3) {
                size_t path = comma[0] + 1, name = comma[1] + 1;
                while (block[path] == ' ')
                    ++path;
                while (block[name] == ' ')
                    ++name;
                const size_t path_size = comma[1] - path, name_size = comma[2] - name;
                copy_32s(out + used, block + path, path_size);
                copy_32s(out + used + path_size, block + name, name_size);
                used += path_size + name_size + 1;
                out[used - 1] = '\n';
                if (used > sizeof out - 2 * 600) {
                    if (write(1, out, used) != (ssize_t)used)
                        return 1;
                    used = 0;
                }
            }
            /* The comma cursor goes on from the next line's start. */
            const size_t next = line_feed + 1;
            if (cw < next / 64) {
                cw = next / 64;
                cm = commas[cw];
            }
            if (cw == next / 64)
                cm &= ~UINT64_C(0) << next % 64;
            start = next;
        }
    block_done:
        memmove(block, block + start, end - start);
        end -= start;
    }
    if (used > 0 && write(1, out, used) != (ssize_t)used)
        return 1;
    if (bare && end > 0) { /* the last line, without a line feed of its own */
        block[end] = '\n';
        if (write(1, block, end + 1) != (ssize_t)(end + 1))
            return 1;
    }
    return n < 0;
}
