#pragma once

#include <nlohmann/json.hpp>

namespace wrenlow {

// A channel that the page created and passed to a command: the host sends it JSON messages,
// which the page's handler receives as parsed objects in the order they were sent.
// Thread-safe: a command running on a worker thread may send; the transport behind it moves the
// message onto the UI thread and keeps the order.
class EventChannel {
 public:
  virtual ~EventChannel() = default;

  // Sends one message; its keys reach the page in the order given. Returns false when the message
  // could not be delivered (the page has gone or closed the channel).
  virtual bool send(const nlohmann::ordered_json& message) = 0;
};

}  // namespace wrenlow
