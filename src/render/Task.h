#pragma once

// Scripted lock traffic reads top to bottom as the story it tells: a script is a coroutine on
// the main thread that awaits each request, file snapshot and pause before its next step.

#include <coroutine>
#include <exception>
#include <utility>

namespace tt::UIRender {

// A lazily started coroutine without a result. Awaiting it runs it to its end; start() runs it
// on its own, and its frame then frees itself when it finishes.
class Task
{
public:
    struct promise_type {
        std::coroutine_handle<> continuation;
        bool detached = false;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept
        {
            struct Finish {
                bool await_ready() noexcept { return false; }
                std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> self) noexcept
                {
                    promise_type &promise = self.promise();
                    if (promise.continuation)
                        return promise.continuation;
                    if (promise.detached)
                        self.destroy();
                    return std::noop_coroutine();
                }
                void await_resume() noexcept {}
            };
            return Finish{};
        }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    Task(Task &&other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Task &operator=(Task &&other) noexcept
    {
        if (this != &other) {
            if (m_handle)
                m_handle.destroy();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;
    ~Task()
    {
        if (m_handle)
            m_handle.destroy();
    }

    bool await_ready() const noexcept { return !m_handle || m_handle.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        m_handle.promise().continuation = awaiting;
        return m_handle;
    }
    void await_resume() const noexcept {}

    // Runs the task without anyone waiting for it (an agent's request that queues meanwhile).
    static void start(Task task)
    {
        std::coroutine_handle<promise_type> handle = std::exchange(task.m_handle, {});
        if (!handle)
            return;
        handle.promise().detached = true;
        handle.resume();
    }

private:
    explicit Task(std::coroutine_handle<promise_type> handle) : m_handle(handle) {}

    std::coroutine_handle<promise_type> m_handle;
};

} // namespace tt::UIRender
