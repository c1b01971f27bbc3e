// SPDX-License-Identifier: MIT
// The "Results" window: the measurements a results store holds, filtered by their labels, the details of
// the one selected (instrument, connection, fit, log, labels, messages, times) and its readings drawn,
// which opens as the current measurement or is drawn over it. While shown it lists the store again every
// few seconds, so that runs measured elsewhere appear and a running run's readings grow as it measures.
#pragma once

#include "Messenger.h"
#include "StoredRecord.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCustomPlot;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTextBrowser;
class QTimer;

class ResultsWindow : public QWidget {
    Q_OBJECT
public:
    // A chosen measurement opened as the current one, as its run showed it.
    using OpenAction = std::function<void(const StoredRun& run)>;
    // A chosen measurement's log drawn over the current one.
    using LogAction = std::function<void(const std::string& logPath)>;

    ResultsWindow(Messenger& messenger, OpenAction open, LogAction overlay, QWidget* parent = nullptr);

    // Lists the store `url` names (none: says how to name one) under the filter typed.
    void showStore(const std::string& url);
    // Lists the store again under the filter typed; a filter that is not LABEL=VALUE is said.
    void refresh();

    // How often the shown window lists the store again, ms.
    static constexpr int kRefreshMs = 3000;

    // The details shown of the selected measurement, as plain text; empty while none is selected.
    QString detailsText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Lists the store again, keeping the measurement selected; a store that cannot be read now is said
    // on the window, not in a message box every few seconds.
    void relist(bool quiet);
    // Draws the readings of the measurement shown; none clears the plot.
    void drawReadings(const std::vector<StoredReading>& readings);
    // Shows the details of the measurement selected in the list, or none.
    void showDetails();
    // The selected measurement's run with its log, or none (with the reason said).
    std::optional<StoredRun> selectedRun();

    Messenger& m_messenger;
    OpenAction m_open;
    LogAction m_overlay;
    std::string m_url;
    QLabel* m_storeLabel;
    QLineEdit* m_filter;
    QTableWidget* m_table;
    QTextBrowser* m_details;
    QCustomPlot* m_readings;
    QTimer* m_refreshTimer;
    std::vector<StoredMeasurement> m_listed; // as listed, row by row
    QPushButton* m_openButton;
    QPushButton* m_overlayButton;
};
