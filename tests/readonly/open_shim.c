/* A preloaded shim that watches every file opened under the two fixed
 * directories, "/mnt/cdrom/callbk/" and "/cdrom/callbk/", where only the
 * library looks. It appends one line per event to the file named by
 * $JOV_OPEN_LOG:
 *
 *   OPEN <mode> <path>        an open for reading only
 *   WRITABLE <mode> <path>    an open that could write, create or truncate,
 *                             or a mapping of a watched file that could write
 *                             through to it (shared and writable)
 *   MAP <mode> <path>         a mapping of a watched file that cannot
 *   CHANGED <path>            the file's bytes differ between the open of a
 *                             stream on it (fopen, or fdopen of a descriptor
 *                             that open gave) and its close (or the end of
 *                             the process)
 *
 * The shim uses only the C library and the dynamic loader. Its tables are
 * guarded by one lock: the suite opens files from several threads at once. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

static const char *const kWatched[] = {"/mnt/cdrom/callbk/", "/cdrom/callbk/"};

static int Watched(const char *path) {
  if (!path) return 0;
  for (size_t i = 0; i < sizeof kWatched / sizeof kWatched[0]; ++i) {
    if (strncmp(path, kWatched[i], strlen(kWatched[i])) == 0) return 1;
  }
  return 0;
}

/* Raw system calls, so that the shim never re-enters itself or the stdio of
 * the process it watches. */
static void Log(const char *what, const char *mode, const char *path) {
  const char *log = getenv("JOV_OPEN_LOG");
  if (!log) return;
  char line[1200];
  int n = snprintf(line, sizeof line, "%s %s %s\n", what, mode ? mode : "-", path);
  if (n < 0) return;
  if (n >= (int)sizeof line) n = (int)sizeof line - 1;
  int fd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!syscall(SYS_write, fd, line, (size_t)n);
  syscall(SYS_close, fd);
}

/* FNV-1a over the whole file; 0 with `ok` cleared when it cannot be read. */
static uint64_t Checksum(const char *path, int *ok) {
  uint64_t h = 1469598103934665603ULL;
  int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
  *ok = fd >= 0;
  if (fd < 0) return 0;
  unsigned char buf[65536];
  for (;;) {
    long got = syscall(SYS_read, fd, buf, sizeof buf);
    if (got <= 0) break;
    for (long i = 0; i < got; ++i) h = (h ^ buf[i]) * 1099511628211ULL;
  }
  syscall(SYS_close, fd);
  return h;
}

/* The watched streams now open, with the checksum of their file at the open. */
struct Held {
  FILE *file;
  char path[1024];
  uint64_t sum;
  int ok;
};
enum { kHeldMax = 4096 };
static struct Held held[kHeldMax];

static pthread_mutex_t tables = PTHREAD_MUTEX_INITIALIZER;

static void Hold(FILE *file, const char *path) {
  pthread_mutex_lock(&tables);
  for (int i = 0; i < kHeldMax; ++i) {
    if (held[i].file == NULL) {
      held[i].file = file;
      snprintf(held[i].path, sizeof held[i].path, "%s", path);
      held[i].sum = Checksum(path, &held[i].ok);
      break;
    }
  }
  pthread_mutex_unlock(&tables);
}

static void Compare(struct Held *h) {
  int ok;
  uint64_t now = Checksum(h->path, &ok);
  if (ok != h->ok || now != h->sum) Log("CHANGED", NULL, h->path);
  h->file = NULL;
}

static void Release(FILE *file) {
  pthread_mutex_lock(&tables);
  for (int i = 0; i < kHeldMax; ++i) {
    if (held[i].file == file) {
      Compare(&held[i]);
      break;
    }
  }
  pthread_mutex_unlock(&tables);
}

__attribute__((destructor)) static void CompareStillOpen(void) {
  for (int i = 0; i < kHeldMax; ++i)
    if (held[i].file) Compare(&held[i]);
}

static int ModeWrites(const char *mode) { return mode == NULL || strpbrk(mode, "wa+") != NULL; }

