// Per-thread working state of an object that several threads query at once.
//
// A model loaded once is read by the taggers of many threads; whatever a
// query writes (working vectors, result buffers, caches, memos) lives in a
// state of the calling thread, found in a small table by the model's state
// id.  Ids are never reused, so a state left behind by a destroyed or
// reloaded model is never taken for another's.  The table holds a few
// states; the least recently taken one gives way to a new one (a thread
// that queries more models than that in turn only recomputes what it
// forgot).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// A fresh id for a new state owner.
inline uint64_t new_state_id() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

template <class S>
class ThreadStates {
 public:
  // The calling thread's state of the owner with the id; make() builds one
  // (a std::unique_ptr<S>) when the thread has none.
  template <class Make>
  static S& of(uint64_t id, Make&& make) {
    Table& t = table();
    // The same owner asks again and again: its slot is looked at first.
    if (t.kept[t.last].id == id) return *t.kept[t.last].state;
    size_t oldest = 0;
    for (size_t i = 0; i < kKept; ++i) {
      if (t.kept[i].id == id) {
        t.kept[i].used = ++t.clock;
        t.last = i;
        return *t.kept[i].state;
      }
      if (t.kept[i].used < t.kept[oldest].used) oldest = i;
    }
    Kept& k = t.kept[oldest];
    k.state.reset();  // the old state goes before the new one is built
    k.id = 0;
    k.state = make();
    k.id = id;
    k.used = ++t.clock;
    t.last = oldest;
    return *k.state;
  }

  // Drops the calling thread's state of the owner (when the owner goes, so
  // that its memory does not wait for the slot to be taken).
  static void forget(uint64_t id) {
    for (Kept& k : table().kept) {
      if (k.id == id) {
        k.state.reset();
        k.id = 0;
        k.used = 0;
      }
    }
  }

 private:
  static constexpr size_t kKept = 8;
  struct Kept {
    uint64_t id = 0;
    uint64_t used = 0;
    std::unique_ptr<S> state;
  };
  struct Table {
    std::array<Kept, kKept> kept;
    uint64_t clock = 0;
    size_t last = 0;
  };
  static Table& table() {
    thread_local Table t;
    return t;
  }
};
