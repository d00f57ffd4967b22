#pragma once

#include <memory>

namespace kibbo {

// Lets work that may outlive an object (a coroutine suspended across an await, a task
// posted to the loop) ask whether the object is still there before touching it.
// The object owns a Lifetime; the work keeps a Token. The lifetime ends when the owner
// calls end() (when it is disposed) or is destroyed. One thread only (the loop's).
class Lifetime {
  public:
    class Token {
      public:
        Token() = default;  // never alive
        bool alive() const { return _alive && *_alive; }
        explicit operator bool() const { return alive(); }

      private:
        friend class Lifetime;
        explicit Token(std::shared_ptr<const bool> alive) : _alive(std::move(alive)) {}
        std::shared_ptr<const bool> _alive;
    };

    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    ~Lifetime() { end(); }

    Token token() const { return Token(_alive); }
    void end() { *_alive = false; }
    bool alive() const { return *_alive; }

  private:
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace kibbo
