// SPDX-License-Identifier: MIT
// The "Results" window: the measurements a results store holds, filtered by their labels, the details of
// the one selected (instrument, connection, fit, log, labels, messages, times), which opens as the current
// measurement or is drawn over it.
#pragma once

#include "Messenger.h"
#include "StoredRecord.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTextBrowser;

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

    // The details shown of the selected measurement, as plain text; empty while none is selected.
    QString detailsText() const;

private:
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
    std::vector<StoredMeasurement> m_listed; // as listed, row by row
    QPushButton* m_openButton;
    QPushButton* m_overlayButton;
};
