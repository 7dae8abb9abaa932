#include "app/DisplayProbe.h"

#include <QtGlobal>

#include <xcb/xcb.h>

namespace tt {

std::optional<QString> unreachableDisplay()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::nullopt;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (!failed)
        return std::nullopt;
    return QStringLiteral("the X display %1 does not answer").arg(qEnvironmentVariable("DISPLAY"));
}

} // namespace tt
