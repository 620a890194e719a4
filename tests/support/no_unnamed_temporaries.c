// SPDX-License-Identifier: GPL-3.0-or-later
/* Makes open() refuse unnamed temporary files (O_TMPFILE) as the file systems of USB sticks
 * and network shares do, so that tests reach the hidden-temporary fallback on any machine.
 * Preloaded into a program (LD_PRELOAD) it refuses them from the start when the environment
 * has QUORVANT_REFUSE_UNNAMED_TEMPORARIES=1; linked into a test, the test switches it. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

static atomic_int refusing;

__attribute__((constructor)) static void readEnvironment(void)
{
    const char *value = getenv("QUORVANT_REFUSE_UNNAMED_TEMPORARIES");
    atomic_store(&refusing, value != NULL && strcmp(value, "1") == 0);
}

void quorvant_refuse_unnamed_temporaries(int on)
{
    atomic_store(&refusing, on);
}

typedef int (*OpenFunction)(const char *, int, ...);

static int forward(const char *name, const char *path, int flags, va_list args)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
        mode = va_arg(args, mode_t);
    if ((flags & O_TMPFILE) == O_TMPFILE && atomic_load(&refusing)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    OpenFunction real = (OpenFunction)dlsym(RTLD_NEXT, name);
    if (!real) {
        fprintf(stderr, "no_unnamed_temporaries: %s not found\n", name);
        abort();
    }
    return real(path, flags, mode);
}

int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = forward("open", path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = forward("open64", path, flags, args);
    va_end(args);
    return fd;
}
