// A one-shot HTTP server for tests: it listens on 127.0.0.1 only (any other address is refused),
// on an ephemeral port, takes at most one connection within its deadline, records the request
// (head and the body its Content-Length gives) and answers "200 OK", or stays silent when asked
// to, or (held) answers only once told to (answer_now) or at the deadline: a slow server. Its
// thread ends by itself at the deadline; the destructor waits for it.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace tarnel::test {

class LoopbackHttpServer {
public:
    enum class Mode { answer, silent, held };

    explicit LoopbackHttpServer(Mode mode = Mode::answer, const char* address = "127.0.0.1", int deadline_ms = 8000)
        : _mode(mode), _deadline_ms(deadline_ms)
    {
        if (std::strcmp(address, "127.0.0.1") != 0)
            return; // never anything but the loopback address
        _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (_listen < 0)
            return;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = 0;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (::bind(_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(_listen, 1) != 0 ||
            ::getsockname(_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ::close(_listen);
            _listen = -1;
            return;
        }
        _port = ntohs(a.sin_port);
        _thread = std::thread([this] { serve(); });
    }
    ~LoopbackHttpServer()
    {
        _stop = true;
        if (_thread.joinable())
            _thread.join();
        if (_listen >= 0)
            ::close(_listen);
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool listening() const { return _port != 0; }
    int port() const { return _port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(_port); }
    // After wait(): whether a client connected, and what it sent.
    bool connected() const { return _connected; }
    const std::string& head() const { return _head; }
    const std::string& body() const { return _body; }
    // A held server's answer goes now (or at once when its request comes later).
    void answer_now() { _release = true; }
    // Waits for the serving thread to end (it ends after its one request or at the deadline).
    void wait()
    {
        if (_thread.joinable())
            _thread.join();
    }

    // A loopback port that nothing listens on (bound, then closed).
    static int closed_port()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        int port = 0;
        if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        if (s >= 0)
            ::close(s);
        return port;
    }

private:
    using Clock = std::chrono::steady_clock;

    int remaining_ms(Clock::time_point end) const
    {
        if (_stop && _mode == Mode::silent)
            return 0;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        return left > 0 ? int(left < 100 ? left : 100) : 0;
    }

    void serve()
    {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(_deadline_ms);
        int client = -1;
        while (client < 0 && Clock::now() < end && !_stop) {
            pollfd p{_listen, POLLIN, 0};
            if (::poll(&p, 1, remaining_ms(end)) > 0)
                client = ::accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
        }
        if (client < 0)
            return;
        _connected = true;
        std::string data;
        size_t want = std::string::npos;
        char buf[65536];
        while (Clock::now() < end) {
            if (_mode == Mode::silent && _stop)
                break;
            pollfd p{client, POLLIN, 0};
            const int r = ::poll(&p, 1, remaining_ms(end));
            if (r <= 0)
                continue;
            const ssize_t n = ::recv(client, buf, sizeof(buf), 0);
            if (n <= 0)
                break;
            data.append(buf, size_t(n));
            if (want == std::string::npos) {
                const size_t at = data.find("\r\n\r\n");
                if (at != std::string::npos) {
                    _head = data.substr(0, at + 4);
                    want = at + 4 + content_length(_head);
                }
            }
            if (want != std::string::npos && data.size() >= want)
                break;
        }
        if (want != std::string::npos)
            _body = data.substr(_head.size());
        while (_mode == Mode::held && !_release && !_stop && Clock::now() < end) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, remaining_ms(end)) > 0 && ::recv(client, buf, sizeof(buf), 0) <= 0)
                break;
        }
        if (_mode != Mode::silent) {
            const char* answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK";
            ::send(client, answer, std::strlen(answer), MSG_NOSIGNAL);
        } else {
            // Silent: hold the connection without answering until the client gives up.
            while (Clock::now() < end && !_stop) {
                pollfd p{client, POLLIN, 0};
                if (::poll(&p, 1, remaining_ms(end)) > 0 && ::recv(client, buf, sizeof(buf), 0) <= 0)
                    break;
            }
        }
        ::close(client);
    }

    static size_t content_length(const std::string& head)
    {
        const char* key = "\r\ncontent-length:";
        std::string lower = head;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = lower.find(key);
        return at == std::string::npos ? 0 : size_t(std::strtoul(head.c_str() + at + std::strlen(key), nullptr, 10));
    }

    Mode _mode;
    int _deadline_ms;
    int _listen = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _release{false};
    bool _connected = false;
    std::string _head;
    std::string _body;
    std::thread _thread;
};

} // namespace tarnel::test
