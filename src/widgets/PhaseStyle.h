#pragma once

#include "server/TrelvoPhase.h"
#include "widgets/Theme.h"

#include <QIcon>
#include <QRectF>

namespace tt {

// The symbol of a phase: "exclamationmark.shield.fill" when tripped, else "shield.lefthalf.filled".
QString phaseSymbol(TrelvoPhase phase);
// Green for idle and armed, orange for queuing, red for tripped.
ColorRole phaseColor(TrelvoPhase phase);

// The tray icon of a phase: the shield (neutral grey with a light halo for idle, else in the
// phase colour), its light parts filled so a dark panel never shows through, with `agents` as a
// corner badge when it is 1 or more ("99+" above 99); pixmaps of 16, 22, 24, 32 and 48 px.
QIcon trayIcon(TrelvoPhase phase, int agents);

// Where the parts of a tray icon of `size` px stand: the shield's square; the symbol's mark (the
// "!" of the tripped shield, empty for the others), which the badge never covers; the badge
// (empty without agents).
struct TrayIconLayout {
    QRectF shield;
    QRectF mark;
    QRectF badge;
};
TrayIconLayout trayIconLayout(TrelvoPhase phase, int agents, int size);
// The menu-bar symbol image of a phase at `pixelSize`, without a count (renderer's icon files).
QImage phaseIconImage(TrelvoPhase phase, int pixelSize, qreal devicePixelRatio);

} // namespace tt
