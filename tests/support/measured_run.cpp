// measured_run FIGURES PROGRAM [ARGUMENT...]: runs the program and writes its
// exit code, signal, peak memory (KiB) and processor time (s) to FIGURES,
// then ends as it ended. A child's peak memory counts the memory of the
// process it was forked from, so a test's own memory would show in it; forked
// from this small program instead, the figure is the program's own.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: measured_run FIGURES PROGRAM [ARGUMENT...]\n");
        return 64;
    }
    pid_t child = fork();
    if (child < 0) return 71;
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return 71;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    int signal_number = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::FILE* figures = std::fopen(argv[1], "w");
    if (figures == nullptr) return 73;
    std::fprintf(figures, "%d %d %ld %.6f\n", code, signal_number, usage.ru_maxrss,
                 double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
    if (std::fclose(figures) != 0) return 73;
    if (signal_number != 0) {
        signal(signal_number, SIG_DFL);
        raise(signal_number);
    }
    return code;
}
