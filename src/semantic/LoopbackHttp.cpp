/*
 * Sends one request over a non-blocking socket and parses the reply by hand, with poll() supplying
 * the waits. request() drives a Connection through open, send and then reads that append to one
 * growing buffer. The helpers line() and have() read from the socket only when the buffer lacks
 * what the parser needs next. Parsed bytes stay in the buffer; the offset `at` marks how far
 * parsing has come. A failure leaves its text in the connection's error, which request() passes to
 * the caller.
 */
#include "LoopbackHttp.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qm::LoopbackHttp {

namespace {

using Clock = std::chrono::steady_clock;

// Owns the socket and both time limits. The deadline is fixed in the constructor, so connecting,
// sending and reading all draw on the same total.
class Connection {
public:
    Connection(double idleSeconds, double totalSeconds)
        : idleMs_(int(idleSeconds * 1000))
        , deadline_(
              Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(totalSeconds)))
    {
    }
    ~Connection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool open(uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0)
            return fail(errno);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            return true;
        // EINPROGRESS is the normal answer of a non-blocking connect. The socket turning writable
        // then says only that the attempt has ended, so SO_ERROR is asked how it ended.
        if (errno != EINPROGRESS)
            return fail(errno);
        if (!waitFor(POLLOUT))
            return false;
        int soError = 0;
        socklen_t len = sizeof soError;
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len);
        return soError == 0 || fail(soError);
    }

    bool send(const QByteArray& data)
    {
        qsizetype at = 0;
        while (at < data.size()) {
            // MSG_NOSIGNAL turns a connection closed by the peer into an EPIPE error; the SIGPIPE
            // raised otherwise would by default end the process.
            const ssize_t n = ::send(fd_, data.constData() + at, size_t(data.size() - at), MSG_NOSIGNAL);
            if (n > 0) {
                at += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!waitFor(POLLOUT))
                    return false;
            } else {
                return fail(errno);
            }
        }
        return true;
    }

    // Reads more into buffer; false at end of stream or failure (eof_ tells).
    bool readMore()
    {
        char chunk[16384];
        while (true) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n > 0) {
                buffer.append(chunk, n);
                return true;
            }
            if (n == 0) {
                eof = true;
                return false;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return fail(errno);
            if (!waitFor(POLLIN))
                return false;
        }
    }

    // The constant false lets a caller record the reason and give up in one return statement.
    bool fail(int e)
    {
        error = QString::fromLocal8Bit(std::strerror(e));
        return false;
    }

    QByteArray buffer;
    bool eof = false;
    QString error;

private:
    bool waitFor(short events)
    {
        while (true) {
            // Rounded up, so that 0.4 ms left still waits 1 ms; rounding down would give 0 and
            // report a timeout before the deadline. Computed anew on each turn because a signal
            // may have cut the last wait short.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0) {
                error = QStringLiteral("The request timed out.");
                return false;
            }
            struct pollfd p {fd_, events, 0};
            // The nearer limit ends the wait. A positive result can also mean an error or a
            // hang-up, which the caller's next send, recv or SO_ERROR query then reports.
            const int n = ::poll(&p, 1, int(std::min<int64_t>(left, idleMs_)));
            if (n > 0)
                return true;
            if (n == 0) {
                error = QStringLiteral("The request timed out.");
                return false;
            }
            if (errno != EINTR)
                return fail(errno);
        }
    }

    int fd_ = -1;
    const int idleMs_;
    const Clock::time_point deadline_;
};

// Bytes `from`.. up to and excluding the next CRLF, reading as needed.
std::optional<QByteArray> line(Connection& c, qsizetype& from)
{
    while (true) {
        // Each search starts again at `from`, so a CR that ends one read and the LF that begins
        // the next are still found as a pair.
        const qsizetype end = c.buffer.indexOf("\r\n", from);
        if (end >= 0) {
            QByteArray out = c.buffer.mid(from, end - from);
            from = end + 2;
            return out;
        }
        if (!c.readMore())
            return std::nullopt;
    }
}

// `bytes` counts from the start of the buffer and not from the parse position, hence the `at +` in
// the calls.
bool have(Connection& c, qsizetype bytes)
{
    while (c.buffer.size() < bytes) {
        if (!c.readMore())
            return false;
    }
    return true;
}

} // namespace

std::optional<Answer> request(uint16_t port, const QByteArray& method, const QByteArray& path,
                              const QByteArray& jsonBody, double idleSeconds, double totalSeconds, QString& error)
{
    Connection c(idleSeconds, totalSeconds);
    QByteArray head = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                      + "\r\nConnection: close\r\nAccept: application/json\r\n";
    if (method == "POST")
        head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(jsonBody.size()) + "\r\n";
    head += "\r\n";
    if (!c.open(port) || !c.send(head + jsonBody)) {
        error = c.error;
        return std::nullopt;
    }

    // A socket error or timeout is the more exact reason and wins over `why`, which is left for a
    // peer that closed early or sent something unreadable.
    auto broken = [&](const QString& why) -> std::optional<Answer> {
        error = c.error.isEmpty() ? why : c.error;
        return std::nullopt;
    };
    qsizetype at = 0;
    const std::optional<QByteArray> statusLine = line(c, at);
    if (!statusLine || !statusLine->startsWith("HTTP/1."))
        return broken(QStringLiteral("The server's answer was not HTTP."));
    Answer answer;
    bool ok = false;
    // In `HTTP/1.1 200 OK` the version and the space take 9 characters, so mid(9, 3) is `200`.
    answer.status = statusLine->mid(9, 3).toInt(&ok);
    if (!ok)
        return broken(QStringLiteral("The server's answer was not HTTP."));

    std::optional<qsizetype> length;
    bool chunked = false;
    while (true) {
        const std::optional<QByteArray> header = line(c, at);
        if (!header)
            return broken(QStringLiteral("The server's answer ended early."));
        if (header->isEmpty())
            break;
        const qsizetype colon = header->indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = header->left(colon).trimmed().toLower();
        const QByteArray value = header->mid(colon + 1).trimmed();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "transfer-encoding" && value.toLower().contains("chunked"))
            chunked = true;
    }

    // Tested first, so chunked framing wins over a Content-Length sent beside it.
    if (chunked) {
        while (true) {
            const std::optional<QByteArray> sizeLine = line(c, at);
            if (!sizeLine)
                return broken(QStringLiteral("The server's answer ended early."));
            // An extension after `;` is dropped and the rest read as hexadecimal: `1a;x=y` means
            // 26 bytes of data, and `at` moves by 28 to pass the CRLF behind them.
            const qsizetype semi = sizeLine->indexOf(';');
            const qsizetype size = (semi < 0 ? *sizeLine : sizeLine->left(semi)).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return broken(QStringLiteral("The server's answer was not HTTP."));
            if (size == 0)
                break;
            if (!have(c, at + size + 2))
                return broken(QStringLiteral("The server's answer ended early."));
            answer.body += c.buffer.mid(at, size);
            at += size + 2;
        }
    } else if (length) {
        if (!have(c, at + *length))
            return broken(QStringLiteral("The server's answer ended early."));
        answer.body = c.buffer.mid(at, *length);
    } else {
        // Here the close marks the end of the body, so it must be told apart from a timeout or an
        // error; otherwise a body cut short would pass for a whole one.
        while (c.readMore()) {
        }
        if (!c.eof)
            return broken(QStringLiteral("The server's answer ended early."));
        answer.body = c.buffer.mid(at);
    }
    return answer;
}

} // namespace qm::LoopbackHttp
