#pragma once

// The widgets of a boss tile, by family: the panel and its shared face
// pictures, the labels and button it paints, the respawn editor and the
// tile menu.
#include "ui/TileControls.h"
#include "ui/TilePanel.h"
#include "ui/TileTexts.h"
