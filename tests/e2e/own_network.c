// Runs a command in a network namespace of its own, whose only interface is its loopback, up: the
// servers the command starts on fixed loopback ports are reached by it alone, and a port it left
// closed refuses it, whatever listens there outside. The window tests run under it, so that side
// by side each app meets only the servers its own test started.
//   own_network COMMAND [ARG...]
// As root it needs only a new network namespace; anyone else gets one inside a user namespace of
// their own, in which they keep their own user and group ids.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

// Exits of its own, apart from the command's: it could not set the namespace up, or not run it.
enum { SETUP_FAILED = 125, EXEC_FAILED = 127 };

static int fail(const char *what, int error) {
  fprintf(stderr, "own_network: %s: %s\n", what, strerror(error));
  return SETUP_FAILED;
}

// Writes `text` whole to the proc file at `path`; returns 0 or the error.
static int write_proc_file(const char *path, const char *text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  size_t length = strlen(text);
  ssize_t written = write(fd, text, length);
  int error = written == (ssize_t)length ? 0 : (written < 0 ? errno : EIO);
  close(fd);
  return error;
}

// A user namespace in which the caller keeps its ids, with a network namespace owned by it.
static int unshare_as_user(void) {
  uid_t uid = getuid();
  gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return errno;
  char map[64];
  int error = write_proc_file("/proc/self/setgroups", "deny");
  if (error != 0 && error != ENOENT) return error;
  snprintf(map, sizeof map, "%u %u 1\n", (unsigned)uid, (unsigned)uid);
  if ((error = write_proc_file("/proc/self/uid_map", map)) != 0) return error;
  snprintf(map, sizeof map, "%u %u 1\n", (unsigned)gid, (unsigned)gid);
  return write_proc_file("/proc/self/gid_map", map);
}

static int loopback_up(void) {
  int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return errno;
  struct ifreq request;
  memset(&request, 0, sizeof request);
  strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  int error = 0;
  if (ioctl(sock, SIOCGIFFLAGS, &request) != 0) {
    error = errno;
  } else {
    request.ifr_flags |= IFF_UP;
    if (ioctl(sock, SIOCSIFFLAGS, &request) != 0) error = errno;
  }
  close(sock);
  return error;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: own_network COMMAND [ARG...]\n");
    return SETUP_FAILED;
  }
  if (unshare(CLONE_NEWNET) != 0) {
    int as_root = errno;
    int as_user = geteuid() == 0 ? as_root : unshare_as_user();
    if (as_user != 0) {
      return fail("cannot make a network namespace (it takes root, or user namespaces that anyone may create)",
                  as_user);
    }
  }
  int error = loopback_up();
  if (error != 0) return fail("cannot bring the loopback interface up", error);
  execvp(argv[1], argv + 1);
  fprintf(stderr, "own_network: cannot run %s: %s\n", argv[1], strerror(errno));
  return EXEC_FAILED;
}
