// SPDX-License-Identifier: MIT
// The "Jitter Setup" page: the extrapolation limit, the connection in use and the setup the next run
// takes.
#pragma once

#include "ShellServices.h"

#include <QWidget>

class QComboBox;
class QLineEdit;

class JitterSetupControl : public QWidget {
    Q_OBJECT
public:
    JitterSetupControl(ShellServices& services, QWidget* parent = nullptr);

    // Copies the page's choices into the record's setup parameters.
    void ReadSetup();
    // Shows the connection type in use.
    void showSetupBertConnection();
    // Brings the limit list to the record's entry; a changed position counts as a pick.
    void updateExtrapolationLimit();

signals:
    void JSChangeExtrapolationLimit();

private:
    void limitPicked(int index);

    ShellServices& m_services;
    QComboBox* m_limitList;
    QLineEdit* m_connection;
};
