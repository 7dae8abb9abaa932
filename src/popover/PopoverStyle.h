#pragma once

#include "widgets/Theme.h"

#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace tt {

// Texts of the popover in one call: font by text style, colour by role.
QLabel *styledLabel(const QString &text, TextStyle style, ColorRole color, FontDesign design = FontDesign::standard,
                    std::optional<QFont::Weight> weight = {}, QWidget *parent = nullptr);
// A label's text colour (its palette's window text).
void setTextColor(QWidget *widget, ColorRole role, qreal opacity = 1.0);
// The last component of a path ("/a/b/c.txt" -> "c.txt"); the path itself when it has none.
QString lastPathComponent(const QString &path);
// The path less its last component ("/a/b/c.txt" -> "/a/b").
QString parentPath(const QString &path);

} // namespace tt
