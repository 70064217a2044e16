/*
 * Runs the context builder on a freshly created thread with a set stack size and name, then joins
 * it. The job record lives on the caller's stack and is shared by pointer. The thread either fills
 * `result` or reports a fatal error, and the caller reads `result` only after pthread_join has
 * returned.
 */
#include "src/context_thread.hpp"

#include <cstring>
#include <exception>
#include <string>

#include "framework/fatal.hpp"

namespace velmora {
namespace {

struct ContextJob {
  framework::AssetTable assets;
  const ContextBuilder* build;
  std::optional<framework::AppContext> result;
};

void* run_context_job(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  pthread_setname_np(pthread_self(), kContextThreadName);
  // Both handlers leave `result` empty, which the caller treats as failure once the thread is
  // joined.
  try {
    job->result.emplace((*job->build)(job->assets));
  } catch (const std::exception& error) {
    framework::report_fatal(error.what());
  } catch (...) {
    framework::report_fatal("unknown failure");
  }
  return nullptr;
}

class ThreadAttributes {
 public:
  ThreadAttributes() { pthread_attr_init(&attr_); }
  ~ThreadAttributes() { pthread_attr_destroy(&attr_); }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_;
};

}  // namespace

framework::AppContext build_context_on_thread(framework::AssetTable assets, const ContextBuilder& build,
                                              const ThreadCreator& create_thread) {
  ContextJob job{assets, &build, std::nullopt};
  ThreadAttributes attributes;
  // A failed stack-size call skips thread creation and reaches the same FatalError, carrying that
  // call's error number.
  int error = pthread_attr_setstacksize(attributes.get(), kContextThreadStack);
  pthread_t thread{};
  if (error == 0) error = create_thread(&thread, attributes.get(), run_context_job, &job);
  if (error != 0) {
    throw framework::FatalError(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  }
  pthread_join(thread, nullptr);
  if (!job.result) framework::die("failed to create the generated application context");
  return std::move(*job.result);
}

}  // namespace velmora
