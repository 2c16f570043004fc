/* A power cut, a flaky or a full disk at a chosen moment, for tests:
 * preloaded into a child, it counts the calls that change files below
 * FX_KILL_DIR. Set in the environment:
 *
 *   FX_KILL_DIR    the folder whose files count (nothing counts without it)
 *   FX_KILL_AT     kill the process with SIGKILL just before the K-th counted
 *                  call (0 or unset: never)
 *   FX_FAIL_ONCE   the K-th counted call fails instead of doing anything, and
 *                  the process goes on: ENOSPC for writes and for opens that
 *                  create, mkdir and fallocate; EIO for all other calls
 *   FX_FAIL_FROM   from the K-th counted call on, every data write below the
 *                  folder fails with ENOSPC (a full disk); so do mkdir and
 *                  fallocate; all other calls work
 *                  (a mkdir of a name that exists is never failed: the real
 *                  call gives EEXIST before it asks for room)
 *   FX_FAIL_RENAME if not empty: under FX_FAIL_FROM the renames fail as well
 *                  (ENOSPC: a folder with no room left for a new entry)
 *   FX_NO_LINK     if not empty: the folder is on a file system without hard
 *                  links (vfat): link and linkat fail with EPERM, opens with
 *                  O_TMPFILE with EOPNOTSUPP (those are not counted)
 *   FX_KILL_COUNT  file to which a normal end writes the count, so that a
 *                  first run tells how many moments there are
 *   FX_SYNC_COUNT  file to which a normal end writes how many fsync,
 *                  fdatasync and syncfs calls there were on files and
 *                  folders below the folder (in every mode)
 *   FX_TRACE       file (outside the folder) to which every rename, link
 *                  and sync below the folder is appended as it happens, one
 *                  line each: "rename FROM TO", "link TO", "fsync PATH",
 *                  "fdatasync PATH" or "syncfs PATH" (" failed" after a
 *                  sync that a fail mode failed)
 *
 * While FX_FAIL_ONCE or FX_FAIL_FROM is set (0 too, for the first run), the
 * data calls on files below the folder count as well: write, pwrite, writev,
 * pwritev, ftruncate, fallocate, fsync, fdatasync, syncfs, sendfile and
 * copy_file_range. Otherwise only the calls that change the folder's entries
 * count, so that a kill run has fewer moments. The modes combine: a counted
 * link that is not killed or failed still fails with EPERM under FX_NO_LINK. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

static long g_count;
static long g_syncs;
static long g_kill;
static long g_fail_once;
static long g_fail_from;
static int g_data;    /* data calls count too */
static int g_nolink;
static int g_fail_rename;
static const char* g_dir;
static size_t g_dirlen;
static int g_ready;

/* What a failed call of a kind reports. */
enum kind {
    k_other, /* EIO when failed once */
    k_space, /* needs room: ENOSPC when failed once, but works on a full disk */
    k_grow,  /* takes room: ENOSPC when failed once and on a full disk */
    k_data,  /* a data write: as k_grow */
    k_rename /* as k_other, but fails on a full disk under FX_FAIL_RENAME */
};

static long number(const char* name)
{
    const char* v = getenv(name);
    return v ? atol(v) : 0;
}

static void setup(void)
{
    if (g_ready)
        return;
    g_kill = number("FX_KILL_AT");
    g_fail_once = number("FX_FAIL_ONCE");
    g_fail_from = number("FX_FAIL_FROM");
    g_data = getenv("FX_FAIL_ONCE") != NULL || getenv("FX_FAIL_FROM") != NULL;
    g_nolink = getenv("FX_NO_LINK") != NULL && *getenv("FX_NO_LINK") != 0;
    g_fail_rename = getenv("FX_FAIL_RENAME") != NULL && *getenv("FX_FAIL_RENAME") != 0;
    g_dir = getenv("FX_KILL_DIR");
    g_dirlen = g_dir ? strlen(g_dir) : 0;
    g_ready = 1;
}

