// Preloaded into the real program by the thread-failure test. The Nth thread that the program's
// own code asks for (N from VELMORA_FAIL_OWN_THREAD) cannot be created: pthread_create answers
// EAGAIN. Threads that the libraries start are never refused, since those abort by their own
// design. The run ends where the event loop would begin, when every thread of start-up has been
// asked for. Each step is appended to the file named by VELMORA_SHIM_REPORT.
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using ThreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Only constant-initialised state: a library's constructor may start a thread before this
// object's own constructors have run.
constinit std::atomic<int> own_threads{0};

const void* object_base(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

bool in_program(const void* address) {
  return object_base(address) == object_base(reinterpret_cast<const void*>(getauxval(AT_PHDR)));
}

bool in_shim(const void* address) { return object_base(address) == object_base(reinterpret_cast<const void*>(&in_shim)); }

bool in_cxx_runtime(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) != 0 && info.dli_fname != nullptr && std::strstr(info.dli_fname, "libstdc++") != nullptr;
}

// Whether the program's own code asked for the thread: directly, or through std::thread.
bool asked_by_program(const void* caller) {
  if (in_program(caller)) return true;
  if (!in_cxx_runtime(caller)) return false;
  void* frames[16];
  const int depth = backtrace(frames, 16);
  for (int i = 0; i < depth; ++i) {
    if (in_shim(frames[i]) || in_cxx_runtime(frames[i])) continue;
    return in_program(frames[i]);
  }
  return false;
}

int refused_thread() {
  const char* number = std::getenv("VELMORA_FAIL_OWN_THREAD");
  return number ? std::atoi(number) : 0;
}

void report(const std::string& line) {
  const char* path = std::getenv("VELMORA_SHIM_REPORT");
  if (path == nullptr) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] const auto written = ::write(fd, text.data(), text.size());
  ::close(fd);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) noexcept {
  static const auto real = reinterpret_cast<ThreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));
  if (asked_by_program(__builtin_return_address(0))) {
    const int number = ++own_threads;
    if (number == refused_thread()) {
      report("refused own thread " + std::to_string(number));
      return EAGAIN;
    }
  }
  return real(thread, attr, start, arg);
}

extern "C" void gtk_main() {
  report("event loop reached after " + std::to_string(own_threads.load()) + " own threads");
  _exit(0);
}
