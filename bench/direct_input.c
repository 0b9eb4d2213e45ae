/* Runs a command with standard input opened for direct access (O_DIRECT:
 * every read goes to the disk, past the page cache):
 *   direct_input FILE COMMAND [ARGUMENT...]
 * Exits 125 when the file cannot be opened so (a system or a file system
 * without direct access), 126 when the command cannot be run. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 3) {
        fputs("usage: direct_input FILE COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }
#ifdef O_DIRECT
    int in = open(argv[1], O_RDONLY | O_DIRECT);
#else
    int in = -1;
#endif
    if (in < 0 || dup2(in, 0) < 0) {
        perror(argv[1]);
        return 125;
    }
    if (in != 0)
        close(in);
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    return 126;
}
