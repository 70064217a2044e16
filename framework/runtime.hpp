// The asynchronous runtime: worker threads for command bodies and a growing pool for blocking work.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::framework {

using Task = std::function<void()>;

// A fixed set of worker threads taking tasks in submission order.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(Task task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Threads for work that waits (file writes and the like); grows on demand so that one slow job
// never holds up another, and idle threads leave after a while.
class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void submit(Task task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  std::deque<Task> queue_;
  std::size_t max_threads_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

class Runtime {
 public:
  Runtime();
  explicit Runtime(std::size_t workers);

  // Starts a task that nobody waits for.
  void spawn(Task task) { workers_.submit(std::move(task)); }
  void spawn_blocking(Task task) { blocking_.submit(std::move(task)); }

 private:
  WorkerPool workers_;
  BlockingPool blocking_;
};

}  // namespace velmora::framework
