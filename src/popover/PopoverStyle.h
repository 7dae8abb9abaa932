#pragma once

#include "widgets/TextColor.h"
#include "widgets/Theme.h"

#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace tt {

// Texts of the popover in one call: font by text style, colour by role.
QLabel *styledLabel(const QString &text, TextStyle style, ColorRole color, FontDesign design = FontDesign::standard,
                    std::optional<QFont::Weight> weight = {}, QWidget *parent = nullptr);

} // namespace tt