/* The full name of path as seen from dirfd, into buf; 0 when not known. */
static int full_name(int dirfd, const char* path, char* buf, size_t size)
{
    size_t n;
    if (!path)
        return 0;
    if (path[0] == '/') {
        if (strlen(path) >= size)
            return 0;
        strcpy(buf, path);
        return 1;
    }
    if (dirfd == AT_FDCWD) {
        if (!getcwd(buf, size))
            return 0;
    } else {
        char link[64];
        ssize_t len;
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        len = readlink(link, buf, size - 1);
        if (len < 0)
            return 0;
        buf[len] = 0;
    }
    n = strlen(buf);
    if (n + 2 + strlen(path) >= size)
        return 0;
    buf[n] = '/';
    strcpy(buf + n + 1, path);
    return 1;
}

static int below(int dirfd, const char* path)
{
    char buf[PATH_MAX * 2];
    if (!g_dirlen || !full_name(dirfd, path, buf, sizeof buf))
        return 0;
    return strncmp(buf, g_dir, g_dirlen) == 0;
}

/* Appends "what a b" to FX_TRACE; written by the system call itself, so
 * that the write counts nowhere. */
static void trace(const char* what, const char* a, const char* b)
{
    static int fd = -2;
    char line[PATH_MAX * 2 + 64];
    int n;
    int saved = errno;
    if (fd == -2) {
        const char* file = getenv("FX_TRACE");
        fd = file && *file ? (int)syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)
                           : -1;
    }
    if (fd >= 0) {
        n = snprintf(line, sizeof line, "%s %s%s%s\n", what, a, b ? " " : "", b ? b : "");
        if (n > 0 && (size_t)n < sizeof line)
            syscall(SYS_write, fd, line, (size_t)n);
    }
    errno = saved;
}

static void trace_at(const char* what, int dirfd1, const char* path1, int dirfd2, const char* path2)
{
    char a[PATH_MAX], b[PATH_MAX];
    setup();
    if (!getenv("FX_TRACE") || (!below(dirfd1, path1) && !below(dirfd2, path2)))
        return;
    if (!full_name(dirfd1, path1, a, sizeof a))
        strcpy(a, "?");
    if (path2 && !full_name(dirfd2, path2, b, sizeof b))
        strcpy(b, "?");
    trace(what, a, path2 ? b : NULL);
}

/* Counts a call; gives 0 for the call to go on, or the errno it is to fail
 * with. */
static int count(enum kind kind)
{
    ++g_count;
    if (g_kill > 0 && g_count >= g_kill)
        raise(SIGKILL);
    if (g_fail_once > 0 && g_count == g_fail_once)
        return kind == k_other || kind == k_rename ? EIO : ENOSPC;
    if (g_fail_from > 0 && g_count >= g_fail_from &&
        (kind == k_grow || kind == k_data || (kind == k_rename && g_fail_rename)))
        return ENOSPC;
    return 0;
}

static int step_kind(enum kind kind, int dirfd1, const char* path1, int dirfd2, const char* path2)
{
    int saved = errno;
    int fail;
    setup();
    if (!below(dirfd1, path1) && !below(dirfd2, path2))
        return 0;
    fail = count(kind);
    errno = saved;
    return fail;
}

#define step(d1, p1, d2, p2) step_kind(k_other, d1, p1, d2, p2)

/* A data call on the open file fd. */
static int step_fd(enum kind kind, int fd)
{
    char link[64];
    char buf[PATH_MAX];
    ssize_t len;
    int saved = errno;
    int fail;
    setup();
    if (!g_data || !g_dirlen || fd < 0)
        return 0;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    len = readlink(link, buf, sizeof buf - 1);
    if (len < 0)
        return 0;
    buf[len] = 0;
    if (strncmp(buf, g_dir, g_dirlen) != 0)
        return 0;
    fail = count(kind);
    errno = saved;
    return fail;
}

#define FAIL_IF(expr, result)                                               \
    do {                                                                    \
        int fail_ = (expr);                                                 \
        if (fail_) {                                                        \
            errno = fail_;                                                  \
            return result;                                                  \
        }                                                                   \
    } while (0)