static int FlagsWrite(int flags) {
  return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

static void NoteStream(FILE *file, const char *path, const char *mode) {
  if (!Watched(path)) return;
  Log(ModeWrites(mode) ? "WRITABLE" : "OPEN", mode, path);
  if (file) Hold(file, path);
}

/* The path of each watched descriptor that open returned, so that a stream
 * later made from it with fdopen is held like one that fopen made. */
enum { kDescriptorMax = 4096 };
static char descriptorPath[kDescriptorMax][1024];

static void NoteDescriptor(int fd, const char *path) {
  if (fd < 0 || fd >= kDescriptorMax) return;
  pthread_mutex_lock(&tables);
  if (Watched(path)) {
    snprintf(descriptorPath[fd], sizeof descriptorPath[fd], "%s", path);
  } else {
    descriptorPath[fd][0] = '\0';
  }
  pthread_mutex_unlock(&tables);
}

static void NoteFlags(const char *path, int flags) {
  if (!Watched(path)) return;
  char mode[32];
  snprintf(mode, sizeof mode, "flags=0%o", (unsigned)flags);
  Log(FlagsWrite(flags) ? "WRITABLE" : "OPEN", mode, path);
}

#define REAL(name, type) ((type)dlsym(RTLD_NEXT, name))

FILE *fopen(const char *path, const char *mode) {
  FILE *file = REAL("fopen", FILE * (*)(const char *, const char *))(path, mode);
  NoteStream(file, path, mode);
  return file;
}

FILE *fopen64(const char *path, const char *mode) {
  FILE *file = REAL("fopen64", FILE * (*)(const char *, const char *))(path, mode);
  NoteStream(file, path, mode);
  return file;
}

FILE *freopen(const char *path, const char *mode, FILE *stream) {
  FILE *file = REAL("freopen", FILE * (*)(const char *, const char *, FILE *))(path, mode, stream);
  NoteStream(file, path, mode);
  return file;
}

FILE *fdopen(int fd, const char *mode) {
  FILE *file = REAL("fdopen", FILE * (*)(int, const char *))(fd, mode);
  char path[sizeof descriptorPath[0]] = "";
  if (fd >= 0 && fd < kDescriptorMax) {
    pthread_mutex_lock(&tables);
    memcpy(path, descriptorPath[fd], sizeof path);
    pthread_mutex_unlock(&tables);
  }
  if (path[0] != '\0') NoteStream(file, path, mode);
  return file;
}

int fclose(FILE *file) {
  Release(file);
  return REAL("fclose", int (*)(FILE *))(file);
}

static mode_t VariadicMode(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = VariadicMode(flags, ap);
  va_end(ap);
  NoteFlags(path, flags);
  int fd = REAL("open", int (*)(const char *, int, ...))(path, flags, mode);
  NoteDescriptor(fd, path);
  return fd;
}

int open64(const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = VariadicMode(flags, ap);
  va_end(ap);
  NoteFlags(path, flags);
  int fd = REAL("open64", int (*)(const char *, int, ...))(path, flags, mode);
  NoteDescriptor(fd, path);
  return fd;
}

int openat(int dir, const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = VariadicMode(flags, ap);
  va_end(ap);
  NoteFlags(path, flags);
  return REAL("openat", int (*)(int, const char *, int, ...))(dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = VariadicMode(flags, ap);
  va_end(ap);
  NoteFlags(path, flags);
  return REAL("openat64", int (*)(int, const char *, int, ...))(dir, path, flags, mode);
}

static void NoteMapping(int fd, int prot, int flags) {
  char path[sizeof descriptorPath[0]] = "";
  if (fd >= 0 && fd < kDescriptorMax) {
    pthread_mutex_lock(&tables);
    memcpy(path, descriptorPath[fd], sizeof path);
    pthread_mutex_unlock(&tables);
  }
  if (path[0] == '\0') return;
  char mode[48];
  snprintf(mode, sizeof mode, "prot=%d,flags=0x%x", prot, (unsigned)flags);
  Log((prot & PROT_WRITE) && (flags & MAP_SHARED) ? "WRITABLE" : "MAP", mode, path);
}

void *mmap(void *address, size_t length, int prot, int flags, int fd, off_t offset) {
  NoteMapping(fd, prot, flags);
  return REAL("mmap", void *(*)(void *, size_t, int, int, int, off_t))(address, length, prot, flags,
                                                                        fd, offset);
}

void *mmap64(void *address, size_t length, int prot, int flags, int fd, off_t offset) {
  NoteMapping(fd, prot, flags);
  return REAL("mmap64", void *(*)(void *, size_t, int, int, int, off_t))(address, length, prot,
                                                                          flags, fd, offset);
}

int creat(const char *path, mode_t mode) {
  NoteFlags(path, O_WRONLY | O_CREAT | O_TRUNC);
  return REAL("creat", int (*)(const char *, mode_t))(path, mode);
}
