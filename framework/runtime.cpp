#include "framework/runtime.hpp"

#include <algorithm>
#include <chrono>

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

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([queue = queue_] { take_tasks(queue); });
}

WorkerPool::~WorkerPool() {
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

BlockingPool::BlockingPool(std::size_t max_threads) : max_threads_(max_threads) {}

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
    ++shared_->threads;
    std::thread([shared = shared_] { work(shared); }).detach();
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

Runtime::Runtime() : Runtime(std::max<std::size_t>(2, std::thread::hardware_concurrency())) {}

Runtime::Runtime(std::size_t workers) : blocking_(64), workers_(workers) {}

}  // namespace velmora::framework
