#pragma once

// Unbounded multi-producer channels and one-shot reply channels shared between threads. A
// channel made by `newest` keeps its newest values only: a send to a full one drops the
// oldest queued value, so a stalled receiver costs a bounded amount of memory and never
// holds the sender up; the receiver learns how many went with `take_dropped`.
// The receiving side can poll (try_receive) or wait asynchronously through a waker hook;
// qm_net/async_channel.hpp turns the hook into an awaitable receive. A value stays in the
// queue until it is taken, so an abandoned wait never loses one.
//
// Bounded channels hold at most a fixed number of values and let a worker thread block in
// send and receive; the main thread only ever uses their try forms.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "qm_core/result.hpp"

namespace qm::channel {

enum class ReceiveError {
    empty,   // nothing yet, senders remain
    closed,  // nothing left and no sender remains
};

namespace detail {

template <typename T>
class Core {
public:
    Core() = default;
    explicit Core(std::size_t capacity) : capacity_(capacity) {}

    // Returns false when the receiver is gone; the value is then dropped.
    bool push(T value) {
        std::optional<T> given_way;  // destroyed after the lock is given up
        std::lock_guard lock(mutex_);
        if (!receiver_alive_) return false;
        if (capacity_ != 0 && queue_.size() >= capacity_) {
            given_way.emplace(std::move(queue_.front()));
            queue_.pop_front();
            ++dropped_;
        }
        queue_.push_back(std::move(value));
        wake_locked();
        return true;
    }