static int changes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }
static int tmpfile_flags(int flags) { return (flags & __O_TMPFILE) == __O_TMPFILE; }
static enum kind open_kind(int flags) { return flags & (O_CREAT | __O_TMPFILE) ? k_space : k_other; }

#define REAL(name, type)                                                    \
    typedef __typeof__(type) name##_fn;                                     \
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
        setup();                                                            \
        if (g_nolink && tmpfile_flags(flags) && below(AT_FDCWD, path)) {    \
            errno = EOPNOTSUPP;                                             \
            return -1;                                                      \
        }                                                                   \
        if (changes(flags))                                                 \
            FAIL_IF(step_kind(open_kind(flags), AT_FDCWD, path, AT_FDCWD, NULL), -1); \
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
        setup();                                                            \
        if (g_nolink && tmpfile_flags(flags) && below(dirfd, path)) {       \
            errno = EOPNOTSUPP;                                             \
            return -1;                                                      \
        }                                                                   \
        if (changes(flags))                                                 \
            FAIL_IF(step_kind(open_kind(flags), dirfd, path, AT_FDCWD, NULL), -1); \
        return real_##name(dirfd, path, flags, mode);                       \
    }
OPENAT_LIKE(openat)
OPENAT_LIKE(openat64)

int __open_2(const char* path, int flags)
{
    REAL(__open_2, int (*)(const char*, int));
    if (changes(flags))
        FAIL_IF(step_kind(open_kind(flags), AT_FDCWD, path, AT_FDCWD, NULL), -1);
    return real___open_2(path, flags);
}

int __open64_2(const char* path, int flags)
{
    REAL(__open64_2, int (*)(const char*, int));
    if (changes(flags))
        FAIL_IF(step_kind(open_kind(flags), AT_FDCWD, path, AT_FDCWD, NULL), -1);
    return real___open64_2(path, flags);
}

int creat(const char* path, mode_t mode)
{
    REAL(creat, int (*)(const char*, mode_t));
    FAIL_IF(step_kind(k_space, AT_FDCWD, path, AT_FDCWD, NULL), -1);
    return real_creat(path, mode);
}

int rename(const char* from, const char* to)
{
    REAL(rename, int (*)(const char*, const char*));
    FAIL_IF(step_kind(k_rename, AT_FDCWD, from, AT_FDCWD, to), -1);
    trace_at("rename", AT_FDCWD, from, AT_FDCWD, to);
    return real_rename(from, to);
}

int renameat(int fd1, const char* from, int fd2, const char* to)
{
    REAL(renameat, int (*)(int, const char*, int, const char*));
    FAIL_IF(step_kind(k_rename, fd1, from, fd2, to), -1);
    trace_at("rename", fd1, from, fd2, to);
    return real_renameat(fd1, from, fd2, to);
}

int renameat2(int fd1, const char* from, int fd2, const char* to, unsigned int flags)
{
    REAL(renameat2, int (*)(int, const char*, int, const char*, unsigned int));
    FAIL_IF(step_kind(k_rename, fd1, from, fd2, to), -1);
    trace_at("rename", fd1, from, fd2, to);
    return real_renameat2(fd1, from, fd2, to, flags);
}

int link(const char* from, const char* to)
{
    REAL(link, int (*)(const char*, const char*));
    setup();
    if (!below(AT_FDCWD, to))
        return real_link(from, to);
    FAIL_IF(step(AT_FDCWD, to, AT_FDCWD, NULL), -1);
    FAIL_IF(g_nolink ? EPERM : 0, -1);
    trace_at("link", AT_FDCWD, to, AT_FDCWD, NULL);
    return real_link(from, to);
}

int linkat(int fd1, const char* from, int fd2, const char* to, int flags)
{
    REAL(linkat, int (*)(int, const char*, int, const char*, int));
    setup();
    if (!below(fd2, to))
        return real_linkat(fd1, from, fd2, to, flags);
    FAIL_IF(step(fd2, to, AT_FDCWD, NULL), -1);
    FAIL_IF(g_nolink ? EPERM : 0, -1);
    trace_at("link", fd2, to, AT_FDCWD, NULL);
    return real_linkat(fd1, from, fd2, to, flags);
}

