#pragma once
// Objects too costly to set up afresh for every frame (the LZW tables), kept for the next frame of any
// thread. They sit in one list under a lock, not in per-thread storage: the MinGW runtime frees a
// thread's storage before it runs the destructors of its thread_local objects, so a spare kept per
// thread was freed through a pointer that was already gone, at the end of every worker thread. The
// list itself is never destroyed, so a thread still at work while the process ends finds it whole.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace zandrel {

template <class T>
class TSparePool {
public:
    // Enough for one spare per worker of a batch on any common machine; more would only hold memory.
    static constexpr size_t Capacity = 32;

    // The spare given back last (its memory is the likeliest still in the cache), or a new object.
    static std::unique_ptr<T> Take() {
        TState& state = State();
        {
            std::lock_guard<std::mutex> guard(state.Lock);
            if (!state.Spares.empty()) {
                std::unique_ptr<T> spare = std::move(state.Spares.back());
                state.Spares.pop_back();
                return spare;
            }
        }
        return std::make_unique<T>();
    }

    // Takes back an object its user left ready for the next one (as a new object starts, or marked for
    // what to clear); a full pool lets it go.
    static void Give(std::unique_ptr<T> spare) {
        if (!spare) return;
        TState& state = State();
        std::lock_guard<std::mutex> guard(state.Lock);
        if (state.Spares.size() < Capacity) state.Spares.push_back(std::move(spare));
    }

    // Spares there are now.
    static size_t Count() {
        TState& state = State();
        std::lock_guard<std::mutex> guard(state.Lock);
        return state.Spares.size();
    }

    // Frees every spare: a host done with GIFs gets the memory back, and the next frames start from
    // new objects.
    static void Release() {
        // The list keeps its room (this one's, after the swap), so that giving back never allocates.
        std::vector<std::unique_ptr<T>> spares;
        spares.reserve(Capacity);
        TState& state = State();
        {
            std::lock_guard<std::mutex> guard(state.Lock);
            spares.swap(state.Spares);
        }
    }

private:
    struct TState {
        // Room for every spare from the start: giving one back, also while an error unwinds, never
        // allocates.
        TState() { Spares.reserve(Capacity); }
        std::mutex Lock;
        std::vector<std::unique_ptr<T>> Spares;
    };
    static TState& State() {
        // Deliberately never destroyed (see above).
        static TState* const state = new TState;
        return *state;
    }
};

}  // namespace zandrel
