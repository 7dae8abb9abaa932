#pragma once

#include "core/Json.h"

#include <QByteArray>
#include <QString>

namespace tt {

// One answer of the lock server.
struct HTTPResponse {
    int status = 200;
    QByteArray body;
    QString contentType;

    bool operator==(const HTTPResponse &) const = default;

    // The only kind of answer the system sends: compact JSON with sorted keys, unescaped
    // slashes and one trailing line feed ("{}" when the value cannot be written).
    static HTTPResponse json(int status, const Json &object);
};

} // namespace tt