    // How many values gave way to newer ones since the last call.
    std::uint64_t take_dropped() {
        std::lock_guard lock(mutex_);
        return std::exchange(dropped_, 0);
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
    std::size_t capacity_ = 0;  // 0: no bound
    std::uint64_t dropped_ = 0;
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
    // For a `newest` channel whose receiver does not look: how many values gave way since
    // the last call.
    std::uint64_t take_dropped() const { return core_ ? core_->take_dropped() : 0; }
    void reset() {
        if (core_) std::exchange(core_, nullptr)->drop_sender();
    }

private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> unbounded();
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> newest(std::size_t capacity);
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
    // For a `newest` channel: how many values gave way since the last call.
    std::uint64_t take_dropped() { return core_ ? core_->take_dropped() : 0; }
    void reset() {
        if (core_) std::exchange(core_, nullptr)->drop_receiver();
    }

    // For the asynchronous receive: see detail::Core::arm.
    detail::Core<T>* core() const { return core_.get(); }

private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> unbounded();
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> newest(std::size_t capacity);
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

// A channel that keeps at most `capacity` (at least 1) values, the newest.
template <typename T>
std::pair<Sender<T>, Receiver<T>> newest(std::size_t capacity) {
    auto core = std::make_shared<detail::Core<T>>(std::max<std::size_t>(capacity, 1));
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

// ---- Bounded channels ----------------------------------------------------------------------

enum class SendError {
    full,          // try_send only: the channel holds its capacity
    disconnected,  // no receiver remains; the value was dropped
};

namespace detail {

template <typename T>
class BoundedCore {
public:
    explicit BoundedCore(std::size_t capacity) : capacity_(capacity) {}

    std::expected<void, SendError> send(T value) {
        std::unique_lock lock(mutex_);
        not_full_.wait(lock, [&] { return receivers_ == 0 || queue_.size() < capacity_; });
        return push_locked(lock, std::move(value));
    }

    std::expected<void, SendError> try_send(T value) {
        std::unique_lock lock(mutex_);
        if (receivers_ != 0 && queue_.size() >= capacity_) return std::unexpected(SendError::full);
        return push_locked(lock, std::move(value));
    }

    std::expected<T, ReceiveError> receive() {
        std::unique_lock lock(mutex_);
        not_empty_.wait(lock, [&] { return !queue_.empty() || senders_ == 0; });
        return pop_locked(lock);
    }

    std::expected<T, ReceiveError> try_receive() {
        std::unique_lock lock(mutex_);
        return pop_locked(lock);
    }

    void add_sender() {
        std::lock_guard lock(mutex_);
        ++senders_;
    }

    void drop_sender() {
        std::lock_guard lock(mutex_);
        if (--senders_ == 0) not_empty_.notify_all();
    }

    void add_receiver() {
        std::lock_guard lock(mutex_);
        ++receivers_;
    }

    // The last receiver takes the values still queued with it; they are dropped outside the
    // lock, and blocked senders wake to find the channel disconnected.
    void drop_receiver() {
        std::deque<T> dropped;
        {
            std::lock_guard lock(mutex_);
            if (--receivers_ != 0) return;
            dropped.swap(queue_);
            not_full_.notify_all();
        }
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }
    bool receiver_alive() const {
        std::lock_guard lock(mutex_);
        return receivers_ != 0;
    }
    bool sender_alive() const {
        std::lock_guard lock(mutex_);
        return senders_ != 0;
    }

private:
    std::expected<void, SendError> push_locked(std::unique_lock<std::mutex>& lock, T value) {
        if (receivers_ == 0) {
            lock.unlock();  // the value is dropped after the lock is given up
            return std::unexpected(SendError::disconnected);
        }
        queue_.push_back(std::move(value));
        lock.unlock();
        not_empty_.notify_one();
        return {};
    }

    std::expected<T, ReceiveError> pop_locked(std::unique_lock<std::mutex>& lock) {
        if (queue_.empty()) return std::unexpected(senders_ == 0 ? ReceiveError::closed : ReceiveError::empty);
        T value = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        not_full_.notify_one();
        return value;
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable not_full_;
    std::condition_variable not_empty_;
    std::deque<T> queue_;
    std::size_t senders_ = 1;
    std::size_t receivers_ = 1;
};

}  // namespace detail

template <typename T>
class BoundedSender;
template <typename T>
class BoundedReceiver;
template <typename T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> bounded(std::size_t capacity);

// Sending end of a bounded channel; copies are further producers.
template <typename T>
class BoundedSender {
public:
    BoundedSender() = default;
    BoundedSender(const BoundedSender& other) : core_(other.core_) {
        if (core_) core_->add_sender();
    }
    BoundedSender(BoundedSender&& other) noexcept = default;
    BoundedSender& operator=(BoundedSender other) noexcept {
        std::swap(core_, other.core_);
        return *this;
    }
    ~BoundedSender() { reset(); }

    // Waits while the channel is full; fails (dropping the value) once no receiver remains.
    std::expected<void, SendError> send(T value) const {
        if (!core_) return std::unexpected(SendError::disconnected);
        return core_->send(std::move(value));
    }
    // Never waits: a full channel refuses the value.
    std::expected<void, SendError> try_send(T value) const {
        if (!core_) return std::unexpected(SendError::disconnected);
        return core_->try_send(std::move(value));
    }
    bool receiver_alive() const { return core_ && core_->receiver_alive(); }
    std::size_t queued() const { return core_ ? core_->size() : 0; }
    // For a `newest` channel: how many values gave way since the last call.
    std::uint64_t take_dropped() { return core_ ? core_->take_dropped() : 0; }
    void reset() {
        if (core_) std::exchange(core_, nullptr)->drop_sender();
    }

private:
    template <typename U>
    friend std::pair<BoundedSender<U>, BoundedReceiver<U>> bounded(std::size_t capacity);
    explicit BoundedSender(std::shared_ptr<detail::BoundedCore<T>> core) : core_(std::move(core)) {}
    std::shared_ptr<detail::BoundedCore<T>> core_;
};

// Receiving end of a bounded channel; copies are further consumers. When the last one goes,
// the values still queued are dropped.
template <typename T>
class BoundedReceiver {
public:
    BoundedReceiver() = default;
    BoundedReceiver(const BoundedReceiver& other) : core_(other.core_) {
        if (core_) core_->add_receiver();
    }
    BoundedReceiver(BoundedReceiver&& other) noexcept = default;
    BoundedReceiver& operator=(BoundedReceiver other) noexcept {
        std::swap(core_, other.core_);
        return *this;
    }
    ~BoundedReceiver() { reset(); }

    // Waits for a value; `closed` once the queue is empty and no sender remains.
    std::expected<T, ReceiveError> receive() {
        if (!core_) return std::unexpected(ReceiveError::closed);
        return core_->receive();
    }
    std::expected<T, ReceiveError> try_receive() {
        if (!core_) return std::unexpected(ReceiveError::closed);
        return core_->try_receive();
    }
    bool sender_alive() const { return core_ && core_->sender_alive(); }
    std::size_t queued() const { return core_ ? core_->size() : 0; }
    // For a `newest` channel: how many values gave way since the last call.
    std::uint64_t take_dropped() { return core_ ? core_->take_dropped() : 0; }
    void reset() {
        if (core_) std::exchange(core_, nullptr)->drop_receiver();
    }

private:
    template <typename U>
    friend std::pair<BoundedSender<U>, BoundedReceiver<U>> bounded(std::size_t capacity);
    explicit BoundedReceiver(std::shared_ptr<detail::BoundedCore<T>> core) : core_(std::move(core)) {}
    std::shared_ptr<detail::BoundedCore<T>> core_;
};

// A channel that holds at most `capacity` values (at least 1).
template <typename T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> bounded(std::size_t capacity) {
    check(capacity > 0, "a bounded channel holds at least one value");
    auto core = std::make_shared<detail::BoundedCore<T>>(capacity);
    return {BoundedSender<T>(core), BoundedReceiver<T>(core)};
}

}  // namespace qm::channel
