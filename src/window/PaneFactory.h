#pragma once

#include "window/SidebarItem.h"

#include <functional>

class QWidget;

namespace tt {
class AppModel;
}

namespace tt::win {

class Pane;

// A new pane for `item`, in its initial state. `select` switches the window (the overview's
// tiles and links use it).
Pane *createPane(SidebarItem item, AppModel &model, std::function<void(SidebarItem)> select, QWidget *parent);

} // namespace tt::win
