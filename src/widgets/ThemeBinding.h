#pragma once

#include "widgets/Theme.h"

#include <functional>

class QObject;
class QWidget;

namespace tt {

// Ties what an object shows to the theme: `apply` runs at once and again after every change of
// the theme (a live switch between light and dark, or the renderer's fixed palette), for as long
// as `owner` lives. An owner has one binding per `slot`: binding a slot again replaces it.
// Colours reach widgets only through a binding or by being read from the theme at paint time
// (the theme repaints every widget when it changes), never by being copied once.
void bindToTheme(QObject *owner, const char *slot, std::function<void()> apply);

// A widget's background (its palette's window colour, filled) in a theme role.
void setFillColor(QWidget *widget, ColorRole role, qreal opacity = 1.0);
// A style sheet built from theme roles: `build` runs again after every change of the theme.
void setThemedStyleSheet(QWidget *widget, std::function<QString()> build);

} // namespace tt
