// SPDX-License-Identifier: MIT
// The program's icon, drawn rather than stored: a bathtub curve on the chart's black background.
#pragma once

#include <QPixmap>

QPixmap quindleIcon(int size);
