// SPDX-License-Identifier: MIT
// The "Results" window.
#include "ResultsWindow.h"

#include "ResultStore.h"
#include "ResultsListing.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <qcustomplot.h>
#include <stdexcept>

// Nothing is listed until showStore names a store. Open hands the whole selected run to `open`;
// Overlay passes only its log path to `overlay`.
ResultsWindow::ResultsWindow(Messenger& messenger, OpenAction open, LogAction overlay, QWidget* parent)
    : QWidget(parent, Qt::Window), m_messenger(messenger), m_open(std::move(open)),
      m_overlay(std::move(overlay)) {
    setObjectName(QStringLiteral("ResultsWindow"));
    setWindowTitle(QStringLiteral("Results"));
    m_storeLabel = new QLabel;
    m_storeLabel->setObjectName(QStringLiteral("ResultsStoreLabel"));
    m_storeLabel->setWordWrap(true);
    m_filter = new QLineEdit;
    m_filter->setObjectName(QStringLiteral("ResultsFilterEdit"));
    m_filter->setAccessibleName(QStringLiteral("Filter"));
    m_filter->setPlaceholderText(QStringLiteral("LABEL=VALUE ..., e.g. lane=0 temperature=85"));
    auto* apply = new QPushButton(QStringLiteral("Filter"));
    apply->setObjectName(QStringLiteral("ResultsFilterButton"));
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("Labels:")));
    filterRow->addWidget(m_filter, 1);
    filterRow->addWidget(apply);

    // The headings come from resultsColumns and each row's cells from resultsRow, so the column
    // count is set once here from the headings.
    const std::vector<std::string> columns = resultsColumns();
    m_table = new QTableWidget(0, static_cast<int>(columns.size()));
    m_table->setObjectName(QStringLiteral("ResultsTable"));
    QStringList headings;
    for (const std::string& c : columns)
        headings << QString::fromStdString(c);
    m_table->setHorizontalHeaderLabels(headings);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column 2 takes the spare width, and every other column fits its contents.
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);

    m_openButton = new QPushButton(QStringLiteral("Open"));
    m_openButton->setObjectName(QStringLiteral("ResultsOpenButton"));
    m_overlayButton = new QPushButton(QStringLiteral("Overlay"));
    m_overlayButton->setObjectName(QStringLiteral("ResultsOverlayButton"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("ResultsCloseButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_openButton);
    buttons->addWidget(m_overlayButton);
    buttons->addStretch();
    buttons->addWidget(close);

    // The selected measurement's details under the list; long paths and messages wrap anywhere.
    auto* detailsBox = new QGroupBox(QStringLiteral("Details"));
    detailsBox->setObjectName(QStringLiteral("ResultsDetailsGroup"));
    m_details = new QTextBrowser;
    m_details->setObjectName(QStringLiteral("ResultsDetailsText"));
    m_details->setAccessibleName(QStringLiteral("Details"));
    m_details->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_details->setPlaceholderText(QStringLiteral("Select a measurement to see where it comes from."));
    auto* detailsLayout = new QVBoxLayout(detailsBox);
    detailsLayout->addWidget(m_details);

    // Its readings beside the details: BER against delay, each edge's accepted readings in a colour of
    // its own, the readings the run did not keep in grey.
    auto* readingsBox = new QGroupBox(QStringLiteral("Readings"));
    readingsBox->setObjectName(QStringLiteral("ResultsReadingsGroup"));
    m_readings = new QCustomPlot;
    m_readings->setObjectName(QStringLiteral("ResultsReadingsPlot"));
    m_readings->setMinimumSize(240, 160);
    m_readings->xAxis->setLabel(QStringLiteral("Delay (ps)"));
    m_readings->yAxis->setLabel(QStringLiteral("BER"));
    m_readings->yAxis->setScaleType(QCPAxis::stLogarithmic);
    m_readings->yAxis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
    m_readings->yAxis->setNumberFormat(QStringLiteral("eb"));
    m_readings->yAxis->setNumberPrecision(0);
    // Three graphs are added in a fixed order that drawReadings indexes by number: 0 blue, 1 red,
    // 2 grey.
    for (const QColor& colour : {QColor(0, 90, 200), QColor(200, 40, 40), QColor(150, 150, 150)}) {
        QCPGraph* graph = m_readings->addGraph();
        graph->setLineStyle(QCPGraph::lsNone);
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, 5));
    }
    auto* readingsLayout = new QVBoxLayout(readingsBox);
    readingsLayout->addWidget(m_readings);
    auto* below = new QSplitter(Qt::Horizontal);
    below->setChildrenCollapsible(false);
    below->addWidget(detailsBox);
    below->addWidget(readingsBox);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("ResultsSplitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(m_table);
    splitter->addWidget(below);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(QStringLiteral("ResultsRefreshTimer"));
    m_refreshTimer->setInterval(kRefreshMs);
    // Timer ticks relist quietly, so a failed read keeps the rows shown and only rewrites the
    // store label.
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { relist(true); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_storeLabel);
    layout->addLayout(filterRow);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    connect(apply, &QPushButton::clicked, this, &ResultsWindow::refresh);
    connect(m_filter, &QLineEdit::returnPressed, this, &ResultsWindow::refresh);
    // Closing hides the window, which triggers hideEvent and stops the timer.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &ResultsWindow::showDetails);
    connect(m_openButton, &QPushButton::clicked, this, [this] {
        if (const std::optional<StoredRun> run = selectedRun())
            m_open(*run);
    });
    connect(m_overlayButton, &QPushButton::clicked, this, [this] {
        if (const std::optional<StoredRun> run = selectedRun())
            m_overlay(run->logPath);
    });
    resize(900, 640);
}

// Every later refresh, by button, Enter or timer, reads this URL. An empty one lists nothing and
// says so on the label.
void ResultsWindow::showStore(const std::string& url) {
    m_url = url;
    refresh();
}

void ResultsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Relisting every kRefreshMs happens only while the window is visible; hideEvent stops it
    // again.
    m_refreshTimer->start();
}

