#include "framework/runtime.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "framework/fatal.hpp"

namespace velmora::framework {
namespace {

void take_tasks(const std::shared_ptr<TaskQueue>& queue) {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(queue->mutex);
      queue->wake.wait(lock, [&] { return queue->stopping || !queue->tasks.empty(); });
      if (queue->tasks.empty()) return;
      task = std::move(queue->tasks.front());
      queue->tasks.pop_front();
    }
    task();
  }
}

}  // namespace

std::thread start_system_thread(std::function<void()> body) { return std::thread(std::move(body)); }

WorkerPool::WorkerPool(std::size_t threads, const ThreadStarter& start) {
  threads_.reserve(threads);
  try {
    for (std::size_t i = 0; i < threads; ++i) threads_.push_back(start([queue = queue_] { take_tasks(queue); }));
  } catch (const std::system_error& error) {
    // No destructor runs for a pool that was never made, and a joinable thread must not be dropped.
    stop();
    throw std::system_error(error.code(), "unable to create a worker thread of the runtime");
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

void WorkerPool::submit(Task task) {
  {
    std::scoped_lock lock(queue_->mutex);
    queue_->tasks.push_back(std::move(task));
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

void BlockingPool::submit(Task task) {
  std::scoped_lock lock(shared_->mutex);
  shared_->tasks.push_back(std::move(task));
  if (shared_->idle == 0 && shared_->threads < max_threads_) {
    try {
      start_([shared = shared_] { work(shared); }).detach();
    } catch (const std::system_error& error) {
      die(std::string("unable to create a blocking thread of the runtime: ") + error.code().message());
    }
    ++shared_->threads;
  } else {
    shared_->wake.notify_one();
  }
}

void BlockingPool::work(const std::shared_ptr<Shared>& shared) {
  using namespace std::chrono_literals;
  std::unique_lock lock(shared->mutex);
  for (;;) {
    if (!shared->tasks.empty()) {
      Task task = std::move(shared->tasks.front());
      shared->tasks.pop_front();
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    if (shared->stopping) break;
    ++shared->idle;
    const bool woken = shared->wake.wait_for(lock, 10s, [&] { return shared->stopping || !shared->tasks.empty(); });
    --shared->idle;
    if (!woken) break;
  }
  --shared->threads;
}

Runtime::Runtime(const ThreadStarter& start)
    : Runtime(std::max<std::size_t>(2, std::thread::hardware_concurrency()), start) {}

Runtime::Runtime(std::size_t workers, const ThreadStarter& start) : blocking_(64, start), workers_(workers, start) {}

}  // namespace velmora::framework
