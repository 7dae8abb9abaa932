#pragma once

// The request side of the loopback server: the parsed request value, the head reader and the
// parser. QtCore only, so the fuzz targets build it without the event loop.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace tt {

// One parsed request head. Request bodies are never read.
struct HTTPRequest {
    QString method;                 // first word of the request line, upper-cased
    QString path;                   // percent-decoded, always beginning with "/"
    QMap<QString, QString> query;   // percent-decoded; "+" stays "+"; no "=" maps to ""; last wins
    QMap<QString, QString> headers; // names lower-cased and trimmed; last line wins

    bool operator==(const HTTPRequest &) const = default;

    // Parses a request head (the text before CR LF CR LF). None when the request line has fewer
    // than two words or its target is not a valid URL path and query.
    static std::optional<HTTPRequest> parse(const QString &head);
};

// Collects the bytes of one connection until the blank line that ends the head.
class HeadReader
{
public:
    static constexpr qsizetype maxReceive = 16384;  // bytes asked for per receive
    static constexpr qsizetype maxBuffered = 32768; // longest head read; one byte more: give up

    enum class Result { needMore, complete, tooLong };

    // Appends one receive's bytes. After `complete` or `tooLong` the reader takes nothing more.
    Result append(const char *data, qsizetype size);

    // The head without its terminator, UTF-8 with invalid sequences replaced; bytes after the
    // terminator (a body, a second request) are dropped. Valid after `complete`.
    QString head() const;

    qsizetype buffered() const { return buffer_.size(); }

private:
    QByteArray buffer_;
    qsizetype headLength_ = -1;
    bool done_ = false;
};

} // namespace tt