void ResultsWindow::hideEvent(QHideEvent* event) {
    m_refreshTimer->stop();
    QWidget::hideEvent(event);
}

// This is the explicit refresh, from Filter or Enter. Unlike a timer tick, a failure here clears
// the list and is reported through the messenger.
void ResultsWindow::refresh() {
    relist(false);
}

// The store is reopened on each call, and the table is rebuilt while keeping the chosen
// measurement and the scroll position.
void ResultsWindow::relist(bool quiet) {
    // The selection is remembered by id, not row, because a new listing may move the same
    // measurement to another row. An id of 0 stands for no selection.
    const int selectedRow = m_table->selectedItems().isEmpty() ? -1 : m_table->currentRow();
    const int64_t selected = selectedRow >= 0 && selectedRow < static_cast<int>(m_listed.size())
                                 ? m_listed[static_cast<size_t>(selectedRow)].id
                                 : 0;
    const int scrolled = m_table->verticalScrollBar()->value();
    // Rows are removed with signals blocked, so no selection change fires per row. showDetails is
    // then called once to empty the details and plot.
    const auto clear = [this] {
        {
            const QSignalBlocker blocker(m_table);
            m_table->setRowCount(0);
        }
        m_listed.clear();
        showDetails();
    };
    if (m_url.empty()) {
        clear();
        m_storeLabel->setText(QStringLiteral("No results store: name one on the Jitter Setup page."));
        return;
    }
    std::vector<StoredMeasurement> listed;
    try {
        // A malformed filter and an unreadable store both throw, so both land in the same catch.
        const StoreFilter filter = labelFilter(m_filter->text().toStdString());
        std::unique_ptr<ResultStore> store = openStoreForReading(m_url);
        m_storeLabel->setText(QString::fromStdString(store->description()));
        listed = store->list(filter);
    } catch (const std::exception& e) {
        // Looked at again by itself: what was listed stays, and the reason goes on the window.
        if (quiet) {
            m_storeLabel->setText(
                QStringLiteral("Could not list the results again: %1").arg(QString::fromStdString(e.what())));
            return;
        }
        clear();
        m_messenger.showMessage(std::string("Error in listing the results: ") + e.what());
        return;
    }
    // Signals stay blocked while rows are built and one is reselected. The explicit showDetails at
    // the end then runs once, after the table is complete.
    const QSignalBlocker blocker(m_table);
    m_table->clearSelection();
    m_listed = listed;
    m_table->setRowCount(static_cast<int>(listed.size()));
    for (int row = 0; row < static_cast<int>(listed.size()); ++row) {
        const std::vector<std::string> cells = resultsRow(listed[static_cast<size_t>(row)]);
        for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
            auto* item = new QTableWidgetItem(QString::fromStdString(cells[static_cast<size_t>(column)]));
            // Column 0 and columns 5 onwards are right-aligned.
            if (column == 0 || column >= 5) // the id and the figures
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(row, column, item);
        }
        // If measurement 42 was selected on row 3 and now lists on row 5, row 5 is selected. If 42
        // is gone, nothing is selected and the details clear.
        if (selected != 0 && listed[static_cast<size_t>(row)].id == selected)
            m_table->selectRow(row);
    }
    // The scroll position is restored after the rows are filled. If the list shrank, the scroll
    // bar clamps the old value to its new maximum.
    m_table->verticalScrollBar()->setValue(scrolled);
    showDetails();
}

