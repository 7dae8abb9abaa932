#include "core/SnapshotRecordJson.h"

#include "core/UuidText.h"

#include <QRegularExpression>

namespace tt::SnapshotRecordJson {

namespace {

QString isoDate(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseIsoDate(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:?\d{2})$)"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

} // namespace

std::optional<SnapshotRecord> decode(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    for (const char *key : {"id", "date", "agent", "originalPath", "snapshotPath"}) {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string())
            return std::nullopt;
    }
    const auto clone = object.find("isClone");
    if (clone == object.end() || !clone->is_boolean())
        return std::nullopt;
    SnapshotRecord record;
    // Only the plain 36-character form: QUuid would also take braces.
    const QString id = toQString(object["id"].get<std::string>());
    record.id = id.size() == 36 ? QUuid::fromString(id) : QUuid();
    const auto date = parseIsoDate(toQString(object["date"].get<std::string>()));
    if (record.id.isNull() || !date)
        return std::nullopt;
    record.date = *date;
    record.agent = toQString(object["agent"].get<std::string>());
    record.originalPath = toQString(object["originalPath"].get<std::string>());
    record.snapshotPath = toQString(object["snapshotPath"].get<std::string>());
    record.isClone = clone->get<bool>();
    return record;
}

Json encode(const SnapshotRecord &record)
{
    return Json{{"id", toStd(uuidText(record.id))},
                {"date", toStd(isoDate(record.date))},
                {"agent", toStd(record.agent)},
                {"originalPath", toStd(record.originalPath)},
                {"snapshotPath", toStd(record.snapshotPath)},
                {"isClone", record.isClone}};
}

std::optional<QByteArray> text(const SnapshotRecord &record)
{
    try {
        return QByteArray::fromStdString(escapeSlashes(encode(record).dump()));
    } catch (const Json::exception &) {
        return std::nullopt;
    }
}

} // namespace tt::SnapshotRecordJson
