#include "server/HTTPResponse.h"

namespace tt {

HTTPResponse HTTPResponse::json(int status, const Json &object)
{
    return {status, jsonBody(object), QStringLiteral("application/json; charset=utf-8")};
}

} // namespace tt
