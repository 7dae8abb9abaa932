#pragma once

class QFrame;
class QWidget;

namespace tt {

// The one-pixel separator line between sections and rows, in the theme's faintest label colour.
QFrame *makeDivider(QWidget *parent);

} // namespace tt
