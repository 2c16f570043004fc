/* A power cut at a chosen moment, for tests: preloaded into a child, it
 * counts the calls that change files below FX_KILL_DIR and kills the process
 * with SIGKILL just before the FX_KILL_AT-th of them (0: never). At a normal
 * end the count is written to the file FX_KILL_COUNT, so that a first run
 * tells how many moments there are. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static long g_count;
static long g_kill;
static const char* g_dir;
static size_t g_dirlen;
static int g_ready;

static void setup(void)
{
    if (g_ready)
        return;
    const char* k = getenv("FX_KILL_AT");
    g_kill = k ? atol(k) : 0;
    g_dir = getenv("FX_KILL_DIR");
    g_dirlen = g_dir ? strlen(g_dir) : 0;
    g_ready = 1;
}

static int below(int dirfd, const char* path)
{
    char buf[PATH_MAX * 2];
    size_t n;
    if (!g_dirlen || !path)
        return 0;
    if (path[0] == '/')
        return strncmp(path, g_dir, g_dirlen) == 0;
    if (dirfd == AT_FDCWD) {
        if (!getcwd(buf, PATH_MAX))
            return 0;
    } else {
        char link[64];
        ssize_t len;
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        len = readlink(link, buf, PATH_MAX);
        if (len < 0)
            return 0;
        buf[len] = 0;
    }
    n = strlen(buf);
    if (n + 2 + strlen(path) >= sizeof buf)
        return 0;
    buf[n] = '/';
    strcpy(buf + n + 1, path);
    return strncmp(buf, g_dir, g_dirlen) == 0;
}

static void step(int dirfd1, const char* path1, int dirfd2, const char* path2)
{
    setup();
    if (!below(dirfd1, path1) && !below(dirfd2, path2))
        return;
    ++g_count;
    if (g_kill > 0 && g_count >= g_kill)
        raise(SIGKILL);
}

static int changes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

#define REAL(name, type)                                                    \
    typedef __typeof__(type) name##_fn;                                               \
    static name##_fn real_##name;                                           \
    if (!real_##name)                                                       \
    real_##name = (name##_fn)dlsym(RTLD_NEXT, #name)

#define OPEN_LIKE(name)                                                     \
    int name(const char* path, int flags, ...)                              \
    {                                                                       \
        mode_t mode = 0;                                                    \
        REAL(name, int (*)(const char*, int, ...));                         \
        if (flags & (O_CREAT | __O_TMPFILE)) {                              \
            va_list ap;                                                     \
            va_start(ap, flags);                                            \
            mode = va_arg(ap, mode_t);                                      \
            va_end(ap);                                                     \
        }                                                                   \
        if (changes(flags))                                                 \
            step(AT_FDCWD, path, AT_FDCWD, NULL);                           \
        return real_##name(path, flags, mode);                              \
    }
OPEN_LIKE(open)
OPEN_LIKE(open64)

#define OPENAT_LIKE(name)                                                   \
    int name(int dirfd, const char* path, int flags, ...)                   \
    {                                                                       \
        mode_t mode = 0;                                                    \
        REAL(name, int (*)(int, const char*, int, ...));                    \
        if (flags & (O_CREAT | __O_TMPFILE)) {                              \
            va_list ap;                                                     \
            va_start(ap, flags);                                            \
            mode = va_arg(ap, mode_t);                                      \
            va_end(ap);                                                     \
        }                                                                   \
        if (changes(flags))                                                 \
            step(dirfd, path, AT_FDCWD, NULL);                              \
        return real_##name(dirfd, path, flags, mode);                       \
    }
OPENAT_LIKE(openat)
OPENAT_LIKE(openat64)

int __open_2(const char* path, int flags)
{
    REAL(__open_2, int (*)(const char*, int));
    if (changes(flags))
        step(AT_FDCWD, path, AT_FDCWD, NULL);
    return real___open_2(path, flags);
}

int __open64_2(const char* path, int flags)
{
    REAL(__open64_2, int (*)(const char*, int));
    if (changes(flags))
        step(AT_FDCWD, path, AT_FDCWD, NULL);
    return real___open64_2(path, flags);
}

int creat(const char* path, mode_t mode)
{
    REAL(creat, int (*)(const char*, mode_t));
    step(AT_FDCWD, path, AT_FDCWD, NULL);
    return real_creat(path, mode);
}

int rename(const char* from, const char* to)
{
    REAL(rename, int (*)(const char*, const char*));
    step(AT_FDCWD, from, AT_FDCWD, to);
    return real_rename(from, to);
}

int renameat(int fd1, const char* from, int fd2, const char* to)
{
    REAL(renameat, int (*)(int, const char*, int, const char*));
    step(fd1, from, fd2, to);
    return real_renameat(fd1, from, fd2, to);
}

int renameat2(int fd1, const char* from, int fd2, const char* to, unsigned int flags)
{
    REAL(renameat2, int (*)(int, const char*, int, const char*, unsigned int));
    step(fd1, from, fd2, to);
    return real_renameat2(fd1, from, fd2, to, flags);
}

int link(const char* from, const char* to)
{
    REAL(link, int (*)(const char*, const char*));
    step(AT_FDCWD, to, AT_FDCWD, NULL);
    return real_link(from, to);
}

int linkat(int fd1, const char* from, int fd2, const char* to, int flags)
{
    REAL(linkat, int (*)(int, const char*, int, const char*, int));
    (void)fd1;
    (void)from;
    step(fd2, to, AT_FDCWD, NULL);
    return real_linkat(fd1, from, fd2, to, flags);
}

int unlink(const char* path)
{
    REAL(unlink, int (*)(const char*));
    step(AT_FDCWD, path, AT_FDCWD, NULL);
    return real_unlink(path);
}

int unlinkat(int fd, const char* path, int flags)
{
    REAL(unlinkat, int (*)(int, const char*, int));
    step(fd, path, AT_FDCWD, NULL);
    return real_unlinkat(fd, path, flags);
}

int rmdir(const char* path)
{
    REAL(rmdir, int (*)(const char*));
    step(AT_FDCWD, path, AT_FDCWD, NULL);
    return real_rmdir(path);
}

int mkdir(const char* path, mode_t mode)
{
    REAL(mkdir, int (*)(const char*, mode_t));
    step(AT_FDCWD, path, AT_FDCWD, NULL);
    return real_mkdir(path, mode);
}

int truncate(const char* path, off_t length)
{
    REAL(truncate, int (*)(const char*, off_t));
    step(AT_FDCWD, path, AT_FDCWD, NULL);
    return real_truncate(path, length);
}

__attribute__((destructor)) static void report(void)
{
    const char* file = getenv("FX_KILL_COUNT");
    FILE* f;
    if (!file)
        return;
    g_dirlen = 0; /* writing the count is no moment of the task */
    f = fopen(file, "w");
    if (!f)
        return;
    fprintf(f, "%ld\n", g_count);
    fclose(f);
}
