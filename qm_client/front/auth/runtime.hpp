#pragma once

// The sign-in worker's runtime and everything the worker thread starts with. The runtime is
// built on the main thread when the front is, and moved into the worker, which blocks on it
// for each step.

#include <memory>
#include <optional>

#include "qm_client/front/auth/job.hpp"
#include "qm_core/channel.hpp"
#include "qm_net/client_config.hpp"

namespace asio {
class io_context;
}

namespace qm::auth {

// An io_context run by one thread of its own. Dropping the runtime stops the context and
// joins that thread.
class Runtime {
public:
    // None when the thread cannot be started.
    static std::optional<Runtime> start();

    Runtime(Runtime&&) noexcept;
    Runtime& operator=(Runtime&&) noexcept;
    ~Runtime();

    asio::io_context& context() const;

private:
    struct State;
    explicit Runtime(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

struct WorkerStart {
    Runtime runtime;
    channel::Receiver<AuthJob> jobs;
    channel::Sender<AuthReply> replies;
    std::optional<net::ClientConfig> config;  // none: every job fails
};

}  // namespace qm::auth
