// The connection to sway's IPC: framing, replies among events, and a peer
// that breaks the framing or stops answering, first against a socket of the
// test's own, then against a real headless sway.
#include "host/wayland/JsonValue.h"
#include "host/wayland/SwayIpc.h"

#include "tests/support/SwayServer.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using hx::wayland::JsonValue;
using hx::wayland::SwayIpc;
using Clock = SwayIpc::Clock;

// Builds one message: six bytes of magic, the payload's length, the type, then the payload. Both
// numbers are copied in the machine's own byte order, and the header comes to 14 bytes. The magic
// is a parameter so that a test can spoil it, but it must have at least six characters.
std::string frame(std::uint32_t type, const std::string& payload, const char* magic = "i3-ipc")
{
    std::string f(magic, 6);
    auto length = std::uint32_t(payload.size());
    f.append(reinterpret_cast<const char*>(&length), 4);
    f.append(reinterpret_cast<const char*>(&type), 4);
    return f + payload;
}

// One client at a time: reads its request's frame, then sends `answer` and
// keeps the connection open until the test ends.
class FakeSway {
public:
    // The socket is bound and listening before the thread starts, so a client may connect as soon
    // as the constructor returns, even if the thread has not reached accept yet.
    explicit FakeSway(std::string answer)
        : m_answer(std::move(answer))
    {
        m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, path().c_str());
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(m_listen, 1), 0);
        m_thread = std::thread([this] {
            m_peer = ::accept(m_listen, nullptr, nullptr);
            char header[14];
            // MSG_WAITALL holds out for the whole header, as a stream socket may deliver it in
            // pieces. A failed accept or a client that closes early ends the thread without an
            // answer.
            if (m_peer < 0 || ::recv(m_peer, header, sizeof header, MSG_WAITALL) != sizeof header)
                return;
            std::uint32_t length;
            // The length sits at offset 6, right after the magic; memcpy is used because that
            // place in the buffer need not be aligned for a 32-bit read.
            std::memcpy(&length, header + 6, 4);
            m_request.resize(length);
            if (length)
                ::recv(m_peer, m_request.data(), length, MSG_WAITALL);
            ::send(m_peer, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
        });
    }
    ~FakeSway()
    {
        // Wakes an accept that no client came to.
        ::shutdown(m_listen, SHUT_RDWR);
        // The thread writes m_peer, so it may be read only after the join. The peer is closed here
        // and not in the thread, which keeps a silent server distinct from one that hung up.
        m_thread.join();
        if (m_peer >= 0)
            ::close(m_peer);
        ::close(m_listen);
    }
    std::string path() const { return (m_dir.path() / "ipc").string(); }
    // Only once the client has its answer (or gave up waiting).
    const std::string& request() const { return m_request; }

private:
    hx::test::TemporaryDirectory m_dir { "hx-fake-sway" };
    std::string m_answer;
    std::string m_request;
    int m_listen = -1;
    int m_peer = -1;
    std::thread m_thread;
};

