#include "qm_client/front/auth/runtime.hpp"

#include <system_error>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

namespace qm::auth {

struct Runtime::State {
    asio::io_context context{1};
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(context);
    std::thread thread;

    ~State() {
        work.reset();
        context.stop();
        if (thread.joinable()) thread.join();
    }
};

std::optional<Runtime> Runtime::start() {
    auto state = std::make_unique<State>();
    try {
        state->thread = std::thread([context = &state->context] { context->run(); });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return Runtime(std::move(state));
}

Runtime::Runtime(std::unique_ptr<State> state) : state_(std::move(state)) {}
Runtime::Runtime(Runtime&&) noexcept = default;
Runtime& Runtime::operator=(Runtime&&) noexcept = default;
Runtime::~Runtime() = default;

asio::io_context& Runtime::context() const { return state_->context; }

}  // namespace qm::auth
