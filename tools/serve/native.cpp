// libjovserve.so: what jovserve needs of the system that Tcl itself does
// not offer. Loaded by jovserve alone (load libjovserve.so Jovserve).
//
//   jovserve::native::descriptor CHAN          the channel's file descriptor
//   jovserve::native::abort CHAN               shuts the socket down both ways, so
//                                              that output a client never reads
//                                              cannot keep it open
//   jovserve::native::stopChannel              a channel that turns readable on
//                                              SIGTERM or SIGINT
//   jovserve::native::randomHex BYTES          BYTES random bytes from the kernel,
//                                              as hexadecimal digits
//   jovserve::native::hashPassword PASSWORD    a crypt(5) hash with a new salt
//   jovserve::native::passwordMatches HASH PASSWORD
//   jovserve::native::processors               the processors this process may
//                                              run on
//   jovserve::native::awaitInput CHAN MICROSECONDS  whether input comes on the
//                                              channel's descriptor within the
//                                              time (at once when it is there)
//   jovserve::native::holdLow LIMIT            takes every free descriptor below
//                                              LIMIT, while the descriptor limit
//                                              leaves room above it; gives how
//                                              many
//   jovserve::native::releaseLow               gives them back
#include <crypt.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <tcl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int wanted, const char *words) {
  if (objc == wanted) return TCL_OK;
  Tcl_WrongNumArgs(interp, 1, objv, words);
  return TCL_ERROR;
}

int PosixError(Tcl_Interp *interp, const char *what) {
  Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s: %s", what, Tcl_PosixError(interp)));
  return TCL_ERROR;
}

int DescriptorOf(Tcl_Interp *interp, Tcl_Obj *name, int *fd) {
  int mode;
  Tcl_Channel chan = Tcl_GetChannel(interp, Tcl_GetString(name), &mode);
  if (!chan) return TCL_ERROR;
  ClientData handle;
  if (Tcl_GetChannelHandle(chan, (mode & TCL_READABLE) ? TCL_READABLE : TCL_WRITABLE, &handle) !=
      TCL_OK) {
    Tcl_SetObjResult(interp,
                     Tcl_ObjPrintf("channel \"%s\" has no descriptor", Tcl_GetString(name)));
    return TCL_ERROR;
  }
  *fd = (int)(intptr_t)handle;
  return TCL_OK;
}

int DescriptorCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  int fd;
  if (Usage(interp, objc, objv, 2, "channel") != TCL_OK) return TCL_ERROR;
  if (DescriptorOf(interp, objv[1], &fd) != TCL_OK) return TCL_ERROR;
  Tcl_SetObjResult(interp, Tcl_NewIntObj(fd));
  return TCL_OK;
}

// Tcl keeps a closed channel's unwritten output until the peer takes it; after
// a shutdown the next write fails and the close completes.
int AbortCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  int fd;
  if (Usage(interp, objc, objv, 2, "channel") != TCL_OK) return TCL_ERROR;
  if (DescriptorOf(interp, objv[1], &fd) != TCL_OK) return TCL_ERROR;
  shutdown(fd, SHUT_RDWR);
  return TCL_OK;
}

int AwaitInputCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  int fd, micros;
  if (Usage(interp, objc, objv, 3, "channel microseconds") != TCL_OK) return TCL_ERROR;
  if (DescriptorOf(interp, objv[1], &fd) != TCL_OK) return TCL_ERROR;
  if (Tcl_GetIntFromObj(interp, objv[2], &micros) != TCL_OK) return TCL_ERROR;
  if (micros < 0 || micros > 1000000) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("microseconds must be 0 to 1000000", -1));
    return TCL_ERROR;
  }
  struct pollfd watched = {fd, POLLIN, 0};
  const struct timespec wait = {0, (long)micros * 1000};
  const int ready = ppoll(&watched, 1, &wait, nullptr);
  Tcl_SetObjResult(interp, Tcl_NewBooleanObj(ready > 0));
  return TCL_OK;
}

// The write end of the pipe that the signal handler writes to: a write is
// all a handler may safely do.
int stopPipeWrite = -1;

void OnStopSignal(int) {
  const int saved = errno;
  const char byte = 's';
  if (write(stopPipeWrite, &byte, 1) < 0) {
    // The pipe is full: a stop is already waiting to be read.
  }
  errno = saved;
}

int StopChannelCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  if (Usage(interp, objc, objv, 1, "") != TCL_OK) return TCL_ERROR;
  if (stopPipeWrite >= 0) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("the stop channel is already made", -1));
    return TCL_ERROR;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return PosixError(interp, "pipe");
  stopPipeWrite = fds[1];
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  Tcl_Channel chan = Tcl_MakeFileChannel((ClientData)(intptr_t)fds[0], TCL_READABLE);
  Tcl_RegisterChannel(interp, chan);
  Tcl_SetObjResult(interp, Tcl_NewStringObj(Tcl_GetChannelName(chan), -1));
  return TCL_OK;
}

int RandomHexCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  int count;
  if (Usage(interp, objc, objv, 2, "bytes") != TCL_OK) return TCL_ERROR;
  if (Tcl_GetIntFromObj(interp, objv[1], &count) != TCL_OK) return TCL_ERROR;
  if (count < 1 || count > 256) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("bytes must be 1 to 256", -1));
    return TCL_ERROR;
  }
  unsigned char bytes[256];
  for (int got = 0; got < count;) {
    const ssize_t n = getrandom(bytes + got, (size_t)(count - got), 0);
    if (n < 0 && errno != EINTR) return PosixError(interp, "getrandom");
    if (n > 0) got += (int)n;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < count; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  Tcl_SetObjResult(interp, Tcl_NewStringObj(hex.data(), (int)hex.size()));
  return TCL_OK;
}

