// SPDX-License-Identifier: MIT
// A label that shows a value beside its caption, and tells assistive technology exactly that: its name
// is the value it shows, empty when it shows none, and its description the caption.
#pragma once

#include <QLabel>

class ValueLabel : public QLabel {
    Q_OBJECT
public:
    // `caption` is what the value is ("TJ (ps):"): the label's accessible description.
    explicit ValueLabel(const QString& caption, QWidget* parent = nullptr);
};
