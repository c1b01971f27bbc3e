// SPDX-License-Identifier: MIT
// Where a captured window goes on the printed page: one page, aspect ratio kept, top-left corner.
#pragma once

// A picture at least as tall as it is wide prints in portrait, a wider one in landscape.
bool printsInLandscape(double pictureWidth, double pictureHeight);

struct PrintedSize {
    double width = 0;
    double height = 0;
};

// The largest size with the picture's aspect ratio that fits the printable page: a picture relatively
// wider than the page spans its width, a taller one its height. Any unit, as long as both sizes share it.
PrintedSize fitPictureToPage(double pictureWidth, double pictureHeight, double pageWidth, double pageHeight);
