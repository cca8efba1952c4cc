// Handles: bad handles and arguments, pipes, duplicates onto 0, 1 and 2,
// and device handles.
#include "FilesPrefix.h"
#include "tests/support/Process.h"

#include <halvix/devices.h>
#include <halvix/host/DeviceOverride.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <functional>

namespace fs = std::filesystem;

namespace {

using HandleTest = FilesTest;

// The handle is a parameter, so one list of calls can be run against every bad handle; the name
// only labels a failure.
struct BadCall {
    const char* name;
    std::function<APIRET(HFILE)> call;
};

std::vector<BadCall> callsOnHandles()
{
    // The buffers are static because the lambdas run after this function has returned. Static
    // variables also need no capture.
    static char buf[64];
    static ULONG n;
    return {
        { "DosRead", [](HFILE h) { return DosRead(h, buf, sizeof buf, &n); } },
        { "DosWrite", [](HFILE h) { return DosWrite(h, "x", 1, &n); } },
        { "DosClose", [](HFILE h) { return DosClose(h); } },
        { "DosSetFilePtr", [](HFILE h) { return DosSetFilePtr(h, 0, FILE_BEGIN, &n); } },
        { "DosQueryFileInfo",
            [](HFILE h) {
                FILESTATUS3 s;
                return DosQueryFileInfo(h, FIL_STANDARD, &s, sizeof s);
            } },
        { "DosDevIOCtl", [](HFILE h) { return DosDevIOCtl(h, 1, 0x61, nullptr, 0, nullptr, buf, 2, nullptr); } },
        { "DosDupHandle",
            [](HFILE h) {
                // HF_NEW asks for a fresh handle, so the source handle is the only thing that can
                // be wrong in this call.
                HFILE copy = HF_NEW;
                return DosDupHandle(h, &copy);
            } },
    };
}

TEST_F(HandleTest, BadHandlesAreReturnCodes)
{
    writeFile(linux("f"), "x");
    HFILE closed = 0;
    // Opening and closing gives a number that was a valid handle a moment ago, which is a
    // different case from one never handed out.
    ASSERT_EQ(openFile(host("f"), &closed, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE),
        NO_ERROR);
    ASSERT_EQ(DosClose(closed), NO_ERROR);
    // A descriptor of this process that the host did not hand out.
    int foreign = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // Below 3 the descriptor would be one of the standard handles, which the host does accept.
    ASSERT_GE(foreign, 3);
    // The list mixes a closed handle, a descriptor opened behind the host's back, two numbers
    // never handed out, and HF_NEW, which is a request value and not a handle.
    const HFILE handles[] = { closed, static_cast<HFILE>(foreign), 999, 0x7FFFFFFF, HF_NEW };
    for (const BadCall& call : callsOnHandles()) {
        for (HFILE h : handles) {
            SCOPED_TRACE(testing::Message() << call.name << " on " << h);
            EXPECT_EQ(call.call(h), ERROR_INVALID_HANDLE);
        }
    }
    EXPECT_NE(::fcntl(foreign, F_GETFD), -1) << "the foreign descriptor is left alone";
    // Source handle 1 is valid here, so the error comes from the target. A foreign descriptor may
    // not be overwritten by a duplicate either.
    HFILE target = static_cast<HFILE>(foreign);
    EXPECT_EQ(DosDupHandle(1, &target), ERROR_INVALID_HANDLE);
    ::close(foreign);
}

TEST_F(HandleTest, NullPointersAreReturnCodes)
{
    writeFile(linux("f"), "x");
    HFILE hf = 0;
    // The handle is really open, so the calls that use it fail for their null pointer and not for
    // a bad handle.
    ASSERT_EQ(
        openFile(host("f"), &hf, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE), NO_ERROR);
    char buf[8];
    ULONG n = 0, action = 0;
    // A null argument is not wrong everywhere: the tests for directories and modules pass null as
    // the last argument of DosCreateDir and DosReplaceModule and succeed. Here the null stands
    // where a name, buffer or result is required.
    struct Case {
        const char* name;
        std::function<APIRET()> call;
    } const cases[] = {
        { "DosOpen name", [&] { return DosOpen(nullptr, &hf, &action, 0, 0, 1, 0x42, nullptr); } },
        { "DosOpen handle", [&] { return DosOpen(host("f").c_str(), nullptr, &action, 0, 0, 1, 0x42, nullptr); } },
        { "DosRead buffer", [&] { return DosRead(hf, nullptr, 4, &n); } },
        { "DosRead actual", [&] { return DosRead(hf, buf, 4, nullptr); } },
        { "DosWrite buffer", [&] { return DosWrite(hf, nullptr, 4, &n); } },
        { "DosWrite actual", [&] { return DosWrite(hf, buf, 4, nullptr); } },
        { "DosDupHandle", [&] { return DosDupHandle(hf, nullptr); } },
        { "DosCreatePipe", [&] { return DosCreatePipe(nullptr, &hf, 0); } },
        { "DosDelete", [&] { return DosDelete(nullptr); } },
        { "DosCreateDir", [&] { return DosCreateDir(nullptr, nullptr); } },
        { "DosDeleteDir", [&] { return DosDeleteDir(nullptr); } },
        { "DosCopy", [&] { return DosCopy(nullptr, host("g").c_str(), 0); } },
        { "DosMove", [&] { return DosMove(host("f").c_str(), nullptr); } },
        { "DosReplaceModule", [&] { return DosReplaceModule(host("f").c_str(), nullptr, nullptr); } },
        { "DosSearchPath", [&] { return DosSearchPath(0, "C:\\", nullptr, buf, sizeof buf); } },
        { "DosQueryCurrentDisk", [&] { return DosQueryCurrentDisk(nullptr, nullptr); } },
        { "DosFindFirst",
            [&] {
                ULONG count = 1;
                return DosFindFirst(host("*").c_str(), nullptr, 0, buf, sizeof buf, &count, FIL_STANDARD);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), ERROR_INVALID_PARAMETER);
    }
    // Some of the failed calls were given the address of hf. The close works only if they left it
    // unchanged and the file open.
    EXPECT_EQ(DosClose(hf), NO_ERROR);
}

TEST_F(HandleTest, PipeCarriesBytesAndReportsItsEnds)
{
    HFILE r = 0, w = 0;
    ASSERT_EQ(DosCreatePipe(&r, &w, 4096), NO_ERROR);
    // New handles must not land on 0, 1 or 2, which belong to standard input, output and error.
    EXPECT_GT(r, 2u);
    EXPECT_GT(w, 2u);
    ULONG n = 0;
    ASSERT_EQ(DosWrite(w, "hello", 5, &n), NO_ERROR);
    EXPECT_EQ(n, 5u);
    char buf[16];
    // Each end works in one direction only. The refused write must also leave nothing behind,
    // since the read below expects exactly "hello".
    EXPECT_EQ(DosWrite(r, "x", 1, &n), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosRead(w, buf, sizeof buf, &n), ERROR_ACCESS_DENIED);
    ASSERT_EQ(DosRead(r, buf, sizeof buf, &n), NO_ERROR);
    EXPECT_EQ(std::string(buf, n), "hello");
    EXPECT_EQ(DosSetFilePtr(r, 0, FILE_BEGIN, &n), ERROR_SEEK_ON_DEVICE);
    // The handle is passed straight to fcntl, so this check relies on a handle having the same
    // number as its Linux descriptor.
    EXPECT_GE(::fcntl(static_cast<int>(w), F_GETPIPE_SZ), 4096) << "a small size never shrinks the pipe";

    // The five bytes were read before the writer closes, so the next read finds an empty pipe. End
    // of file is NO_ERROR with a count of 0, not an error code.
    ASSERT_EQ(DosClose(w), NO_ERROR);
    ASSERT_EQ(DosRead(r, buf, sizeof buf, &n), NO_ERROR);
    EXPECT_EQ(n, 0u) << "no writer left: end of file";
    ASSERT_EQ(DosCreatePipe(&r, &w, 0), NO_ERROR);
    ASSERT_EQ(DosClose(r), NO_ERROR);
    // Linux by default ends a process with SIGPIPE when it writes to a pipe without a reader. Here
    // that must arrive as a return code.
    EXPECT_EQ(DosWrite(w, "x", 1, &n), ERROR_BROKEN_PIPE) << "and the process is still alive";
    EXPECT_EQ(DosClose(w), NO_ERROR);
    EXPECT_EQ(DosClose(w), ERROR_INVALID_HANDLE);
}

// What the installer does to read the output of a command: the pipe on 1
// and 2 while the command interpreter's child runs, then everything back.
TEST_F(HandleTest, ChildWritesIntoAPipeDuplicatedOntoStandardOutput)
{
    // Text still buffered in stdout would otherwise be flushed later, while handle 1 is the pipe,
    // and turn up in the captured output.
    std::fflush(stdout);
    HFILE saved1 = HF_NEW, saved2 = HF_NEW;
    ASSERT_EQ(DosDupHandle(1, &saved1), NO_ERROR);
    ASSERT_EQ(DosDupHandle(2, &saved2), NO_ERROR);
    // Handle 1 is free while the pipe is made, which gives the lowest-number rule of Linux a
    // chance to reuse it. The checks below show that it is not.
    ASSERT_EQ(DosClose(1), NO_ERROR);
    HFILE r = 0, w = 0;
    ASSERT_EQ(DosCreatePipe(&r, &w, 4096), NO_ERROR);
    EXPECT_NE(r, 1u) << "a closed standard handle is not given out again by chance";
    EXPECT_NE(w, 1u);
    HFILE one = 1, two = 2;
    // The target is given by number. Handle 1 is closed at this point and handle 2 is still open,
    // and both are accepted.
    ASSERT_EQ(DosDupHandle(w, &one), NO_ERROR);
    ASSERT_EQ(DosDupHandle(w, &two), NO_ERROR);
    hx::test::ProcessOptions child;
    child.args = { "/bin/sh", "-c", "echo out-line; echo err-line >&2" };
    // Inherit leaves the child on this process's descriptors 1 and 2, which are now the write end
    // of the pipe.
    child.stdoutTo = hx::test::StdOut::Inherit;
    child.stderrTo = hx::test::StdErr::Inherit;
    // The child ends before anything is read. That works because its 18 bytes fit into the pipe;
    // output beyond the pipe's capacity would block it. The status is checked later, when messages
    // reach the real output again.
    int status = hx::test::runProcess(child, std::chrono::seconds(60)).status.code;
    HFILE back1 = 1, back2 = 2;
    // Putting 1 and 2 back also closes the two copies of the write end. With those or w still
    // open, the read loop below would never see end of file and would wait forever.
    ASSERT_EQ(DosDupHandle(saved1, &back1), NO_ERROR);
    ASSERT_EQ(DosDupHandle(saved2, &back2), NO_ERROR);
    EXPECT_EQ(DosClose(saved1), NO_ERROR);
    EXPECT_EQ(DosClose(saved2), NO_ERROR);
    EXPECT_EQ(DosClose(w), NO_ERROR);
    EXPECT_EQ(status, 0);
    std::string got;
    char buf[256];
    ULONG n = 0;
    while (DosRead(r, buf, sizeof buf, &n) == NO_ERROR && n > 0)
        got.append(buf, n);
    EXPECT_EQ(got, "out-line\nerr-line\n");
    EXPECT_EQ(DosClose(r), NO_ERROR);
}

TEST_F(HandleTest, DuplicateOntoAHandleClosesWhatItHeld)
{
    writeFile(linux("held"), "old");
    HFILE file = 0;
    // The deny-all share is deliberate: while it is in force, a second open of this kind could not
    // succeed.
    ASSERT_EQ(
        openFile(host("held"), &file, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE),
        NO_ERROR);
    HFILE r = 0, w = 0;
    ASSERT_EQ(DosCreatePipe(&r, &w, 0), NO_ERROR);
    HFILE target = file;
    // The handle keeps its number but now means the pipe. Writing "via" to it therefore comes out
    // at r, and the file on disk keeps "old".
    ASSERT_EQ(DosDupHandle(w, &target), NO_ERROR);
    EXPECT_EQ(target, file);
    ULONG n = 0;
    ASSERT_EQ(DosWrite(file, "via", 3, &n), NO_ERROR);
    char buf[8];
    ASSERT_EQ(DosRead(r, buf, sizeof buf, &n), NO_ERROR);
    EXPECT_EQ(std::string(buf, n), "via");
    EXPECT_EQ(readFile(linux("held")), "old");
    HFILE again = 0;
    EXPECT_EQ(
        openFile(host("held"), &again, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE),
        NO_ERROR)
        << "the replaced open no longer holds its share";
    // file and w are two separate handles on the same write end, so each needs its own close.
    for (HFILE h : { again, file, r, w })
        EXPECT_EQ(DosClose(h), NO_ERROR);
}

// A device that records what reaches it.
class RecordingDevice : public hx::Device {
public:
    // The counter belongs to the test and must outlive the device. The letter tells two devices
    // apart when one name can lead to either.
    explicit RecordingDevice(std::atomic<int>* closes, char letter = 'M')
        : m_closes(closes)
        , m_letter(letter)
    {
    }
    // Delivers at most one byte whatever is asked for: a request for 16 returns a count of 1, a
    // request for 0 leaves the buffer alone.
    APIRET read(void* buf, ULONG cb, ULONG* actual) override
    {
        *actual = cb > 0 ? 1 : 0;
        if (cb > 0)
            *static_cast<char*>(buf) = m_letter;
        return NO_ERROR;
    }
    APIRET write(const void*, ULONG cb, ULONG* actual) override
    {
        *actual = cb;
        return NO_ERROR;
    }
    // Answers with both codes packed into one word, so a caller can see that they arrived
    // unswapped. Category 1 with function 0x61 gives 256 + 97 = 353.
    APIRET ioctl(
        ULONG category, ULONG function, void*, ULONG, ULONG*, void* data, ULONG dataLenMax, ULONG* dataLen) override
    {
        if (data && dataLenMax >= 2) {
            // memcpy is used below because data is an untyped pointer that need not be aligned for
            // a USHORT.
            USHORT value = static_cast<USHORT>(category * 256 + function);
            std::memcpy(data, &value, 2);
        }
        if (dataLen)
            *dataLen = 2;
        return NO_ERROR;
    }
    APIRET close() override
    {
        m_closes->fetch_add(1);
        return NO_ERROR;
    }

private:
    std::atomic<int>* m_closes;
    char m_letter;
};

TEST_F(HandleTest, DeviceHandlesGoToTheirDevice)
{
    std::atomic<int> closes { 0 };
    // The factory refers to the local counter, so it has to be removed again before this test
    // returns.
    hx::setDeviceOverride("COM7", [&](APIRET*) { return std::make_unique<RecordingDevice>(&closes); });
    HFILE dev = 0;
    // The name is opened in lower case with a colon, although it was registered as COM7 without
    // one.
    ASSERT_EQ(openFile("com7:", &dev, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE),
        NO_ERROR);
    char c = 0;
    ULONG n = 0;
    ASSERT_EQ(DosRead(dev, &c, 1, &n), NO_ERROR);
    EXPECT_EQ(c, 'M');
    USHORT word = 0;
    ULONG len = 0;
    ASSERT_EQ(DosDevIOCtl(dev, IOCTL_ASYNC, ASYNC_GETBAUDRATE, nullptr, 0, nullptr, &word, 2, &len), NO_ERROR);
    EXPECT_EQ(word, IOCTL_ASYNC * 256 + ASYNC_GETBAUDRATE);
    FILESTATUS3 status;
    // The handle is valid but a device has no file information, hence a different code from the
    // one for a bad handle. A device call on a plain file gets the same answer at the end.
    EXPECT_EQ(DosQueryFileInfo(dev, FIL_STANDARD, &status, sizeof status), ERROR_INVALID_FUNCTION);

    // Two handles now share one device object. Closing the first must not reach the device;
    // closing the last one calls its close exactly once.
    HFILE copy = HF_NEW;
    ASSERT_EQ(DosDupHandle(dev, &copy), NO_ERROR);
    ASSERT_EQ(DosClose(dev), NO_ERROR);
    EXPECT_EQ(closes.load(), 0) << "the duplicate still uses the device";
    ASSERT_EQ(DosDevIOCtl(copy, IOCTL_ASYNC, ASYNC_GETBAUDRATE, nullptr, 0, nullptr, &word, 2, &len), NO_ERROR);
    ASSERT_EQ(DosClose(copy), NO_ERROR);
    EXPECT_EQ(closes.load(), 1);
    EXPECT_EQ(
        DosDevIOCtl(copy, IOCTL_ASYNC, ASYNC_GETBAUDRATE, nullptr, 0, nullptr, &word, 2, &len), ERROR_INVALID_HANDLE);
    hx::setDeviceOverride("COM7", {});

    writeFile(linux("plain"), "x");
    HFILE file = 0;
    ASSERT_EQ(openFile(host("plain"), &file, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE),
        NO_ERROR);
    EXPECT_EQ(
        DosDevIOCtl(file, IOCTL_ASYNC, ASYNC_GETBAUDRATE, nullptr, 0, nullptr, &word, 2, &len), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(DosClose(file), NO_ERROR);
}

// The file calls know no device of their own (this program has no device
// family): a name is a device exactly while a factory is registered for it,
// and a test's override lies over the registered factory.
TEST_F(HandleTest, DeviceNamesAreThoseRegistered)
{
    EXPECT_FALSE(hx::isDeviceName("MOUSE$")) << "no device family here, so no device names";
    std::atomic<int> closes { 0 };
    // Opens a name, reads one byte and closes again. The result is the device's letter, or "rc "
    // and the number when the open fails, so both outcomes can be compared as text.
    auto letterOpened = [](const char* name) {
        HFILE dev = 0;
        APIRET rc = openFile(name, &dev, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE);
        if (rc != NO_ERROR)
            return std::string("rc ") + std::to_string(rc);
        char c = 0;
        ULONG n = 0;
        DosRead(dev, &c, 1, &n);
        DosClose(dev);
        return std::string(1, c);
    };
    hx::registerDevice("TEST$", [&](APIRET*) { return std::make_unique<RecordingDevice>(&closes, 'R'); });
    EXPECT_TRUE(hx::isDeviceName("TEST$"));
    EXPECT_EQ(letterOpened("test$:"), "R");
    hx::setDeviceOverride("TEST$", [&](APIRET*) { return std::make_unique<RecordingDevice>(&closes, 'O'); });
    EXPECT_EQ(letterOpened("TEST$"), "O") << "the override wins";
    hx::setDeviceOverride("TEST$", {});
    EXPECT_EQ(letterOpened("TEST$"), "R") << "the registered device is back";
    // Three opens succeeded, giving R, O and R, and each device was closed once, whichever factory
    // made it.
    EXPECT_EQ(closes.load(), 3);

    // Registering the name again replaces the earlier factory. This one yields no device, and the
    // code it stores must come back from DosOpen.
    hx::registerDevice("TEST$", [](APIRET* rc) {
        *rc = ERROR_SHARING_VIOLATION;
        return std::unique_ptr<hx::Device> {};
    });
    EXPECT_EQ(letterOpened("TEST$"), "rc " + std::to_string(ERROR_SHARING_VIOLATION)) << "the factory's return code";
    // An empty factory takes the name out of the table. The open then looks for an ordinary file
    // of that name, and there is none.
    hx::registerDevice("TEST$", {});
    EXPECT_FALSE(hx::isDeviceName("TEST$"));
    EXPECT_EQ(letterOpened("TEST$"), "rc " + std::to_string(ERROR_FILE_NOT_FOUND)) << "a plain file name again";
}

} // namespace
