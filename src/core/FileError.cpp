#include "core/FileError.h"

#include <cstring>

namespace tt {

FileError::FileError(int code, QString path, QString detail)
    : m_code(code), m_path(std::move(path)), m_detail(std::move(detail)), m_what(plainDescription().toStdString())
{
}

QString FileError::description() const
{
    return QString::fromLocal8Bit(std::strerror(m_code));
}

QString FileError::plainDescription() const
{
    const QString text = QStringLiteral("%1 (errno %2): %3").arg(description()).arg(m_code).arg(m_path);
    return m_detail.isEmpty() ? text : text + QStringLiteral("; ") + m_detail;
}

} // namespace tt
