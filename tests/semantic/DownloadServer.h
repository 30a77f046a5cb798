#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the model download tests, on its
// own thread so that the downloader can block the test's thread as it
// blocks a worker's. Each path answers as told: a status, a body (given, or
// generated on the fly so a big one is never held in memory), the length it
// announces, a redirect, or a body that stops after some bytes and then
// keeps the connection open without sending more.
#include <QByteArray>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>

namespace qm::test {

// The generated body's byte at an offset.
inline char patternByte(int64_t i)
{
    return char((i * 131 + (i >> 9)) & 0xff);
}

inline QByteArray patternBytes(int64_t from, int64_t count)
{
    QByteArray out(qsizetype(count), Qt::Uninitialized);
    for (int64_t k = 0; k < count; ++k)
        out[qsizetype(k)] = patternByte(from + k);
    return out;
}

// The SHA-256 of a generated body, computed in pieces.
inline QString patternDigest(int64_t size)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int64_t at = 0; at < size; at += 1 << 20)
        hash.addData(patternBytes(at, std::min<int64_t>(1 << 20, size - at)));
    return QString::fromLatin1(hash.result().toHex());
}

inline QString sha256Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

struct Answer {
    int status = 200;
    // The body when `generated` is absent.
    QByteArray body;
    // A generated body of this many bytes (patternByte).
    std::optional<int64_t> generated;
    // The Content-Length sent; absent: the body's size.
    std::optional<int64_t> length;
    // Sent as Location (with a 302 unless the status says otherwise).
    QByteArray location;
    // Stop sending after this many body bytes and keep the connection.
    std::optional<int64_t> stallAfter;
};

class DownloadServer {
public:
    DownloadServer()
    {
        std::promise<uint16_t> port;
        std::future<uint16_t> ready = port.get_future();
        thread_.reset(QThread::create([this, &port] { serve(port); }));
        thread_->start();
        port_ = ready.get();
    }
    ~DownloadServer()
    {
        thread_->quit();
        thread_->wait();
    }
    DownloadServer(const DownloadServer&) = delete;
    DownloadServer& operator=(const DownloadServer&) = delete;

    uint16_t port() const { return port_; }
    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    void answer(const QByteArray& path, const Answer& a)
    {
        std::lock_guard lock(mutex_);
        answers_[path] = a;
    }
    int requests() const { return requests_; }

private:
    struct Connection {
        QByteArray head;
        Answer answer;
        int64_t size = 0;
        int64_t sent = 0;
        bool answering = false;
    };

    void serve(std::promise<uint16_t>& port)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                accept(socket);
        });
        port.set_value(server.serverPort());
        QEventLoop loop; // QThread::quit() ends it
        loop.exec();
    }

    void accept(QTcpSocket* socket)
    {
        auto* c = new Connection;
        QObject::connect(socket, &QObject::destroyed, [c] { delete c; });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, c] {
            if (c->answering)
                return;
            c->head += socket->readAll();
            if (!c->head.contains("\r\n\r\n"))
                return;
            c->answering = true;
            ++requests_;
            QByteArray path = c->head.split(' ').value(1);
            path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
            {
                std::lock_guard lock(mutex_);
                c->answer = answers_.value(path, Answer{404, "no such file", {}, {}, {}, {}});
            }
            const Answer& a = c->answer;
            c->size = a.generated ? *a.generated : a.body.size();
            const int status = a.location.isEmpty() || a.status != 200 ? a.status : 302;
            QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
            head += "Content-Length: " + QByteArray::number(a.length.value_or(c->size)) + "\r\n";
            if (!a.location.isEmpty())
                head += "Location: " + a.location + "\r\n";
            head += "Connection: close\r\n\r\n";
            socket->write(head);
            pump(socket, c);
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, c] { pump(socket, c); });
    }

    // Keeps at most 256 KiB queued, so a big body streams.
    void pump(QTcpSocket* socket, Connection* c)
    {
        if (!c->answering)
            return;
        const int64_t end = std::min(c->size, c->answer.stallAfter.value_or(c->size));
        while (c->sent < end && socket->bytesToWrite() < 256 * 1024) {
            const int64_t n = std::min<int64_t>(64 * 1024, end - c->sent);
            socket->write(c->answer.generated ? patternBytes(c->sent, n)
                                              : c->answer.body.mid(qsizetype(c->sent), qsizetype(n)));
            c->sent += n;
        }
        if (c->sent == c->size && socket->bytesToWrite() == 0 && !c->answer.stallAfter)
            socket->disconnectFromHost();
    }

    std::unique_ptr<QThread> thread_;
    uint16_t port_ = 0;
    std::mutex mutex_;
    QHash<QByteArray, Answer> answers_; // guarded by mutex_
    std::atomic<int> requests_{0};
};

} // namespace qm::test
