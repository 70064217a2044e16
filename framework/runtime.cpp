#include "framework/runtime.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <system_error>

#include "framework/fatal.hpp"

namespace velmora::framework {
namespace {

void report_unclaimed_failure(const char* text) noexcept {
  std::fprintf(stderr, "a background task failed: %s\n", text);
  std::fflush(stderr);
}

// Runs the job; what it throws goes to its failure handler, or to standard error, and never
// further: the thread that runs it goes on with the next job.
void run(Job& job) noexcept {
  std::exception_ptr failure;
  try {
    job.task();
    return;
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    std::string text = failure_text(failure);
    if (job.on_failure) {
      job.on_failure(std::move(text));
    } else {
      report_unclaimed_failure(text.c_str());
    }
  } catch (...) {
    // Telling of the failure failed too, most likely for want of memory; say what can be said.
    report_unclaimed_failure(job.on_failure ? "its failure could not be passed on" : "out of memory");
  }
}

void take_jobs(const std::shared_ptr<TaskQueue>& queue) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(queue->mutex);
      queue->wake.wait(lock, [&] { return queue->stopping || !queue->jobs.empty(); });
      if (queue->jobs.empty()) return;
      job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
    }
    run(job);
  }
}

}  // namespace

std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "failed with an exception of an unknown kind";
  }
}

std::thread start_system_thread(std::function<void()> body) { return std::thread(std::move(body)); }

WorkerPool::WorkerPool(std::size_t threads, const ThreadStarter& start) {
  // No destructor runs for a pool that was never made, and a joinable thread must not be dropped:
  // whatever stops the construction stops the threads started so far first.
  try {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
      threads_.push_back(start([queue = queue_] { callback_boundary([&] { take_jobs(queue); }); }));
    }
  } catch (const std::system_error& error) {
    stop();
    throw std::system_error(error.code(), "unable to create a worker thread of the runtime");
  } catch (...) {
    stop();
    throw;
  }
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::stop() {
  {
    std::scoped_lock lock(queue_->mutex);
    queue_->stopping = true;
  }
  queue_->wake.notify_all();
  for (auto& thread : threads_) {
    // The last owner of the application may let go of it from inside one of its own tasks.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

void WorkerPool::submit(Job job) {
  {
    std::scoped_lock lock(queue_->mutex);
    queue_->jobs.push_back(std::move(job));
  }
  queue_->wake.notify_one();
}

BlockingPool::BlockingPool(std::size_t max_threads, ThreadStarter start)
    : max_threads_(max_threads), start_(std::move(start)) {}

BlockingPool::~BlockingPool() {
  {
    std::scoped_lock lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
}

void BlockingPool::submit(Job job) {
  std::scoped_lock lock(shared_->mutex);
  shared_->jobs.push_back(std::move(job));
  // A woken thread stays counted as waiting until it has the lock again, so two jobs submitted in
  // a row may both be meant for one waiting thread: each queued job needs a waiting thread of its
  // own, or a new one.
  if (shared_->jobs.size() > shared_->idle && shared_->threads < max_threads_) {
    try {
      start_([shared = shared_] { callback_boundary([&] { work(shared); }); }).detach();
    } catch (const std::system_error& error) {
      die(std::string("unable to create a blocking thread of the runtime: ") + error.code().message());
    }
    ++shared_->threads;
  } else {
    shared_->wake.notify_one();
  }
}

std::size_t BlockingPool::idle_threads() const {
  std::scoped_lock lock(shared_->mutex);
  return shared_->idle;
}

void BlockingPool::work(const std::shared_ptr<Shared>& shared) {
  using namespace std::chrono_literals;
  std::unique_lock lock(shared->mutex);
  for (;;) {
    if (!shared->jobs.empty()) {
      Job job = std::move(shared->jobs.front());
      shared->jobs.pop_front();
      lock.unlock();
      run(job);
      job = {};  // what the job holds goes before the lock is taken again
      lock.lock();
      continue;
    }
    if (shared->stopping) break;
    ++shared->idle;
    const bool woken = shared->wake.wait_for(lock, 10s, [&] { return shared->stopping || !shared->jobs.empty(); });
    --shared->idle;
    if (!woken) break;
  }
  --shared->threads;
}

Runtime::Runtime(const ThreadStarter& start)
    : Runtime(std::max<std::size_t>(2, std::thread::hardware_concurrency()), start) {}

Runtime::Runtime(std::size_t workers, const ThreadStarter& start) : blocking_(64, start), workers_(workers, start) {}

}  // namespace velmora::framework