int unlink(const char* path)
{
    REAL(unlink, int (*)(const char*));
    FAIL_IF(step(AT_FDCWD, path, AT_FDCWD, NULL), -1);
    return real_unlink(path);
}

int unlinkat(int fd, const char* path, int flags)
{
    REAL(unlinkat, int (*)(int, const char*, int));
    FAIL_IF(step(fd, path, AT_FDCWD, NULL), -1);
    return real_unlinkat(fd, path, flags);
}

int rmdir(const char* path)
{
    REAL(rmdir, int (*)(const char*));
    FAIL_IF(step(AT_FDCWD, path, AT_FDCWD, NULL), -1);
    return real_rmdir(path);
}

int mkdir(const char* path, mode_t mode)
{
    struct stat st;
    int fail;
    REAL(mkdir, int (*)(const char*, mode_t));
    fail = step_kind(k_grow, AT_FDCWD, path, AT_FDCWD, NULL);
    /* a name that is taken gives EEXIST before the disk is asked for room */
    if (fail && lstat(path, &st) != 0) {
        errno = fail;
        return -1;
    }
    return real_mkdir(path, mode);
}

int truncate(const char* path, off_t length)
{
    REAL(truncate, int (*)(const char*, off_t));
    FAIL_IF(step(AT_FDCWD, path, AT_FDCWD, NULL), -1);
    return real_truncate(path, length);
}

int truncate64(const char* path, off64_t length)
{
    REAL(truncate64, int (*)(const char*, off64_t));
    FAIL_IF(step(AT_FDCWD, path, AT_FDCWD, NULL), -1);
    return real_truncate64(path, length);
}

/* ---- data calls, counted only in the fail modes ---- */

