// SPDX-License-Identifier: MIT
// The "Jitter Results" page.
#include "StatisticalResultsControl.h"

#include "CapturePrint.h"
#include "ExtrapolationDepth.h"
#include "IntervalText.h"
#include "NumberFormat.h"
#include "PageWidgets.h"
#include "ResultsTable.h"
#include "Sentence.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>

namespace {
// Each row names the caption label, gives its text and names the value label, in the order TJ, DJ,
// RJ sigma, Eye Opening. UpdateResults pairs row k with the k-th entry of its own ranges array, so
// reordering one list means reordering the other.
const char* const kIntervalRows[][3] = {
    {"SRTJIntervalLabel", "TJ (ps):", "SRTJIntervalValue"},
    {"SRDJIntervalLabel", "DJ (ps):", "SRDJIntervalValue"},
    {"SRRJSigmaIntervalLabel", "RJ sigma (ps):", "SRRJSigmaIntervalValue"},
    {"SREyeOpeningIntervalLabel", "Eye Opening (ps):", "SREyeOpeningIntervalValue"}};

// The best estimate's figures, in the order of kHeadlineNames: value label, interval label.
const char* const kBestRows[][2] = {{"SRBestTJValue", "SRBestTJInterval"},
                                    {"SRBestDJValue", "SRBestDJInterval"},
                                    {"SRBestRJSigmaValue", "SRBestRJSigmaInterval"},
                                    {"SRBestEyeOpeningValue", "SRBestEyeOpeningInterval"}};

// Each edge's goodness of fit and fitted density, left then right: caption and value label.
const char* const kEdgeQualityRows[2][3][2] = {{{"Chi-square (dof):", "SRChiSquareLeftValue"},
                                                {"p-value:", "SRPValueLeftValue"},
                                                {"Transition Density:", "SRDensityLeftValue"}},
                                               {{"Chi-square (dof):", "SRChiSquareRightValue"},
                                                {"p-value:", "SRPValueRightValue"},
                                                {"Transition Density:", "SRDensityRightValue"}}};

// Rows of the results table, by position, that each group of the page shows.
constexpr int kSetupRows[] = {0, 1, 2, 3, 4, 5, 6};
// These positions must follow the row order of resultsPageRows. rows.at throws std::out_of_range
// for any position past the end of the table.
constexpr int kJitterRows[] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
// The first is the optimum's delay and the second its BER; the constructor puts the note line
// between them.
constexpr int kOptimumRows[] = {19, 20};
// Four rows per edge, read by edgeGroup in this order: the second and third get the μ and σ
// symbols beside them.
constexpr int kLeftRows[] = {21, 22, 23, 24};
constexpr int kRightRows[] = {25, 26, 27, 28};
// The last row the page reads, so resultsPageRows must give at least 30 rows or the constructor
// throws.
constexpr int kTimeRow = 29;

// Derives the caption label's object name from the value label's by replacing every "Value" with
// "Label", e.g. "SRBestTJValue" becomes "SRBestTJLabel".
QString captionName(const std::string& valueName) {
    // replace changes every occurrence, so a name holding "Value" twice would have both replaced.
    QString name = QString::fromStdString(valueName);
    name.replace(QLatin1String("Value"), QLatin1String("Label"));
    return name;
}

// The table row supplies both the value label's name and the caption text. The QByteArray from
// toLatin1 lives only until the end of the full expression, so the const char* is valid only
// during this call.
void addRow(QGridLayout* grid, int row, const ResultsRow& r) {
    addValueRow(grid, row, 1, captionName(r.label).toLatin1().constData(), QString::fromStdString(r.caption),
                r.label.c_str());
}

// N is deduced from the array, so the loop visits each listed position once and lays out the rows
// in the listed order from grid row 0.
template <size_t N>
QGroupBox* group(const QString& title, const std::vector<ResultsRow>& rows, const int (&which)[N]) {
    auto* box = new QGroupBox(title);
    auto* grid = new QGridLayout(box);
    int row = 0;
    for (int i : which)
        addRow(grid, row++, rows.at(static_cast<size_t>(i)));
    // Column 2 takes any spare width in the group.
    grid->setColumnStretch(2, 1);
    return box;
}

// An edge's column: points, then mu and sigma with their Greek symbols (minus for the left edge, plus
// for the right), then the coefficient of determination.
QGroupBox* edgeGroup(const QString& title, const char* titleName, const std::vector<ResultsRow>& rows,
                     const int (&which)[4], const char* sign, const char* muName, const char* sigmaName) {
    // Untitled box: the edge's name is a bold label at row 0, spanning three columns, with its own
    // object name.
    auto* box = new QGroupBox;
    auto* grid = new QGridLayout(box);
    auto* heading = new QLabel(title);
    heading->setObjectName(QString::fromLatin1(titleName));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    grid->addWidget(heading, 0, 0, 1, 3);
    // Table rows go to grid rows 1 to 4. Only k 1 and 2 get a symbol in column 0: the Greek letter
    // followed by the sign, e.g. "μ-" and "σ-" for the left edge.
    for (int k = 0; k < 4; ++k) {
        addRow(grid, k + 1, rows.at(static_cast<size_t>(which[k])));
        if (k == 1 || k == 2) {
            auto* symbol =
                new QLabel(QString::fromUtf8(k == 1 ? "\u03bc" : "\u03c3") + QString::fromLatin1(sign));
            symbol->setObjectName(QString::fromLatin1(k == 1 ? muName : sigmaName));
            grid->addWidget(symbol, k + 1, 0);
        }
    }
    // How far below its lowest measured BER the edge is extrapolated to the limit.
    const bool left = QString::fromLatin1(titleName).startsWith(QLatin1String("Left"));
    // Left or right is decided by the prefix of titleName alone: "LeftEdgeLabel" selects the left
    // names and anything else the right. The extrapolation row is row 5, after the heading and the
    // four table rows.
    addValueRow(grid, 5, 1, left ? "SRExtrapLeftLabel" : "SRExtrapRightLabel",
                QStringLiteral("Extrapolated (decades):"), left ? "SRExtrapLeftValue" : "SRExtrapRightValue");
    // The chi-square, p-value and density rows take grid rows 6 to 8, from the half of
    // kEdgeQualityRows that matches the edge. Their caption names are derived the same way as in
    // captionName.
    int row = 6;
    for (const auto& [caption, name] : kEdgeQualityRows[left ? 0 : 1]) {
        QString captionLabel = QString::fromLatin1(name);
        captionLabel.replace(QLatin1String("Value"), QLatin1String("Label"));
        addValueRow(grid, row++, 1, captionLabel.toLatin1().constData(), QString::fromLatin1(caption), name);
    }
    grid->setColumnStretch(2, 1);
    return box;
}

} // namespace