TEST(SwayIpc, TheReplyIsFoundAmongEventsAndABrokenFrameEndsTheConnection)
{
    struct Row {
        const char* what;
        std::string answer;
        bool replied;
    };
    const std::string reply = "{\"human_readable\": \"1.7\"}";
    // The spoiled length overwrites bytes 6 to 9 of the frame and reads as 0x7fffffff on a
    // little-endian machine. The cut frame keeps 20 bytes: the 14 of the header and the first 6 of
    // a 25-byte payload, so its header is valid and promises more than ever comes.
    const Row rows[] = {
        { "the reply alone", frame(SwayIpc::kGetVersion, reply), true },
        { "events first",
            frame(SwayIpc::kWindowEvent, "{}") + frame(SwayIpc::kWorkspaceEvent, "{}")
                + frame(SwayIpc::kGetVersion, reply),
            true },
        { "wrong magic", frame(SwayIpc::kGetVersion, reply, "i4-ipc"), false },
        { "a length past the limit", frame(SwayIpc::kGetVersion, "").replace(6, 4, std::string("\xff\xff\xff\x7f", 4)),
            false },
        { "cut short, then silence", frame(SwayIpc::kGetVersion, reply).substr(0, 20), false },
        { "no reply at all", "", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row needs a server of its own, because the fake accepts one client and answers one
        // request.
        FakeSway fake(row.answer);
        std::string error;
        auto ipc = SwayIpc::connect(fake.path(), error);
        ASSERT_TRUE(ipc) << error;
        // In the last two rows the peer stays connected and says nothing more, so this deadline is
        // the only thing that ends the wait.
        auto got = ipc->request(SwayIpc::kGetVersion, "", Clock::now() + std::chrono::milliseconds(300));
        EXPECT_EQ(got.has_value(), row.replied);
        if (row.replied) {
            EXPECT_EQ(*got, reply);
            EXPECT_FALSE(ipc->failed());
        } else {
            EXPECT_TRUE(ipc->failed()) << "a connection out of step stays open";
            // Failure is final: a further request on this connection must give nothing either,
            // rather than take leftover bytes for the start of a frame.
            EXPECT_FALSE(ipc->request(SwayIpc::kGetVersion, "", Clock::now() + std::chrono::milliseconds(50)));
        }
    }
}

TEST(SwayIpc, NoSocketThereIsAReasonNotAConnection)
{
    hx::test::TemporaryDirectory dir("hx-no-sway");
    std::string error;
    // The directory exists but nothing was ever bound at that name in it, so it is the connecting
    // that fails.
    EXPECT_FALSE(SwayIpc::connect((dir.path() / "none").string(), error));
    EXPECT_NE(error.find("cannot reach sway's IPC at "), std::string::npos) << error;
    EXPECT_FALSE(SwayIpc::connect("", error));
}

TEST(SwayIpc, RealSwayAnswersCommandsAndSendsTheWindowEventsSubscribedTo)
{
    hx::test::SwayServer sway;
    if (!sway.running())
        GTEST_SKIP() << sway.reason();
    std::string error;
    // Two connections, so that the events subscribed to on one never mix with the command replies
    // read on the other.
    auto commands = SwayIpc::connect(sway.swaySocket(), error);
    auto events = SwayIpc::connect(sway.swaySocket(), error);
    ASSERT_TRUE(commands && events) << error;
    // A function and not a fixed time: every call starts a new five seconds, so a slow step takes
    // nothing from the ones after it.
    auto deadline = [] { return Clock::now() + std::chrono::seconds(5); };

    auto version = commands->request(SwayIpc::kGetVersion, "", deadline());
    ASSERT_TRUE(version);
    EXPECT_EQ(JsonValue::parse(*version).value()["major"].asInt(), 1) << *version;

    // A command that matches no node still gets a well-formed reply, an array with one result per
    // command. The refusal is in that result's "success", not in a failed request.
    auto refused = commands->request(SwayIpc::kRunCommand, "[con_id=999999] focus", deadline());
    ASSERT_TRUE(refused);
    auto result = JsonValue::parse(*refused);
    ASSERT_TRUE(result) << *refused;
    ASSERT_EQ(result->items().size(), 1u) << *refused;
    // With true as the fallback, a result that lacks "success" fails the test instead of passing
    // for a refusal.
    EXPECT_FALSE(result->items()[0]["success"].asBool(true));
    EXPECT_EQ(result->items()[0]["error"].asString(), "No matching node.");

    auto subscribed = events->request(SwayIpc::kSubscribe, "[\"window\"]", deadline());
    ASSERT_TRUE(subscribed);
    EXPECT_TRUE(JsonValue::parse(*subscribed).value()["success"].asBool());
    // The client starts only after the subscription is confirmed; started earlier, its "new" event
    // could be sent before anyone listened.
    ASSERT_GT(sway.startClient({ "foot", "--app-id=ipc-test" }), 0);
    bool sawNew = false;
    // Other changes to the window may be reported too, so events are read until the right one
    // turns up. If they stop coming, the read runs into its deadline and the assertion ends the
    // loop.
    while (!sawNew) {
        auto m = events->read(deadline());
        ASSERT_TRUE(m) << "no window event came";
        EXPECT_EQ(m->type, SwayIpc::kWindowEvent);
        auto event = JsonValue::parse(m->payload);
        ASSERT_TRUE(event);
        sawNew = (*event)["change"].asString() == "new" && (*event)["container"]["app_id"].asString() == "ipc-test";
    }
}

} // namespace
