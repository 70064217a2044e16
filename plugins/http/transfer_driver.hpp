// The one thread that drives every transfer through a libcurl multi handle, so that any number of
// requests are under way at once and a slow one holds up nothing else.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "plugins/http/curl_handles.hpp"
#include "plugins/http/transfer.hpp"

namespace velmora::plugins::http {

using TransferId = std::uint32_t;

class TransferDriver {
 public:
  TransferDriver();
  ~TransferDriver() { stop(); }
  TransferDriver(const TransferDriver&) = delete;
  TransferDriver& operator=(const TransferDriver&) = delete;

  // Hands over a transfer; it finishes on the driver's thread.
  void start(TransferId id, std::unique_ptr<Transfer> transfer);
  // Ends transfer `id` with a cancellation unless it has finished already.
  void cancel(TransferId id);

  // Stops the thread; transfers still under way fail. Nothing is driven afterwards.
  void stop();

 private:
  struct Command {
    TransferId id;
    std::unique_ptr<Transfer> transfer;  // null: cancel `id`
  };

  void run();
  bool take_commands();  // false once the driver is stopping
  void finish_done_transfers();
  void end(TransferId id, std::string_view cause);

  MultiHandle multi_;
  std::map<TransferId, std::unique_ptr<Transfer>> active_;  // only the driver's thread touches it
  std::mutex mutex_;
  std::vector<Command> commands_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velmora::plugins::http
