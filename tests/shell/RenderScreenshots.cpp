// SPDX-License-Identifier: MIT
// Renders every page of the window after reading an example log, the first page of its printed report,
// the help window and the About box to PNG files, for the documentation: render_screenshots EXAMPLE_LOG
// OUTPUT_FOLDER [PRINT_FOLDER]. With a print folder, the bathtub page, the results page, the data listing and
// the report are also printed to PDF files there, to be looked at as they come off a printer.
#include "BathtubChart.h"
#include "BertConnectionDialog.h"
#include "ChartResultControl.h"
#include "HelpAbout.h"
#include "HelpWindow.h"
#include "JitterSetupControl.h"
#include "MainWindow.h"
#include "MeasDataControl.h"
#include "ResultStore.h"
#include "ResultsWindow.h"
#include "ShellFakes.h"
#include "StatisticalResultsControl.h"
#include "StoredRecord.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

bool save(QWidget& widget, const QString& folder, const char* name) {
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The first page of "Print Report" as a PDF viewer shows it, at 80 pixels per inch: printed to a PDF file
// through the page's button, then rendered by pdftoppm (poppler-utils).
bool saveReportPage(MainWindow& window, ScriptedDialogs& dialogs, const QString& folder) {
    const QTemporaryDir scratch;
    dialogs.pdfPath = scratch.filePath(QStringLiteral("report.pdf")).toStdString();
    window.bathtubPage()->findChild<QPushButton*>("ReportButton")->click();
    const QString png = QDir(folder).filePath(QStringLiteral("report-page1"));
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"),
                  QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                  QStringLiteral("-singlefile"), QString::fromStdString(dialogs.pdfPath), png});
    if (!render.waitForFinished(60000) || render.exitStatus() != QProcess::NormalExit ||
        render.exitCode() != 0) {
        std::fprintf(stderr, "cannot render the report with pdftoppm (poppler-utils): %s\n",
                     qPrintable(render.errorString()));
        return false;
    }
    std::printf("%s.png\n", qPrintable(png));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: render_screenshots EXAMPLE_LOG OUTPUT_FOLDER [PRINT_FOLDER]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    ShellFixtureServices fixture;
    MainWindow window(fixture.services);
    window.host().setLockstep(true);
    window.resize(1180, 800);
    window.show();
    window.openLogFile(argv[1]);
    if (!fixture.messenger.messages().empty())
        for (const auto& m : fixture.messenger.messages())
            std::fprintf(stderr, "message: %s\n", m.text.c_str());

    const char* const names[] = {"setup-page", "bathtub-page", "results-page", "data-page"};
    bool ok = true;
    for (int tab = 0; tab < 4; ++tab) {
        window.tabs()->setCurrentIndex(tab);
        ok = save(window, folder, names[tab]) && ok;
    }
    // The same pages on the least screen a bench offers.
    window.resize(1024, 700);
    for (int tab = 0; tab < 4; ++tab) {
        window.tabs()->setCurrentIndex(tab);
        ok = save(window, folder, (std::string(names[tab]) + "-1024").c_str()) && ok;
    }
    window.resize(1180, 800);
    window.tabs()->setCurrentIndex(MainWindow::kBathtubTab);
    window.bathtubPage()->chart()->setCursorTracking(true);
    window.bathtubPage()->chart()->trackCursorAt(0.2, 1e-6);
    ok = save(window, folder, "bathtub-cursor") && ok;
    window.bathtubPage()->chart()->setCursorTracking(false);
    window.bathtubPage()->findChild<QCheckBox*>("QScaleCheckbox")->setChecked(true);
    ok = save(window, folder, "bathtub-q-scale") && ok;
    window.bathtubPage()->findChild<QCheckBox*>("QScaleCheckbox")->setChecked(false);
    auto* errorBars = window.bathtubPage()->findChild<QCheckBox*>("ErrorBarsCheckbox");
    errorBars->setChecked(true);
    ok = save(window, folder, "bathtub-error-bars") && ok;
    errorBars->setChecked(false);
    // The other example drawn over this one.
    const std::string other = QFileInfo(QString::fromLocal8Bit(argv[1]))
                                  .dir()
                                  .filePath(QStringLiteral("eye-2G5-rj4ps-dj40ps.txt"))
                                  .toStdString();
    window.bathtubPage()->overlayFile(other);
    if (window.bathtubPage()->hasOverlay()) {
        ok = save(window, folder, "bathtub-overlay") && ok;
        window.bathtubPage()->clearOverlay();
    }
    window.bathtubPage()->chart()->setPrintColours(true);
    ok = save(window, folder, "bathtub-print-colours") && ok;
    window.bathtubPage()->chart()->setPrintColours(false);
    ok = saveReportPage(window, fixture.dialogs, folder) && ok;

    if (argc == 4) {
        const std::pair<const char*, QWidget*> prints[] = {{"PrintButton", window.bathtubPage()},
                                                           {"PrintButton", window.resultsPage()},
                                                           {"MeasPrintButton", window.dataPage()},
                                                           {"ReportButton", window.resultsPage()}};
        const char* const files[] = {"bathtub-page.pdf", "results-page.pdf", "data-listing.pdf",
                                     "report.pdf"};
        for (int i = 0; i < 4; ++i) {
            window.tabs()->setCurrentIndex(std::min(i + 1, 3));
            fixture.dialogs.pdfPath = QDir(QString::fromLocal8Bit(argv[3])).filePath(files[i]).toStdString();
            prints[i].second->findChild<QPushButton*>(prints[i].first)->click();
            std::printf("%s\n", fixture.dialogs.pdfPath.c_str());
        }
    }

    // A run on the simulated bench: part way through the right edge, and at its end.
    window.tabs()->setCurrentIndex(MainWindow::kSetupTab);
    window.setupPage()->findChild<QPushButton*>("BERTConnectionButton")->click();
    window.tabs()->setCurrentIndex(MainWindow::kBathtubTab);
    int points = 0;
    QObject::connect(window.bathtubPage(), &ChartResultControl::DataReady, [&] {
        if (window.host().shown().runActive() && ++points == 9)
            ok = save(window, folder, "bathtub-running") && ok;
    });
    window.bathtubPage()->findChild<QPushButton*>("Run1")->click();
    fixture.runTimer.fire();
    ok = save(window, folder, "bathtub-run-done") && ok;
    errorBars->setChecked(true);
    ok = save(window, folder, "bathtub-run-error-bars") && ok;
    errorBars->setChecked(false);

    {
        // The fictional tester of the examples, read with "Model File...".
        const std::string e40 =
            (std::filesystem::path(argv[1]).parent_path() / "models" / "tarn-e40.toml").string();
        BertConnectionDialog dialog(
            window.host(), fixture.messenger, nullptr, [] { return std::vector<DiscoveredInstrument>(); },
            [&e40](QWidget*) { return std::optional<std::string>(e40); }, {});
        dialog.show();
        ok = save(dialog, folder, "connection-dialog") && ok;
        // An instrument on a LAN, as serve-bench offers the QX460.
        dialog.resourceBox()->setText(QStringLiteral("TCPIP0::127.0.0.1::5025::SOCKET"));
        ok = save(dialog, folder, "connection-dialog-lan") && ok;
        dialog.resourceBox()->clear();
        dialog.addressBox()->setText(QStringLiteral("20"));
        dialog.modelFileClicked();
        ok = save(dialog, folder, "connection-dialog-described") && ok;
    }

    {
        // The example's own figures, stored as three lanes at two temperatures.
        QTemporaryDir storeDir;
        const std::string db = QDir(storeDir.path()).filePath(QStringLiteral("quindle.db")).toStdString();
        window.openLogFile(argv[1]);
        const std::unique_ptr<ResultStore> store = openResultStore(db);
        for (const char* temperature : {"25", "85"})
            for (const char* lane : {"0", "1", "2"}) {
                StoredMeasurement m =
                    storedMeasurementOf(window.host().sessionForSetUp().state(), {}, {}, {}, argv[1], {});
                m.labels = {{"dut", "board 7"}, {"lane", lane}, {"temperature", temperature}};
                m.model = "QX460";
                m.instrumentIdentity = "Corvane Technologies, QX460,SN46000117,FW1.8";
                m.connectionType = "GPIB";
                m.address = "17";
                m.startedAt =
                    std::string("2026-12-09T05:") + (temperature[0] == '2' ? "1" : "3") + lane + ":07.120Z";
                m.endedAt = m.startedAt.substr(0, 17) + "31.480Z";
                store->add(m);
            }
        // A fourth lane measuring on another bench: its readings so far, the right edge yet to come.
        StoredMeasurement running;
        running.labels = {{"dut", "board 7"}, {"lane", "3"}, {"temperature", "85"}};
        running.model = "QX460";
        running.address = "17";
        running.startedAt = "2026-12-09T05:34:07.120Z";
        const RunHold hold = store->startRun(running, "bench2:4211", 3600);
        const MeasurementRecord& record = window.host().sessionForSetUp().state().record;
        std::vector<StoredReading> readings;
        for (int i = 0; i < record.leftPointCount; ++i)
            readings.push_back({"left", i, record.leftEdgePoints[i][0], record.leftEdgePoints[i][1], "delta",
                                "accepted", 0.5, std::nullopt, std::nullopt});
        store->renewLease(hold, 3600, 94, readings);
        window.setResultsStore(db);
        window.showResults();
        // The running run's details and readings under the list.
        window.resultsWindow()->findChild<QTableWidget*>(QStringLiteral("ResultsTable"))->selectRow(6);
        ok = save(*window.resultsWindow(), folder, "results-window-running") && ok;
        // The details of a run at 85 degrees under the list.
        window.resultsWindow()->findChild<QTableWidget*>(QStringLiteral("ResultsTable"))->selectRow(3);
        ok = save(*window.resultsWindow(), folder, "results-window") && ok;
        window.resultsWindow()->close();
    }

    HelpWindow help;
    help.showHelp(HelpViewer::kBathtubPage);
    ok = save(help, folder, "help-window") && ok;
    HelpAbout about;
    about.show();
    ok = save(about, folder, "about-box") && ok;
    return ok ? 0 : 1;
}
