// A helper process spawned with pipes on its standard input and output,
// read line by line with a generous deadline.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

// Runs a program with its standard input and output tied to pipes and talks to it in text lines.
// send() writes a line, and readLine() polls the output and keeps surplus bytes in m_buffer for
// the next call. Closing the input pipe is what ends a helper that reads to the end of its input,
// so the destructor does that before it waits.
extern char** environ;

class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> args)
    {
        int in[2], out[2];
        // O_CLOEXEC keeps these descriptors out of the child, whose 0 and 1 are dup2 copies
        // without the flag. An inherited write end of its own input would keep that input from
        // ever ending.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~ChildProcess()
    {
        if (m_in >= 0)
            ::close(m_in);
        if (m_pid > 0)
            wait();
        if (m_out >= 0)
            ::close(m_out);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }

    void send(const std::string& line)
    {
        std::string text = line + "\n";
        ssize_t n = ::write(m_in, text.data(), text.size());
        (void)n;
    }

    // The next line without its end; empty when none came before the deadline.
    std::string readLine(std::chrono::seconds timeout = std::chrono::seconds(30))
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Looks in the buffer before polling: if one read brought "rc=0\ndata=x\n", this call
            // returns "rc=0" and the next returns "data=x" without touching the pipe.
            size_t nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};
            struct pollfd p {
                m_out, POLLIN, 0
            };
            // A timeout or an interrupted poll goes round again, and the deadline check above ends
            // the loop.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buf[512];
            ssize_t n = ::read(m_out, buf, sizeof buf);
            if (n <= 0)
                return {};
            m_buffer.append(buf, static_cast<size_t>(n));
        }
    }

    void kill() { ::kill(m_pid, SIGKILL); }

    // Returns the raw waitpid status, not the exit code; on Linux exit code 2 reads as 512. m_pid
    // is cleared, so a second call returns 0 at once and the destructor does not wait again.
    int wait()
    {
        int status = 0;
        if (m_pid > 0)
            ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};
