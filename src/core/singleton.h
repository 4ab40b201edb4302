#pragma once

#include <atomic>

// The one form of the program's singletons. The object is made by the first call of instance(), on
// whichever thread comes first: the language makes a function-local static exactly once, and callers
// that arrive meanwhile wait for it. It is never destroyed, so it lives until the process ends and
// nothing that runs at exit finds it gone. A class whose constructor is private befriends
// Singleton<T>.
template<class T>
class Singleton
{
public:
    static T *instance()
    {
        static T *const object = make();
        return object;
    }

    // Whether instance() has made the object yet; it never makes it.
    static bool exists() { return made().load(std::memory_order_acquire); }

private:
    static T *make()
    {
        T *object = new T();
        made().store(true, std::memory_order_release);
        return object;
    }

    static std::atomic<bool> &made()
    {
        static std::atomic<bool> flag {false};
        return flag;
    }
};
