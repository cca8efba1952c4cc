// One connection to sway's IPC socket (SWAYSOCK): messages framed as
// "i3-ipc", a 32-bit payload length and a 32-bit type in native byte order,
// then the payload, which is JSON in every reply and event. A reply has the
// type of its request; an event has the high bit set. Every wait has a
// deadline: a connection that stops answering within it is closed, since its
// framing can no longer be trusted.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace hx::wayland {

class SwayIpc {
public:
    // Message types (sway-ipc(7)).
    static constexpr std::uint32_t kRunCommand = 0;
    static constexpr std::uint32_t kSubscribe = 2;
    static constexpr std::uint32_t kGetTree = 4;
    static constexpr std::uint32_t kGetVersion = 7;
    // Events.
    static constexpr std::uint32_t kWorkspaceEvent = 0x80000000u;
    static constexpr std::uint32_t kWindowEvent = 0x80000003u;
    static constexpr std::uint32_t kShutdownEvent = 0x80000006u;
    // A payload larger than this is taken for garbage (a tree of hundreds
    // of windows is well under a megabyte).
    static constexpr std::uint32_t kMaxPayload = 64u << 20;

    using Clock = std::chrono::steady_clock;
    struct Message {
        std::uint32_t type = 0;
        std::string payload;
    };

    // Null with a one-line reason when the socket does not answer.
    static std::unique_ptr<SwayIpc> connect(const std::string& path, std::string& error);
    ~SwayIpc();
    SwayIpc(const SwayIpc&) = delete;
    SwayIpc& operator=(const SwayIpc&) = delete;

    // Sends a message and returns its reply's payload; events that come
    // before the reply are passed over. Nothing when the connection failed
    // or no reply came before the deadline. Callers on several threads
    // take turns.
    std::optional<std::string> request(std::uint32_t type, std::string_view payload, Clock::time_point deadline);
    // The next message, waiting until the deadline; for a connection that
    // subscribed to events (one reader only).
    std::optional<Message> read(Clock::time_point deadline);
    // The socket, for poll() (readable: a message or the end is there).
    int fd() const { return m_fd.load(std::memory_order_relaxed); }
    bool failed() const { return fd() < 0; }

private:
    explicit SwayIpc(int fd);
    bool writeMessage(std::uint32_t type, std::string_view payload);
    bool readExactly(char* into, std::size_t size, Clock::time_point deadline);
    std::optional<Message> readMessage(Clock::time_point deadline);
    void close();

    // Closed (-1) by the thread that found it broken; asked from any.
    std::atomic<int> m_fd;
    std::mutex m_turn;
};

} // namespace hx::wayland
