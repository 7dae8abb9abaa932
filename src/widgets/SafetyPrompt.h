#pragma once

#include <QString>

namespace tt {

// The rules text every "Copy Safety Prompt" action puts on the clipboard: 605 ASCII characters
// in six lines, never localised.
const QString &safetyPromptText();

} // namespace tt
