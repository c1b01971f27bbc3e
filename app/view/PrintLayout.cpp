// SPDX-License-Identifier: MIT
// Where a captured window goes on the printed page.
#include "PrintLayout.h"

bool printsInLandscape(double pictureWidth, double pictureHeight) {
    return !(pictureHeight >= pictureWidth);
}

PrintedSize fitPictureToPage(double pictureWidth, double pictureHeight, double pageWidth, double pageHeight) {
    const double pictureRatio = pictureWidth / pictureHeight;
    const double pageRatio = pageWidth / pageHeight;
    if (pictureRatio >= pageRatio)
        return {pageWidth, pageWidth / pictureRatio};
    return {pageHeight * pictureRatio, pageHeight};
}