// Builds every label and group once. Each value label is found by object name later, so the names
// here must match those that UpdateResults, showQuality and InitializeValues use.
StatisticalResultsControl::StatisticalResultsControl(ShellServices& services, const SessionHost& session,
                                                     QWidget* parent)
    : QWidget(parent), m_services(services), m_session(session) {
    setObjectName(QStringLiteral("StatisticalResultsControl"));
    // The captions and label names come from the results table itself, in its order.
    const std::vector<ResultsRow> rows = resultsPageRows(MeasurementRecord{}, FitResults{});

    auto* title = makeTitle("StatResultsLabel", QStringLiteral("Jitter Results"));

    // The optimum's delay, with "(BT Curve Intersection)" beneath its caption, then its BER.
    auto* optimum = new QGroupBox(QStringLiteral("Optimum Sampling Point"));
    auto* optimumGrid = new QGridLayout(optimum);
    // Grid row 0 holds the delay, row 1 the note, and row 2 the BER.
    addRow(optimumGrid, 0, rows.at(kOptimumRows[0]));
    auto* beneath = new QLabel(QStringLiteral("(BT Curve Intersection)"));
    beneath->setObjectName(QStringLiteral("OptDelayNoteLabel"));
    optimumGrid->addWidget(beneath, 1, 1);
    addRow(optimumGrid, 2, rows.at(kOptimumRows[1]));
    optimumGrid->setColumnStretch(2, 1);

    // Measurement time, then the fit method; the method's label is filled only by UpdateResults.
    auto* time = new QGridLayout;
    addRow(time, 0, rows.at(kTimeRow));
    addValueRow(time, 1, 1, "SRFitMethodLabel", QStringLiteral("Fit:"), "SRFitMethodValue");
    time->setColumnStretch(2, 1);

    // The 95 % intervals: a group of their own, with what they rest on.
    auto* intervals =
        new QGroupBox(QStringLiteral("95 % interval (covers %1)").arg(QLatin1String(kIntervalsCover)));
    intervals->setObjectName(QStringLiteral("IntervalGroup"));
    auto* intervalGrid = new QGridLayout(intervals);
    int intervalRow = 0;
    // These rows start at column 0, unlike addRow's column 1, so column 1 is the one that
    // stretches here. The note spans both columns on the row after the last interval, row 4.
    for (const auto& row : kIntervalRows)
        addValueRow(intervalGrid, intervalRow++, 0, row[0], QString::fromLatin1(row[1]), row[2]);
    auto* note = new QLabel;
    note->setObjectName(QStringLiteral("SRIntervalNote"));
    note->setWordWrap(true);
    intervalGrid->addWidget(note, intervalRow, 0, 1, 2);
    intervalGrid->setColumnStretch(1, 1);

    // The best estimate of the same points, so that the model's part of the figures shows: its fit, what
    // it assumes, and its figures with their intervals.
    auto* best = new QGroupBox(QStringLiteral("Best Estimate"));
    best->setObjectName(QStringLiteral("BestEstimateGroup"));
    // Its fit and what it assumes wrap across the group, in a grid of their own: a wrapped label that spans
    // columns is not always given all its lines.
    auto* bestColumn = new QVBoxLayout(best);
    auto* namesGrid = new QGridLayout;
    auto* bestGrid = new QGridLayout;
    bestColumn->addLayout(namesGrid);
    bestColumn->addLayout(bestGrid);
    // One counter runs through both grids, so bestGrid's rows are numbered from 2, after the two
    // rows of namesGrid.
    int bestRow = 0;
    for (const auto& [captionLabel, caption, valueLabel] :
         {std::tuple{"SRBestFitLabel", "Fit:", "SRBestFitValue"},
          std::tuple{"SRBestAssumesLabel", "Assumes:", "SRBestAssumesValue"}}) {
        QLabel* value =
            addValueRow(namesGrid, bestRow++, 0, captionLabel, QString::fromLatin1(caption), valueLabel);
        value->setWordWrap(true);
    }
    namesGrid->setColumnStretch(1, 1);
    // Caption k comes from kHeadlineNames[k], so kHeadlineNames needs at least four entries in the
    // order of kBestRows. The interval label goes in column 2 of the same row.
    for (size_t k = 0; k < std::size(kBestRows); ++k) {
        const QString caption = QString::fromStdString(capitalized(kHeadlineNames[k].caption));
        QString captionLabel = QString::fromLatin1(kBestRows[k][0]);
        captionLabel.replace(QLatin1String("Value"), QLatin1String("Label"));
        addValueRow(bestGrid, bestRow, 0, captionLabel.toLatin1().constData(), caption, kBestRows[k][0]);
        auto* range = new QLabel;
        range->setObjectName(QString::fromLatin1(kBestRows[k][1]));
        range->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Sized for a sample interval text, so the column keeps a fixed width as intervals of
        // different lengths are shown.
        range->setMinimumWidth(
            range->fontMetrics().horizontalAdvance(QStringLiteral("000.00 \u2013 000.00")));
        // chopped(1) drops the caption's last character before " 95 % interval" is appended.
        range->setAccessibleDescription(caption.chopped(1) + QStringLiteral(" 95 % interval"));
        bestGrid->addWidget(range, bestRow++, 2);
    }
    bestGrid->setColumnStretch(1, 1);

    // What qualifies the figures, without a box to click away.
    auto* warnings = new QLabel;
    warnings->setObjectName(QStringLiteral("SRFitWarnings"));
    warnings->setWordWrap(true);
    // Fixed text colour, set apart from the notes below.
    warnings->setStyleSheet(QStringLiteral("color: #b35900;"));

    // What the figures mean: information, not an alarm.
    auto* notes = new QLabel;
    notes->setObjectName(QStringLiteral("SRFitNotes"));
    notes->setWordWrap(true);
    // palette(mid) follows the current palette rather than a fixed colour.
    notes->setStyleSheet(QStringLiteral("color: palette(mid); font-style: italic;"));

    auto* left = new QVBoxLayout;
    left->addWidget(group(QStringLiteral("Setup"), rows, kSetupRows));
    left->addWidget(intervals);
    left->addWidget(best);
    left->addStretch();

    // Left and right edge groups sit side by side. Only the sign and the symbol label names differ
    // between them.
    auto* edges = new QHBoxLayout;
    edges->addWidget(edgeGroup(QStringLiteral("Left Edge"), "LeftEdgeLabel", rows, kLeftRows, "-",
                               "MuMinusLabel", "SigmaMinusLabel"));
    edges->addWidget(edgeGroup(QStringLiteral("\"Right\" Edge"), "RightEdgeLabel", rows, kRightRows, "+",
                               "MuPlusLabel", "SigmaPlusLabel"));
    auto* right = new QVBoxLayout;
    right->addWidget(group(QStringLiteral("Jitter"), rows, kJitterRows));
    right->addLayout(edges);
    right->addWidget(optimum);
    right->addLayout(time);
    right->addWidget(warnings);
    right->addWidget(notes);
    right->addStretch();

    // Equal stretch, so the two columns share the width evenly.
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    auto* print = makeButton(this, "PrintButton", QStringLiteral("Print Window"));
    auto* report = makeButton(this, "ReportButton", QStringLiteral("Print Report"));
    auto* help = makeButton(this, "JitterResultsHelp", QStringLiteral("Jitter Results Help"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addWidget(report);
    buttons->addStretch();
    buttons->addWidget(help);

    // Only the columns stretch, so the title stays at the top and the buttons at the bottom.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);

    // Rows close together, as in a table, so that the page fits a low window.
    for (QGridLayout* grid : findChildren<QGridLayout*>())
        grid->setVerticalSpacing(2);

    // Printed is emitted only when printMainWindow reports a printed page. A cancelled dialog or a
    // failure emits nothing.
    connect(print, &QPushButton::clicked, this, [this] {
        if (printMainWindow(*this, m_services.dialogs, m_services.messenger,
                            "Error in sending Jitter Results Window to Printer"))
            emit Printed(QStringLiteral("the Jitter Results window"));
    });
    // The click is only forwarded as a signal; this page prints no report of its own.
    connect(report, &QPushButton::clicked, this, &StatisticalResultsControl::SRPrintReport);
    connect(help, &QPushButton::clicked, this,
            [this] { m_services.help.showHelp(HelpViewer::kResultsPage); });
    // Runs last, once every named label exists, so each one is found and emptied.
    InitializeValues();
}

void StatisticalResultsControl::UpdateResults() {
    // Reads the shown session state on each call, so the page shows whatever state the session
    // shows at that moment.
    showRows(this, resultsPageRows(m_session.shown().state.record, m_session.shown().state.fit));
    const ExtrapolationDepth depth =
        extrapolationDepth(m_session.shown().state.record, m_session.shown().state.fit);
    // An unknown depth gives empty text rather than a number.
    const auto decades = [](const std::optional<double>& d) {
        return d ? formatGrouped(*d, 2) : std::string();
    };
    const FitIntervals& i = m_session.shown().state.intervals;
    // Same order as kIntervalRows, since both are indexed by k.
    const Interval* ranges[] = {&i.totalJitterPS, &i.deterministicJitterPS, &i.randomJitterSigmaPS,
                                &i.eyeOpeningPS};
    // While intervals are not available, each interval value is set to empty text.
    for (size_t k = 0; k < std::size(kIntervalRows); ++k)
        showRows(this, {{kIntervalRows[k][2], "", i.available ? intervalText(*ranges[k]) : ""}});
    // The note is shown whether or not intervals are available.
    showRows(this, {{"SRIntervalNote", "", intervalNote(i)}});
    showRows(this, {{"SRFitMethodValue", "Fit:", fitMethodName(m_session.shown().state.fitMethod)},
                    {"SRExtrapLeftValue", "", decades(depth.leftDecades)},
                    {"SRExtrapRightValue", "", decades(depth.rightDecades)}});
    // The best estimate, goodness of fit and warnings come from the same shown state.
    showQuality(m_session.shown().state);
}

void StatisticalResultsControl::showQuality(const ProgramState& state) {
    const BestEstimate& best = state.best;
    // With no best estimate, the fit shows "none" and the assumptions row shows the reason
    // instead.
    showRows(this, {{"SRBestFitValue", "", best.available ? fitMethodName(best.qualified.method) : "none"},
                    {"SRBestAssumesValue", "", best.available ? best.assumptions : best.reason}});
    const std::vector<HeadlineFigure> figures = headlineFigures(best.qualified);
    // The k < figures.size() check keeps figures[k] in range when fewer figures than rows come
    // back. A figure without an interval gets an empty interval label.
    for (size_t k = 0; k < std::size(kBestRows); ++k) {
        const bool shown = best.available && k < figures.size();
        showRows(this, {{kBestRows[k][0], "", shown ? formatGrouped(figures[k].value, 2) : ""},
                        {kBestRows[k][1], "",
                         shown && figures[k].interval ? intervalText(*figures[k].interval) : ""}});
    }
    // Index 0 is the left edge and 1 the right, matching the halves of kEdgeQualityRows.
    const EdgeGoodness* edges[] = {&state.goodness.left, &state.goodness.right};
    const double densities[] = {state.fit.leftDensity, state.fit.rightDensity};
    for (size_t e = 0; e < 2; ++e) {
        const EdgeGoodness& g = *edges[e];
        // The chi-square is shown with its degrees of freedom in parentheses. While goodness is
        // unknown, both of these rows are empty.
        showRows(this,
                 {{kEdgeQualityRows[e][0][1], "",
                   g.known ? formatGrouped(g.chiSquare, 2) + " (" + std::to_string(g.dof) + ")" : ""},
                  {kEdgeQualityRows[e][1][1], "", g.known ? pValueText(g.pValue) : ""},
                  {kEdgeQualityRows[e][2][1], "", densities[e] > 0 ? formatGrouped(densities[e], 3) : ""}});
        // Only the density-fitted fit finds a density; beside the other fits the row is left out.
        const QString valueName = QString::fromLatin1(kEdgeQualityRows[e][2][1]);
        QString captionName = valueName;
        captionName.replace(QLatin1String("Value"), QLatin1String("Label"));
        // A density of zero or less hides both caption and value. findChild returns null for a
        // missing name, and that label is skipped.
        for (const QString& name : {valueName, captionName})
            if (auto* label = findChild<QLabel*>(name))
                label->setVisible(densities[e] > 0);
    }
    // Each text becomes one line ending in a period, joined by newlines. An empty list gives empty
    // text.
    const auto sentences = [](const std::vector<std::string>& texts) {
        std::string text;
        for (const std::string& t : texts)
            text += (text.empty() ? "" : "\n") + capitalized(t) + ".";
        return text;
    };
    showRows(this, {{"SRFitWarnings", "", sentences(fitWarnings(state))},
                    {"SRFitNotes", "", sentences(fitNotes(state))}});
}

// The empty record and fit give the same row names the constructor built from.
void StatisticalResultsControl::InitializeValues() {
    for (const ResultsRow& r : resultsPageRows(MeasurementRecord{}, FitResults{}))
        clearValueLabels(this, {r.label.c_str()});
    // Labels that are not table rows and are filled separately, so they are emptied by name.
    clearValueLabels(this, {"SRFitMethodValue", "SRExtrapLeftValue", "SRExtrapRightValue", "SRIntervalNote",
                            "SRBestFitValue", "SRBestAssumesValue", "SRFitWarnings", "SRFitNotes"});
    for (const auto& row : kBestRows)
        clearValueLabels(this, {row[0], row[1]});
    // Only the value labels are cleared; the captions stay.
    for (const auto& edge : kEdgeQualityRows)
        for (const auto& row : edge)
            clearValueLabels(this, {row[1]});
    for (const auto& row : kIntervalRows)
        clearValueLabels(this, {row[2]});
}
