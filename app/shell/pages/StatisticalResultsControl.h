// SPDX-License-Identifier: MIT
// The "Jitter Results" page: the setup, the instrument and jitter figures, the optimum sampling point,
// the statistics of each edge's fit and the measurement time, as the record and the fit hold them.
#pragma once

#include "SessionHost.h"
#include "ShellServices.h"

#include <QWidget>

class StatisticalResultsControl : public QWidget {
    Q_OBJECT
public:
    StatisticalResultsControl(ShellServices& services, const SessionHost& session, QWidget* parent = nullptr);

    // Fills every value label from the record and the fit results.
    void UpdateResults();
    // Empties every value label.
    void InitializeValues();

signals:
    // "Print Report": the report is the bathtub page's, which holds the chart and the log it came from.
    void SRPrintReport();
    // `what` was printed ("the Jitter Results window").
    void Printed(const QString& what);

private:
    // The other fit's figures, each edge's goodness of fit and fitted density, and the fit's warnings.
    void showQuality(const ProgramState& state);

    ShellServices& m_services;
    const SessionHost& m_session;
};
