// Lifeline: hands out callbacks for delayed work that reach their owner only while it is alive,
// so that a timer or a queued reply outliving the owner does nothing.
#pragma once

#include <functional>
#include <memory>

namespace quillmar {

template <typename Owner>
class Lifeline {
 public:
  explicit Lifeline(Owner& owner) : owner_(std::make_shared<Owner*>(&owner)) {}
  Lifeline(const Lifeline&) = delete;
  Lifeline& operator=(const Lifeline&) = delete;

  // A callback that runs `fn(owner)` only while the owner is alive.
  template <typename Fn>
  std::function<void()> whileAlive(Fn fn) const {
    return [alive = std::weak_ptr<Owner*>(owner_), fn = std::move(fn)]() {
      if (auto owner = alive.lock()) fn(**owner);
    };
  }

 private:
  std::shared_ptr<Owner*> owner_;
};

}  // namespace quillmar
