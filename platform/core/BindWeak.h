#pragma once
// Posted work that belongs to an object: the task holds the object weakly and
// does nothing once the object is gone. Write a posted task as
//
//     core::dispatch::main().async(core::bindWeak(self, &Foo::done));
//     loop.schedule(5, false, core::bindWeak(self, [](Foo& s, core::Timer&) { s.tick(); }));
//
// so that a task capturing a raw `this` stands out in review: such a task
// outlives a singleton that resetForTests() (or the end of a screen) destroys
// while the work runs.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace core {

// `work` is called as work(object, args...) — a member function pointer or a
// callable taking the object by reference first — while the object lives.
// The object is kept alive for the length of one call, not between calls.
// A task posted from another thread may hold the object weakly already.
template <class T, class Work>
auto bindWeak(std::weak_ptr<T> object, Work&& work) {
    return [weak = std::move(object), work = std::forward<Work>(work)](auto&&... args) mutable {
        if (auto self = weak.lock()) std::invoke(work, *self, std::forward<decltype(args)>(args)...);
    };
}

template <class T, class Work>
auto bindWeak(const std::shared_ptr<T>& object, Work&& work) {
    return bindWeak(std::weak_ptr<T>(object), std::forward<Work>(work));
}

// The same for an object that hands out its own shared pointer.
template <class T, class Work>
auto bindWeak(T* object, Work&& work) -> decltype(bindWeak(object->shared_from_this(), std::forward<Work>(work))) {
    return bindWeak(object->shared_from_this(), std::forward<Work>(work));
}

}  // namespace core