ssize_t write(int fd, const void* buf, size_t n)
{
    REAL(write, ssize_t (*)(int, const void*, size_t));
    FAIL_IF(n ? step_fd(k_data, fd) : 0, -1);
    return real_write(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at)
{
    REAL(pwrite, ssize_t (*)(int, const void*, size_t, off_t));
    FAIL_IF(n ? step_fd(k_data, fd) : 0, -1);
    return real_pwrite(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at)
{
    REAL(pwrite64, ssize_t (*)(int, const void*, size_t, off64_t));
    FAIL_IF(n ? step_fd(k_data, fd) : 0, -1);
    return real_pwrite64(fd, buf, n, at);
}

ssize_t writev(int fd, const struct iovec* iov, int cnt)
{
    REAL(writev, ssize_t (*)(int, const struct iovec*, int));
    FAIL_IF(cnt > 0 ? step_fd(k_data, fd) : 0, -1);
    return real_writev(fd, iov, cnt);
}

ssize_t pwritev(int fd, const struct iovec* iov, int cnt, off_t at)
{
    REAL(pwritev, ssize_t (*)(int, const struct iovec*, int, off_t));
    FAIL_IF(cnt > 0 ? step_fd(k_data, fd) : 0, -1);
    return real_pwritev(fd, iov, cnt, at);
}

ssize_t pwritev64(int fd, const struct iovec* iov, int cnt, off64_t at)
{
    REAL(pwritev64, ssize_t (*)(int, const struct iovec*, int, off64_t));
    FAIL_IF(cnt > 0 ? step_fd(k_data, fd) : 0, -1);
    return real_pwritev64(fd, iov, cnt, at);
}

ssize_t pwritev2(int fd, const struct iovec* iov, int cnt, off_t at, int flags)
{
    REAL(pwritev2, ssize_t (*)(int, const struct iovec*, int, off_t, int));
    FAIL_IF(cnt > 0 ? step_fd(k_data, fd) : 0, -1);
    return real_pwritev2(fd, iov, cnt, at, flags);
}

ssize_t sendfile(int out, int in, off_t* at, size_t n)
{
    REAL(sendfile, ssize_t (*)(int, int, off_t*, size_t));
    FAIL_IF(n ? step_fd(k_data, out) : 0, -1);
    return real_sendfile(out, in, at, n);
}

ssize_t sendfile64(int out, int in, off64_t* at, size_t n)
{
    REAL(sendfile64, ssize_t (*)(int, int, off64_t*, size_t));
    FAIL_IF(n ? step_fd(k_data, out) : 0, -1);
    return real_sendfile64(out, in, at, n);
}

ssize_t copy_file_range(int in, off64_t* inat, int out, off64_t* outat, size_t n, unsigned int flags)
{
    REAL(copy_file_range, ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int));
    FAIL_IF(n ? step_fd(k_data, out) : 0, -1);
    return real_copy_file_range(in, inat, out, outat, n, flags);
}

int ftruncate(int fd, off_t length)
{
    REAL(ftruncate, int (*)(int, off_t));
    FAIL_IF(step_fd(k_other, fd), -1);
    return real_ftruncate(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    REAL(ftruncate64, int (*)(int, off64_t));
    FAIL_IF(step_fd(k_other, fd), -1);
    return real_ftruncate64(fd, length);
}

int fallocate(int fd, int mode, off_t at, off_t n)
{
    REAL(fallocate, int (*)(int, int, off_t, off_t));
    FAIL_IF(step_fd(k_grow, fd), -1);
    return real_fallocate(fd, mode, at, n);
}

int fallocate64(int fd, int mode, off64_t at, off64_t n)
{
    REAL(fallocate64, int (*)(int, int, off64_t, off64_t));
    FAIL_IF(step_fd(k_grow, fd), -1);
    return real_fallocate64(fd, mode, at, n);
}

/* posix_fallocate reports its error as its result, not in errno */
int posix_fallocate(int fd, off_t at, off_t n)
{
    int fail;
    REAL(posix_fallocate, int (*)(int, off_t, off_t));
    fail = step_fd(k_grow, fd);
    return fail ? fail : real_posix_fallocate(fd, at, n);
}

int posix_fallocate64(int fd, off64_t at, off64_t n)
{
    int fail;
    REAL(posix_fallocate64, int (*)(int, off64_t, off64_t));
    fail = step_fd(k_grow, fd);
    return fail ? fail : real_posix_fallocate64(fd, at, n);
}

/* Counts a sync on fd when it is below the folder; failed: the fail mode
 * fails it. */
static void count_sync(const char* what, int fd, int failed)
{
    char link[64];
    char buf[PATH_MAX];
    ssize_t len;
    int saved = errno;
    setup();
    if (g_dirlen && fd >= 0) {
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        len = readlink(link, buf, sizeof buf - 1);
        if (len >= 0) {
            buf[len] = 0;
            if (strncmp(buf, g_dir, g_dirlen) == 0) {
                ++g_syncs;
                if (getenv("FX_TRACE"))
                    trace(what, buf, failed ? "failed" : NULL);
            }
        }
    }
    errno = saved;
}

int fsync(int fd)
{
    int fail;
    REAL(fsync, int (*)(int));
    fail = step_fd(k_other, fd);
    count_sync("fsync", fd, fail);
    FAIL_IF(fail, -1);
    return real_fsync(fd);
}

int fdatasync(int fd)
{
    int fail;
    REAL(fdatasync, int (*)(int));
    fail = step_fd(k_other, fd);
    count_sync("fdatasync", fd, fail);
    FAIL_IF(fail, -1);
    return real_fdatasync(fd);
}

int syncfs(int fd)
{
    int fail;
    REAL(syncfs, int (*)(int));
    fail = step_fd(k_other, fd);
    count_sync("syncfs", fd, fail);
    FAIL_IF(fail, -1);
    return real_syncfs(fd);
}

static void write_count(const char* name, long value)
{
    const char* file = getenv(name);
    FILE* f;
    if (!file)
        return;
    f = fopen(file, "w");
    if (!f)
        return;
    fprintf(f, "%ld\n", value);
    fclose(f);
}

__attribute__((destructor)) static void report(void)
{
    g_dirlen = 0; /* writing the counts is no moment of the task */
    write_count("FX_KILL_COUNT", g_count);
    write_count("FX_SYNC_COUNT", g_syncs);
}
