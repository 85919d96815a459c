/* Starts a program and reports how long it took to write a line holding a given text to its
 * standard error (its first frame), and its resident memory a while later.
 *
 *   launch_timer TEXT SETTLE_SECONDS PROGRAM [ARGS...]
 *
 * Prints "<milliseconds to the line> <resident KiB after SETTLE_SECONDS more>" and ends the
 * program. The clock starts just before the program is started; the program's standard output is
 * dropped. Exit status 1 when the program
 * ends or stays silent for 60 s before the line.
 *
 * With TEXT "-" it waits for the program to end instead and prints "<milliseconds> <peak resident
 * KiB>" (exit status 1 when the program failed).
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static long residentKiB(pid_t pid) {
    char path[64], line[256];
    long kib = -1;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f) return -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld", &kib) == 1) break;
    fclose(f);
    return kib;
}

/* Reads what has arrived; returns 1 when TEXT was seen in a complete line, -1 at the end. */
static int drain(int fd, const char *text, char *buf, size_t *len, size_t cap) {
    ssize_t n = read(fd, buf + *len, cap - 1 - *len);
    if (n <= 0) return -1;
    *len += (size_t)n;
    buf[*len] = 0;
    int seen = 0;
    char *nl;
    while ((nl = strchr(buf, '\n'))) {
        *nl = 0;
        if (strstr(buf, text)) seen = 1;
        size_t rest = *len - (size_t)(nl + 1 - buf);
        memmove(buf, nl + 1, rest);
        *len = rest;
        buf[*len] = 0;
    }
    if (*len == cap - 1) *len = 0; /* an endless line: forget it */
    return seen;
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: launch_timer TEXT SETTLE_SECONDS PROGRAM [ARGS...]\n");
        return 2;
    }
    const char *text = argv[1];
    const double settle = atof(argv[2]);
    int pipefd[2];
    if (pipe(pipefd) != 0) return 2;
    const double start = now();
    pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    close(pipefd[1]);
    if (strcmp(text, "-") == 0) {
        char sink[4096];
        while (read(pipefd[0], sink, sizeof sink) > 0) {
        }
        int status = 0;
        struct rusage usage;
        wait4(pid, &status, 0, &usage);
        const double ended = now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fprintf(stderr, "launch_timer: %s failed\n", argv[3]);
            return 1;
        }
        printf("%.1f %ld\n", (ended - start) * 1000, usage.ru_maxrss);
        return 0;
    }
    char buf[8192];
    size_t len = 0;
    double shown = -1;
    struct pollfd p = {pipefd[0], POLLIN, 0};
    while (shown < 0) {
        if (poll(&p, 1, 60000) <= 0) break;
        int r = drain(pipefd[0], text, buf, &len, sizeof buf);
        if (r < 0) break;
        if (r > 0) shown = now();
    }
    long kib = -1;
    if (shown >= 0) {
        /* Keep reading (the program must not block on a full pipe) until the settle time is up. */
        const double until = shown + settle;
        for (double t = now(); t < until; t = now()) {
            if (poll(&p, 1, (int)((until - t) * 1000) + 1) > 0 &&
                drain(pipefd[0], text, buf, &len, sizeof buf) < 0)
                break;
        }
        kib = residentKiB(pid);
    }
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    if (shown < 0 || kib < 0) {
        fprintf(stderr, "launch_timer: %s never wrote \"%s\"\n", argv[3], text);
        return 1;
    }
    printf("%.1f %ld\n", (shown - start) * 1000, kib);
    return 0;
}
