#include "server/HTTPRequest.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace tt {

namespace {

const QByteArray terminator = QByteArrayLiteral("\r\n\r\n");

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Trims spaces and tabs only: other white space belongs to the value.
QString trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

} // namespace

std::optional<HTTPRequest> HTTPRequest::parse(const QString &head)
{
    const QStringList lines = head.split(QStringLiteral("\r\n"));
    const QStringList words = lines.first().split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2)
        return std::nullopt;

    QString target = words[1];
    if (!target.startsWith(u'/'))
        target.prepend(u'/');

    const QUrl url(QStringLiteral("http://127.0.0.1") + target, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;

    HTTPRequest request;
    request.method = words[0].toUpper();
    request.path = url.path(QUrl::FullyDecoded);
    if (url.hasQuery()) {
        // QUrlQuery splits before decoding, so "%26" and "%3D" stay inside their item; "+" is
        // left alone.
        const QUrlQuery query(url);
        for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
            request.query.insert(name, value);
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        request.headers.insert(trimBlanks(QStringView(line).first(colon)).toLower(),
                               trimBlanks(QStringView(line).sliced(colon + 1)));
    }
    return request;
}

HeadReader::Result HeadReader::append(const char *data, qsizetype size)
{
    if (done_)
        return headLength_ >= 0 ? Result::complete : Result::tooLong;
    // The terminator may straddle two receives: search from just before the new bytes.
    const qsizetype from = std::max<qsizetype>(0, buffer_.size() - (terminator.size() - 1));
    buffer_.append(data, size);
    const qsizetype at = buffer_.indexOf(terminator, from);
    // The limit is on the head itself, however the bytes were split into receives: a head of
    // maxBuffered bytes is read, one byte more is not. Until the terminator is seen, the buffer
    // may also hold its first three bytes.
    if (at > maxBuffered || (at < 0 && buffer_.size() > maxBuffered + terminator.size() - 1)) {
        done_ = true;
        buffer_.clear();
        return Result::tooLong;
    }
    if (at >= 0) {
        headLength_ = at;
        buffer_.truncate(at);
        done_ = true;
        return Result::complete;
    }
    return Result::needMore;
}

QString HeadReader::head() const
{
    return headLength_ >= 0 ? QString::fromUtf8(buffer_) : QString();
}

} // namespace tt
