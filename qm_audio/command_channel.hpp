#pragma once

// An unbounded channel with many senders and one receiver that never takes a lock, for the
// audio thread: a sender allocates a node and links it in with one atomic exchange; the
// receiver unlinks nodes without waiting and frees them. Each sender's values arrive in the
// order it sent them. The channel is closed once no sender is left and the queue is empty.

#include <atomic>
#include <concepts>
#include <cstddef>
#include <expected>
#include <memory>
#include <utility>

#include "qm_core/channel.hpp"

namespace qm::audio::command_channel {

using ReceiveError = channel::ReceiveError;

namespace detail {

struct Link {
    std::atomic<Link*> next{nullptr};
};

template <typename T>
struct Node : Link {
    template <typename U>
    explicit Node(U&& v) : value(std::forward<U>(v)) {}
    T value;
};

// The intrusive queue: producers push at `head_`, the one consumer takes at `tail_`. The stub
// keeps the list from ever being empty, so a push touches only the head.
template <typename T>
class Core {
  public:
    Core() = default;
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    // Only when every end is gone.
    ~Core() {
        while (Node<T>* node = pop()) delete node;
    }

    void push(Link* node) {
        node->next.store(nullptr, std::memory_order_relaxed);
        Link* prev = head_.exchange(node, std::memory_order_acq_rel);
        prev->next.store(node, std::memory_order_release);
    }

    // Consumer only. None when the queue is empty, or when the oldest push is still between
    // its exchange and its link: that value comes with a later pop.
    Node<T>* pop() {
        Link* tail = tail_;
        Link* next = tail->next.load(std::memory_order_acquire);
        if (tail == &stub_) {
            if (next == nullptr) return nullptr;
            tail_ = next;
            tail = next;
            next = next->next.load(std::memory_order_acquire);
        }
        if (next != nullptr) {
            tail_ = next;
            return as_node(tail);
        }
        if (tail != head_.load(std::memory_order_acquire)) return nullptr;
        // The last node stays linked until something follows it; the stub does.
        push(&stub_);
        next = tail->next.load(std::memory_order_acquire);
        if (next == nullptr) return nullptr;
        tail_ = next;
        return as_node(tail);
    }

    std::atomic<std::size_t> senders{1};
    std::atomic<bool> receiver_alive{true};

  private:
    // The stub is never handed out; saying so lets the compiler see it too.
    Node<T>* as_node(Link* link) { return link == &stub_ ? nullptr : static_cast<Node<T>*>(link); }

    Link stub_;
    std::atomic<Link*> head_{&stub_};
    Link* tail_ = &stub_;
};

}  // namespace detail

template <typename T>
class Receiver;

template <typename T>
class Sender {
  public:
    Sender() = default;
    Sender(const Sender& other) : core_(other.core_) {
        if (core_) core_->senders.fetch_add(1, std::memory_order_relaxed);
    }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        std::swap(core_, other.core_);
        return *this;
    }
    ~Sender() { reset(); }

    // False, with nothing sent, when there is no receiver. The value is made in its node.
    template <typename U>
    requires std::constructible_from<T, U&&>
    bool send(U&& value) const {
        if (!receiver_alive()) return false;
        core_->push(new detail::Node<T>(std::forward<U>(value)));
        return true;
    }
    bool receiver_alive() const {
        return core_ && core_->receiver_alive.load(std::memory_order_acquire);
    }
    void reset() {
        // Release: every push of this sender happens before the receiver sees it gone.
        if (core_) std::exchange(core_, nullptr)->senders.fetch_sub(1, std::memory_order_release);
    }

  private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> unbounded();
    explicit Sender(std::shared_ptr<detail::Core<T>> core) : core_(std::move(core)) {}
    std::shared_ptr<detail::Core<T>> core_;
};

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

    // Never waits and allocates nothing; frees the node of the value it gives.
    std::expected<T, ReceiveError> try_receive() {
        if (!core_) return std::unexpected(ReceiveError::closed);
        detail::Node<T>* node = core_->pop();
        if (node == nullptr) {
            if (core_->senders.load(std::memory_order_acquire) != 0)
                return std::unexpected(ReceiveError::empty);
            // The last sender may have sent just before it left.
            node = core_->pop();
            if (node == nullptr) return std::unexpected(ReceiveError::closed);
        }
        const std::unique_ptr<detail::Node<T>> owned(node);
        return std::move(owned->value);
    }

    void reset() {
        if (core_) {
            core_->receiver_alive.store(false, std::memory_order_release);
            core_.reset();
        }
    }

  private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> unbounded();
    explicit Receiver(std::shared_ptr<detail::Core<T>> core) : core_(std::move(core)) {}

    std::shared_ptr<detail::Core<T>> core_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
    auto core = std::make_shared<detail::Core<T>>();
    return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace qm::audio::command_channel
