#pragma once

#include "core/models/home_models.h"

class HomeScreen;
class QWidget;

// The home shell as the window shows it: the shell's view with its navigator, the thirteen
// sections beside the feed (each built here, the one place that knows every part), what hands them
// their inputs, and the update dialog. The shell has started when this returns.
HomeScreen *composeHomeShell(HomeViewData viewData, QWidget *parent = nullptr);