// The row's id is looked up in the store again, not in m_listed, so the caller gets the
// measurement as stored now. Its log path comes from storedLogPath and the system temp folder.
std::optional<StoredRun> ResultsWindow::selectedRun() {
    const int row = m_table->currentRow();
    // With no current row, or no item in its id column, the user is warned and none is returned.
    // Open and Overlay then do nothing.
    if (row < 0 || m_table->item(row, 0) == nullptr) {
        m_messenger.showMessage("Choose a measurement in the list first.", {}, Severity::Warning);
        return std::nullopt;
    }
    try {
        const std::optional<StoredMeasurement> m =
            openStoreForReading(m_url)->find(m_table->item(row, 0)->text().toLongLong());
        // A measurement deleted since the listing is reported as an error naming its id, like any
        // failure to read the store.
        if (!m)
            throw std::runtime_error("the store no longer holds measurement " +
                                     m_table->item(row, 0)->text().toStdString());
        return storedRunOf(*m, storedLogPath(*m, QDir::tempPath().toStdString()));
    } catch (const std::exception& e) {
        m_messenger.showMessage(std::string("Error in reading the stored measurement: ") + e.what());
        return std::nullopt;
    }
}

void ResultsWindow::showDetails() {
    const int row = m_table->currentRow();
    // The row must be both selected and inside m_listed. A current row without a selection, as
    // after clearSelection, shows nothing.
    if (m_table->selectedItems().isEmpty() || row < 0 || row >= static_cast<int>(m_listed.size())) {
        m_details->clear();
        drawReadings({});
        return;
    }
    // As the store holds it now, with its readings; as listed when it cannot be read again.
    StoredMeasurement shown = m_listed[static_cast<size_t>(row)];
    try {
        if (std::optional<StoredMeasurement> now = openStoreForReading(m_url)->find(shown.id))
            shown = std::move(*now);
    } catch (const std::exception&) {
        // The listing's summary, without readings: the next look tries again.
    }
    // The plot is drawn even from the fallback summary; with no readings, drawReadings shows its
    // empty default axes.
    drawReadings(shown.readings);
    // One paragraph a detail, its caption in bold; the messages one line each.
    QString html;
    // Captions and text are HTML-escaped so < or & show literally. Newlines are turned into <br>
    // only after escaping, so the tag itself survives.
    for (const ResultsDetail& d : resultsDetails(shown))
        html += QStringLiteral("<p style=\"margin: 0 0 3px 0\"><b>%1:</b> %2</p>")
                    .arg(QString::fromStdString(d.caption).toHtmlEscaped(),
                         QString::fromStdString(d.text).toHtmlEscaped().replace(QLatin1Char('\n'),
                                                                                QStringLiteral("<br>")));
    m_details->setHtml(html);
}

QString ResultsWindow::detailsText() const {
    return m_details->toPlainText();
}

// Readings are sorted into the three graphs set up in the constructor, each graph's data is
// replaced, and the axes are fitted.
void ResultsWindow::drawReadings(const std::vector<StoredReading>& readings) {
    std::array<QVector<double>, 3> delays, bers;
    for (const StoredReading& r : readings) {
        // Writing !(ber > 0) also drops NaN, which a test of ber <= 0 would let through.
        if (!(r.ber > 0))
            continue; // no point on a logarithmic axis
        // A reading whose verdict is not "accepted" goes to grey graph 2, whatever its edge. An
        // accepted "left" reading goes to graph 0, and an accepted reading with any other edge
        // goes to graph 1.
        const size_t graph = r.verdict != "accepted" ? 2 : r.edge == "left" ? 0 : 1;
        delays[graph].push_back(r.delayPS);
        bers[graph].push_back(r.ber);
    }
    for (size_t g = 0; g < delays.size(); ++g)
        m_readings->graph(static_cast<int>(g))->setData(delays[g], bers[g]);
    m_readings->rescaleAxes();
    // With nothing plotted, fixed ranges of 0 to 100 ps and 1e-12 to 1 replace what rescaleAxes
    // would give from no data.
    if (delays[0].isEmpty() && delays[1].isEmpty() && delays[2].isEmpty()) {
        m_readings->xAxis->setRange(0, 100);
        m_readings->yAxis->setRange(1e-12, 1);
    } else {
        // Room around the outermost points; a decade more of BER either way.
        m_readings->xAxis->scaleRange(1.1);
        // Points from 10 to 30 ps widen to about 9 to 31. A BER range of 1e-9 to 1e-6 becomes
        // 1e-10 to 1e-5, and the upper end is never above 1.
        const QCPRange ber = m_readings->yAxis->range();
        m_readings->yAxis->setRange(ber.lower / 10, std::min(1.0, ber.upper * 10));
    }
    m_readings->replot();
}
