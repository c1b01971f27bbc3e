// SPDX-License-Identifier: MIT
// The About box: the program's title, version and a short description; closes on OK.
#pragma once

#include <QDialog>

class HelpAbout : public QDialog {
    Q_OBJECT
public:
    explicit HelpAbout(QWidget* parent = nullptr);
};
