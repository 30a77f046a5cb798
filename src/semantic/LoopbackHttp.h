#pragma once
// A small blocking HTTP/1.1 client for one request to a helper on
// 127.0.0.1. It exists because the helper is asked from plain worker threads
// (indexing, search) that run no event loop. Each request opens its own
// connection and asks the server to close it; the answer's body may come
// with a Content-Length, chunked, or up to the close.
//
// Two deadlines bound a request, both kept with poll(): no single wait for
// the socket lasts longer than `idleSeconds`, and the whole request no
// longer than `totalSeconds`.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm::LoopbackHttp {

struct Answer {
    int status = 0;
    QByteArray body;
};

// The answer, or none with the reason in `error`.
std::optional<Answer> request(uint16_t port, const QByteArray& method, const QByteArray& path,
                              const QByteArray& jsonBody, double idleSeconds, double totalSeconds, QString& error);

} // namespace qm::LoopbackHttp
