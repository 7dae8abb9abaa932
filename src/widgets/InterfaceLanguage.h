#pragma once

#include "core/Localization.h"

namespace tt {

// The language the interface is shown in: the stored choice, else the first of the desktop's
// languages that has a translation; English otherwise. Never `system`.
AppLanguage::Value interfaceLanguage();

} // namespace tt
