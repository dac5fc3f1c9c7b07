#pragma once

// Unbounded multi-producer channels and one-shot reply channels shared between threads.
// The receiving side can poll (try_receive) or wait asynchronously through a waker hook;
// qm_net/async_channel.hpp turns the hook into an awaitable receive. A value stays in the
// queue until it is taken, so an abandoned wait never loses one.

#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace qm::channel {

enum class ReceiveError {
    empty,   // nothing yet, senders remain
    closed,  // nothing left and no sender remains
};

namespace detail {

template <typename T>
class Core {
public:
    // Returns false when the receiver is gone; the value is then dropped.
    bool push(T value) {
        std::lock_guard lock(mutex_);
        if (!receiver_alive_) return false;
        queue_.push_back(std::move(value));
        wake_locked();
        return true;
    }

    std::expected<T, ReceiveError> pop() {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) {
            T value = std::move(queue_.front());
            queue_.pop_front();
            return value;
        }
        return std::unexpected(senders_ == 0 ? ReceiveError::closed : ReceiveError::empty);
    }

    // Under the lock: when a value or the close is already there, returns false and does
    // nothing; otherwise keeps `wake` for the next send or close and runs `start_wait`,
    // so that no wake can slip in between the check and the start of the wait.
    template <typename StartWait>
    bool arm(std::function<void()> wake, StartWait&& start_wait) {
        std::lock_guard lock(mutex_);
        if (!queue_.empty() || senders_ == 0) return false;
        waker_ = std::move(wake);
        std::forward<StartWait>(start_wait)();
        return true;
    }

    void disarm() {
        std::function<void()> old;
        {
            std::lock_guard lock(mutex_);
            old = std::exchange(waker_, nullptr);
        }
    }

    void add_sender() {
        std::lock_guard lock(mutex_);
        ++senders_;
    }

    void drop_sender() {
        std::lock_guard lock(mutex_);
        if (--senders_ == 0) wake_locked();
    }

    void drop_receiver() {
        std::deque<T> dropped;
        std::function<void()> old;
        {
            std::lock_guard lock(mutex_);
            receiver_alive_ = false;
            dropped.swap(queue_);
            old = std::exchange(waker_, nullptr);
        }
    }

    bool receiver_alive() const {
        std::lock_guard lock(mutex_);
        return receiver_alive_;
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

private:
    void wake_locked() {
        if (waker_) std::exchange(waker_, nullptr)();
    }

    mutable std::mutex mutex_;
    std::deque<T> queue_;
    std::function<void()> waker_;
    std::size_t senders_ = 1;
    bool receiver_alive_ = true;
};

}  // namespace detail

template <typename T>
class Receiver;
template <typename T>
class OneshotSender;
template <typename T>
std::pair<OneshotSender<T>, Receiver<T>> oneshot();

// Sending end of an unbounded channel; copies are further producers. The channel closes
// when the last sender is gone.
template <typename T>
class Sender {
public:
    Sender() = default;
    Sender(const Sender& other) : core_(other.core_) {
        if (core_) core_->add_sender();
    }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        std::swap(core_, other.core_);
        return *this;
    }
    ~Sender() { reset(); }

    // Returns false (and drops the value) when the receiver is gone.
    bool send(T value) const { return core_ && core_->push(std::move(value)); }
    bool receiver_alive() const { return core_ && core_->receiver_alive(); }
    void reset() {
        if (core_) std::exchange(core_, nullptr)->drop_sender();
    }

private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> unbounded();
    explicit Sender(std::shared_ptr<detail::Core<T>> core) : core_(std::move(core)) {}
    std::shared_ptr<detail::Core<T>> core_;
};

// Receiving end of an unbounded channel or of a one-shot channel.
template <typename T>
class Receiver {
public:
    Receiver() = default;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver other) noexcept {
        std::swap(core_, other.core_);
        return *this;
    }
    ~Receiver() { reset(); }

    std::expected<T, ReceiveError> try_receive() {
        if (!core_) return std::unexpected(ReceiveError::closed);
        return core_->pop();
    }
    std::size_t queued() const { return core_ ? core_->size() : 0; }
    void reset() {
        if (core_) std::exchange(core_, nullptr)->drop_receiver();
    }

    // For the asynchronous receive: see detail::Core::arm.
    detail::Core<T>* core() const { return core_.get(); }

private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> unbounded();
    template <typename U>
    friend class OneshotSender;
    template <typename U>
    friend std::pair<OneshotSender<U>, Receiver<U>> oneshot();
    explicit Receiver(std::shared_ptr<detail::Core<T>> core) : core_(std::move(core)) {}
    std::shared_ptr<detail::Core<T>> core_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
    auto core = std::make_shared<detail::Core<T>>();
    return {Sender<T>(core), Receiver<T>(core)};
}

// Sending end of a one-shot channel: one value at most. Dropping it unsent closes the
// channel, which the receiver sees as a cancelled request.
template <typename T>
class OneshotSender {
public:
    OneshotSender() = default;
    OneshotSender(OneshotSender&&) noexcept = default;
    OneshotSender& operator=(OneshotSender other) noexcept {
        std::swap(core_, other.core_);
        return *this;
    }
    ~OneshotSender() { reset(); }

    // Returns false when the receiver is gone.
    bool send(T value) && {
        if (!core_) return false;
        auto core = std::exchange(core_, nullptr);
        const bool sent = core->push(std::move(value));
        core->drop_sender();
        return sent;
    }
    bool receiver_alive() const { return core_ && core_->receiver_alive(); }
    void reset() {
        if (core_) std::exchange(core_, nullptr)->drop_sender();
    }

private:
    template <typename U>
    friend std::pair<OneshotSender<U>, Receiver<U>> oneshot();
    explicit OneshotSender(std::shared_ptr<detail::Core<T>> core) : core_(std::move(core)) {}
    std::shared_ptr<detail::Core<T>> core_;
};

template <typename T>
std::pair<OneshotSender<T>, Receiver<T>> oneshot() {
    auto core = std::make_shared<detail::Core<T>>();
    return {OneshotSender<T>(core), Receiver<T>(core)};
}

}  // namespace qm::channel
