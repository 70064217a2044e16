// The asynchronous runtime: worker threads for command bodies and a growing pool for blocking work.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::framework {

using Task = std::function<void()>;

// Takes the text of what a task threw. A task without one has its failure written to standard
// error. Either way the pool goes on with the next task.
using TaskFailure = std::function<void(std::string)>;

// The text of a failure as a caller is told it: the exception's own message, "out of memory" for
// an allocation that failed.
std::string failure_text(const std::exception_ptr& failure);

// Starts one thread of the runtime, with std::thread's contract: std::system_error when the
// system cannot give another thread.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;
std::thread start_system_thread(std::function<void()> body);

struct Job {
  Task task;
  TaskFailure on_failure;  // may be empty
};

// The queue that a pool's threads share. Threads hold it themselves, so a pool may be destroyed
// from inside one of its own tasks.
struct TaskQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;
  bool stopping = false;
};

// A fixed set of worker threads taking tasks in submission order.
class WorkerPool {
 public:
  // Throws std::system_error ("unable to create a worker thread of the runtime" and the cause)
  // when a thread cannot be started; the threads started before it are stopped again.
  WorkerPool(std::size_t threads, const ThreadStarter& start);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(Job job);

 private:
  void stop();

  std::shared_ptr<TaskQueue> queue_ = std::make_shared<TaskQueue>();
  std::vector<std::thread> threads_;
};

// Threads for work that waits (file writes and the like); grows on demand so that one slow job
// never holds up another, and idle threads leave after a while. A thread that cannot be started
// when a task needs one is fatal: the task would never run.
class BlockingPool {
 public:
  BlockingPool(std::size_t max_threads, ThreadStarter start);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void submit(Job job);

  // Threads waiting for a job.
  std::size_t idle_threads() const;

 private:
  struct Shared : TaskQueue {
    std::size_t threads = 0;
    std::size_t idle = 0;  // waiting for a job, and not yet woken for one
  };
  static void work(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::size_t max_threads_;
  ThreadStarter start_;
};

class Runtime {
 public:
  explicit Runtime(const ThreadStarter& start = start_system_thread);
  explicit Runtime(std::size_t workers, const ThreadStarter& start = start_system_thread);

  // Starts a task that nobody waits for; `on_failure` takes what it throws.
  void spawn(Task task, TaskFailure on_failure = {}) { workers_.submit({std::move(task), std::move(on_failure)}); }
  void spawn_blocking(Task task, TaskFailure on_failure = {}) {
    blocking_.submit({std::move(task), std::move(on_failure)});
  }

 private:
  // Declared first so that it outlives the workers, whose tasks may still hand it work.
  BlockingPool blocking_;
  WorkerPool workers_;
};

}  // namespace velmora::framework
