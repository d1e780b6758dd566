#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

struct HttpResponse {
    QUrl url; // after redirects
    int status = 0;
    QByteArray content_type;
    QByteArray body;
};

// A response, or the one-line reason there is none.
struct HttpResult {
    std::optional<HttpResponse> response;
    QString error;
};
