/*
 * Runs the tool once in a child process and collects what it wrote and how it ended. Input, output
 * and error text go through three temporary files instead of pipes, so the parent can write all
 * input before the fork and read the results after the wait, with neither side blocking on a full
 * pipe. The launching part is built only where _WIN32 is not defined.
 */
#include "run_process.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

// A file that cannot be opened reads as an empty string, without an error.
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

#ifndef _WIN32

#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

std::string native_line_ends(const std::string& text) {
    return text;
}

static std::string temp_path(const char* role) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/catpath-" + role + "-XXXXXX";
    // mkstemp creates the file and writes the chosen name over the X's in place; the caller has to
    // remove the file.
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
    write_file(in_path, launch.input);

    // CATPATH_WRAPPER runs the tool under another program, such as valgrind.
    std::vector<std::string> words;
    if (const char* wrapper = std::getenv("CATPATH_WRAPPER")) {
        std::string word;
        // The terminating NUL is handled like a space, so that the last word is stored too. Runs
        // of spaces add no empty words, and quotes have no special meaning.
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
    words.push_back(CATPATH_BINARY);
    std::vector<char*> argv;
    // `argv` points into `words` and `args`, so neither may change from here until execv.
    for (auto& word : words)
        argv.push_back(word.data());
    std::vector<std::string> args = launch.args;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // A directory opens for reading, but read on it fails, which gives the tool an input
        // error.
        const char* in_name = launch.input_from == InputFrom::directory ? "/" : in_path.c_str();
        const char* out_name =
            launch.output_to == OutputTo::full_device ? "/dev/full" : out_path.c_str();
        const int in = open(in_name, O_RDONLY);
        const int out = open(out_name, O_WRONLY | O_TRUNC);
        const int err = open(err_path.c_str(), O_WRONLY | O_TRUNC);
        // _exit skips the exit handlers and stdio buffers copied from the parent. Status 125 means
        // a stream could not be opened, 126 that execv failed.
        if (in < 0 || out < 0 || err < 0)
            _exit(125);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        close(in);
        close(out);
        close(err);
        // Closed only after all opens, since open takes the lowest free number and would fill the
        // gap.
        if (launch.input_from == InputFrom::closed)
            close(0);
        if (launch.output_to == OutputTo::closed)
            close(1);
        // execv does not search PATH, so the wrapper's first word must be a path to the program.
        execv(argv[0], argv.data());
        _exit(126);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);

    Outcome outcome;
    outcome.out = read_file(out_path);
    outcome.err = read_file(err_path);
    if (WIFEXITED(wait_status))
        outcome.status = WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status))
        outcome.signal = WTERMSIG(wait_status);
    std::remove(in_path.c_str());
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return outcome;
}

#endif
