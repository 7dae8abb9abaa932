#include "agents/IntegrationError.h"

#include "core/Localization.h"
#include "core/Paths.h"

namespace tt {

namespace {

const char *unparsableKey = "%@ is not plain JSON (comments?). Left untouched.";
const char *unexpectedTypeKey = "%@ in %@ is not the kind of JSON value expected there. Left untouched.";
const char *wouldBreakKey = "%@ would no longer be valid TOML after this edit. Left untouched.";
const char *inexactNumberKey = "%@ holds a number too large to be written back exactly. Left untouched.";
const char *tooDeepKey = "%@ is nested too deeply to be edited safely. Left untouched.";
const char *notRegularFileKey = "%@ is not a regular file. Left untouched.";
const char *unpairedMarkersKey = "%@ has a TaviTrelvo begin or end marker without its partner. Left untouched.";
const char *nulByteKey = "%@ holds a NUL byte, so it is not a text file. Left untouched.";

} // namespace

QString IntegrationError::errorDescription() const
{
    switch (m_kind) {
    case unparsable: return L(unparsableKey, displayPath(m_path));
    case unexpectedType: return L(unexpectedTypeKey, QString(u'"' + m_detail + u'"'), displayPath(m_path));
    case wouldBreakTOML: return L(wouldBreakKey, displayPath(m_path));
    case inexactNumber: return L(inexactNumberKey, displayPath(m_path));
    case tooDeep: return L(tooDeepKey, displayPath(m_path));
    case notRegularFile: return L(notRegularFileKey, displayPath(m_path));
    case unpairedMarkers: return L(unpairedMarkersKey, displayPath(m_path));
    case nulByte: return L(nulByteKey, displayPath(m_path));
    case fileSystem: return L(m_action, displayPath(m_path), m_detail);
    }
    return {};
}

QString IntegrationError::plainDescription() const
{
    switch (m_kind) {
    case unparsable: return QStringLiteral("unparsable(\"") + m_path + QStringLiteral("\")");
    case unexpectedType:
        return formatKey(QString::fromUtf8(unexpectedTypeKey), {QString(u'"' + m_detail + u'"'), m_path});
    case wouldBreakTOML: return formatKey(QString::fromUtf8(wouldBreakKey), {m_path});
    case inexactNumber: return formatKey(QString::fromUtf8(inexactNumberKey), {m_path});
    case tooDeep: return formatKey(QString::fromUtf8(tooDeepKey), {m_path});
    case notRegularFile: return formatKey(QString::fromUtf8(notRegularFileKey), {m_path});
    case unpairedMarkers: return formatKey(QString::fromUtf8(unpairedMarkersKey), {m_path});
    case nulByte: return formatKey(QString::fromUtf8(nulByteKey), {m_path});
    case fileSystem: return formatKey(QString::fromUtf8(m_action), {m_path, m_detail});
    }
    return {};
}

const char *IntegrationError::what() const noexcept
{
    m_what = plainDescription().toStdString();
    return m_what.c_str();
}

} // namespace tt