// The password's bytes as typed: UTF-8, whatever Tcl holds internally.
std::string Utf8Of(Tcl_Obj *text) {
  Tcl_Encoding utf8 = Tcl_GetEncoding(nullptr, "utf-8");
  Tcl_DString bytes;
  Tcl_UtfToExternalDString(utf8, Tcl_GetString(text), -1, &bytes);
  std::string result(Tcl_DStringValue(&bytes), (size_t)Tcl_DStringLength(&bytes));
  Tcl_DStringFree(&bytes);
  Tcl_FreeEncoding(utf8);
  return result;
}

int HashPasswordCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  if (Usage(interp, objc, objv, 2, "password") != TCL_OK) return TCL_ERROR;
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // The system's preferred method, salted from the kernel's random bytes.
  if (!crypt_gensalt_rn(nullptr, 0, nullptr, 0, setting, sizeof setting))
    return PosixError(interp, "crypt_gensalt");
  struct crypt_data data;
  std::memset(&data, 0, sizeof data);
  const std::string password = Utf8Of(objv[1]);
  const char *hash = crypt_rn(password.c_str(), setting, &data, sizeof data);
  if (!hash || hash[0] == '*') return PosixError(interp, "crypt");
  Tcl_SetObjResult(interp, Tcl_NewStringObj(hash, -1));
  return TCL_OK;
}

int PasswordMatchesCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  if (Usage(interp, objc, objv, 3, "hash password") != TCL_OK) return TCL_ERROR;
  const char *stored = Tcl_GetString(objv[1]);
  const std::string password = Utf8Of(objv[2]);
  struct crypt_data data;
  std::memset(&data, 0, sizeof data);
  const char *hash = crypt_rn(password.c_str(), stored, &data, sizeof data);
  bool matches = false;
  // A failed hash begins with '*' and never equals a stored one; the
  // comparison takes the same time wherever the texts differ.
  if (hash && hash[0] != '*') {
    const size_t length = std::strlen(stored);
    if (std::strlen(hash) == length) {
      unsigned char difference = 0;
      for (size_t i = 0; i < length; ++i) difference |= (unsigned char)(hash[i] ^ stored[i]);
      matches = difference == 0;
    }
  }
  std::memset(&data, 0, sizeof data);
  Tcl_SetObjResult(interp, Tcl_NewBooleanObj(matches));
  return TCL_OK;
}

// Those of the affinity mask, which a cpuset or taskset narrows, rather than
// every processor of the machine.
int ProcessorsCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  if (Usage(interp, objc, objv, 1, "") != TCL_OK) return TCL_ERROR;
  cpu_set_t set;
  int count = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    count = CPU_COUNT(&set);
  else if (const long online = sysconf(_SC_NPROCESSORS_ONLN); online > 0)
    count = (int)online;
  Tcl_SetObjResult(interp, Tcl_NewIntObj(count < 1 ? 1 : count));
  return TCL_OK;
}

// The event loop can watch descriptors below a limit only. While threads
// open files that it never watches (the databases), the free descriptors
// below the limit are held, so that those files take descriptors above it
// and the ones below stay for connections. Used by the starting thread
// alone, before the server listens.
std::vector<int> heldDescriptors;

// Room above the limit for the files opened while the low ones are held.
constexpr rlim_t kRoomAbove = 256;

int HoldLowCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  int limit;
  if (Usage(interp, objc, objv, 2, "limit") != TCL_OK) return TCL_ERROR;
  if (Tcl_GetIntFromObj(interp, objv[1], &limit) != TCL_OK) return TCL_ERROR;
  struct rlimit descriptors;
  if (limit > 0 && heldDescriptors.empty() && getrlimit(RLIMIT_NOFILE, &descriptors) == 0 &&
      (descriptors.rlim_cur == RLIM_INFINITY ||
       descriptors.rlim_cur >= (rlim_t)limit + kRoomAbove)) {
    for (;;) {
      const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      if (fd >= limit) {
        close(fd);
        break;
      }
      heldDescriptors.push_back(fd);
    }
  }
  Tcl_SetObjResult(interp, Tcl_NewIntObj((int)heldDescriptors.size()));
  return TCL_OK;
}

int ReleaseLowCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  if (Usage(interp, objc, objv, 1, "") != TCL_OK) return TCL_ERROR;
  for (const int fd : heldDescriptors) close(fd);
  heldDescriptors.clear();
  return TCL_OK;
}

struct Command {
  const char *name;
  Tcl_ObjCmdProc *proc;
};

const Command kCommands[] = {
    {"::jovserve::native::descriptor", DescriptorCmd},
    {"::jovserve::native::abort", AbortCmd},
    {"::jovserve::native::stopChannel", StopChannelCmd},
    {"::jovserve::native::randomHex", RandomHexCmd},
    {"::jovserve::native::hashPassword", HashPasswordCmd},
    {"::jovserve::native::passwordMatches", PasswordMatchesCmd},
    {"::jovserve::native::processors", ProcessorsCmd},
    {"::jovserve::native::awaitInput", AwaitInputCmd},
    {"::jovserve::native::holdLow", HoldLowCmd},
    {"::jovserve::native::releaseLow", ReleaseLowCmd},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int Jovserve_Init(Tcl_Interp *interp) {
  if (!Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
  Tcl_Eval(interp, "namespace eval ::jovserve::native {}");
  for (const Command &command : kCommands)
    Tcl_CreateObjCommand(interp, command.name, command.proc, nullptr, nullptr);
  return TCL_OK;
}
