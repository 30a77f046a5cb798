// The loopback HTTP client against canned answers from a one-shot listener.
#include "LoopbackHttp.h"

#include <gtest/gtest.h>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qm;

namespace {

// Accepts one connection, reads the request head, writes `reply`, closes.
class OneShotServer {
public:
    explicit OneShotServer(QByteArray reply) : reply_(std::move(reply))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // The zeroed address asks for port 0, so bind takes a free port chosen by the system. It
        // has to be read back here, in network byte order, before a client can be told where to
        // connect.
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        ::listen(fd_, 1);
        // Started only after listen, so a client may connect as soon as the constructor returns;
        // it waits in the queue until accept. The thread uses this object's members, so it must be
        // joined before they go.
        thread_ = std::thread([this] {
            const int c = ::accept(fd_, nullptr, nullptr);
            char buf[4096];
            QByteArray got;
            // The blank line may arrive split over two reads, so the whole of what has been
            // gathered is searched, not just the last piece. Body bytes are kept only if they came
            // along with the end of the head.
            while (!got.contains("\r\n\r\n")) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                got.append(buf, n);
            }
            request = got;
            ::send(c, reply_.constData(), size_t(reply_.size()), MSG_NOSIGNAL);
            ::close(c);
        });
    }
    ~OneShotServer()
    {
        // Joins before the listening socket is closed, as the thread may still be waiting in
        // accept. This blocks until a client has connected, so each server needs one connection to
        // be destroyed.
        finish();
        ::close(fd_);
    }
    // The request as received, once the connection is over.
    QByteArray finish()
    {
        // Lets a test call this and the destructor call it again: the second call finds nothing to
        // join.
        if (thread_.joinable())
            thread_.join();
        return request;
    }

    uint16_t port = 0;
    QByteArray request;

private:
    QByteArray reply_;
    int fd_ = -1;
    std::thread thread_;
};

} // namespace

TEST(LoopbackHttp, ReadsEachBodyFormAndRefusesBrokenAnswers)
{
    // With ok false, status and body are not compared. In "length" only 5 of the 10 bytes sent
    // count; "cut chunk" announces ff, 255 bytes, and delivers 3.
    struct Case {
        const char* what;
        QByteArray reply;
        bool ok;
        int status;
        QByteArray body;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", true, 200, "hello"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n", true,
         200, "hello"},
        {"to the close", "HTTP/1.0 503 Busy\r\nX: y\r\n\r\nlater", true, 503, "later"},
        {"no body", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", true, 204, ""},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false, 0, ""},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nshort", false, 0, ""},
        {"cut chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nff\r\nabc", false, 0, ""},
        {"nothing", "", false, 0, ""},
    };
    for (const Case& c : cases) {
        OneShotServer server(c.reply);
        QString error;
        const auto answer = LoopbackHttp::request(server.port, "POST", "/embedding", "{\"a\":1}", 2, 3, error);
        ASSERT_EQ(answer.has_value(), c.ok) << c.what << ": " << error.toStdString();
        if (answer) {
            EXPECT_EQ(answer->status, c.status) << c.what;
            EXPECT_EQ(answer->body, c.body) << c.what;
        } else {
            EXPECT_FALSE(error.isEmpty()) << c.what;
        }
    }
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    QString error;
    ASSERT_TRUE(LoopbackHttp::request(server.port, "POST", "/embedding", "{\"a\":1}", 2, 3, error));
    // Joining first makes the thread's write to the request visible here.
    const QByteArray request = server.finish();
    EXPECT_TRUE(request.startsWith("POST /embedding HTTP/1.1\r\n")) << request.constData();
    for (const char* header : {"Content-Type: application/json\r\n", "Content-Length: 7\r\n", "Connection: close\r\n"})
        EXPECT_TRUE(request.contains(header)) << header;

    // Nobody listening.
    const uint16_t closedPort = [] {
        OneShotServer probe("");
        const uint16_t p = probe.port;
        QString ignored;
        // This connection's outcome does not matter: it releases the probe's accept, so that its
        // destructor can finish and close the port.
        LoopbackHttp::request(p, "GET", "/", {}, 2, 3, ignored);
        return p;
    }();
    EXPECT_FALSE(LoopbackHttp::request(closedPort, "GET", "/health", {}, 2, 3, error));
    EXPECT_EQ(error, "Connection refused");
}
