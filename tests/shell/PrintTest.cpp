// SPDX-License-Identifier: MIT
// Printing: real prints of each page to PDF files.
#include "BathtubChart.h"
#include "ChartResultControl.h"
#include "MainWindow.h"
#include "MeasDataControl.h"
#include "ShellFakes.h"
#include "StatisticalResultsControl.h"
#include "TempDir.h"

#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Facts are read from the raw PDF bytes with text searches, not with a PDF parser.
struct PdfFacts {
    int pages = 0;
    double width = 0; // of the first page, points
    double height = 0;
};

PdfFacts readPdf(const std::string& path) {
    const QByteArray pdf = QByteArray::fromStdString(readFile(path));
    PdfFacts facts;
    // Each of the three patterns needs a newline, a space or a slash right after "/Type /Page", so
    // "/Type /Pages" nodes are never counted as pages.
    facts.pages =
        static_cast<int>(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page/"));
    // Only the first MediaBox with origin 0 0 is read, in points. If none matches, width and
    // height stay 0, so the orientation checks then fail.
    const QRegularExpression box(QStringLiteral("/MediaBox \\[\\s*0 0 ([0-9.]+) ([0-9.]+)\\s*\\]"));
    // fromLatin1 turns each byte into exactly one character, so the binary streams in the file
    // cannot disturb the match.
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
    if (m.hasMatch()) {
        facts.width = m.captured(1).toDouble();
        facts.height = m.captured(2).toDouble();
    }
    return facts;
}

class PrintTest : public ::testing::Test {
protected:
    // Before each test the window is sized, shown and loaded with the example log. The queued file
    // answer is what the read button's file dialog returns.
    PrintTest() {
        window.resize(1100, 760);
        window.show();
        f.dialogs.fileAnswers.push_back(std::string(QUINDLE_EXAMPLES_DIR) + "/eye-10G-rj2ps-dj15ps.txt");
        window.bathtubPage()->findChild<QPushButton*>("ReadFileButton")->click();
    }
    void click(QWidget* page, const char* name) { page->findChild<QPushButton*>(name)->click(); }

    ShellFixtureServices f;
    MainWindow window{f.services};
    InLockstep lockstep{window};
    // This gives direct write access to the session's state. showForSetUp must follow a change for
    // the pages to display it.
    ProgramState& state() { return window.host().sessionForSetUp().stateForSetUp(); }
    TempDir dir;
};

TEST_F(PrintTest, EachWindowPagePrintsOnOneLandscapePageAndTheChartReturnsToScreenColours) {
    const std::pair<QWidget*, int> pages[] = {{window.bathtubPage(), MainWindow::kBathtubTab},
                                              {window.resultsPage(), MainWindow::kResultsTab}};
    // The chart prints in its print colours, and only while printing.
    std::vector<bool> printColours;
    // The chart's colour mode is recorded as each printer dialog opens. The expected {true, false}
    // means print colours are on while the bathtub page prints and off while the results page
    // prints.
    f.dialogs.onPrinterDialog = [&] {
        printColours.push_back(window.bathtubPage()->chart()->printColours());
    };
    for (const auto& [page, tab] : pages) {
        window.tabs()->setCurrentIndex(tab);
        f.dialogs.pdfPath = dir.file("page" + std::to_string(tab) + ".pdf");
        click(page, "PrintButton");
        const PdfFacts pdf = readPdf(f.dialogs.pdfPath);
        EXPECT_EQ(pdf.pages, 1) << tab;
        // The window is 1100 by 760, which is wider than tall, so each page is expected on a
        // landscape sheet.
        EXPECT_GT(pdf.width, pdf.height) << tab; // the window is wider than tall
        EXPECT_EQ(f.dialogs.orientationOffered, QPageLayout::Landscape);
    }
    EXPECT_TRUE(f.messenger.messages().empty());
    EXPECT_EQ(printColours, (std::vector<bool>{true, false}));
    EXPECT_FALSE(window.bathtubPage()->chart()->printColours());
}

TEST_F(PrintTest, ATallWindowPrintsInPortrait) {
    // A height of twice the minimum width makes the window taller than wide, which turns the sheet
    // to portrait.
    window.resize(window.minimumSizeHint().width(), 2 * window.minimumSizeHint().width());
    ASSERT_GT(window.height(), window.width());
    window.tabs()->setCurrentIndex(MainWindow::kResultsTab);
    f.dialogs.pdfPath = dir.file("tall.pdf");
    click(window.resultsPage(), "PrintButton");
    const PdfFacts pdf = readPdf(f.dialogs.pdfPath);
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_LT(pdf.width, pdf.height);
}

TEST_F(PrintTest, ALongDataListingPrintsOnSeveralPages) {
    MeasurementRecord& r = state().record;
    // Each edge gets 150 points, 300 rows in all. The left delays rise from -100 and the right
    // ones fall from 100.
    r.leftPointCount = r.rightPointCount = 150;
    for (int i = 0; i < 150; ++i) {
        r.leftEdgePoints[i][0] = -100 + i;
        r.leftEdgePoints[i][1] = 1e-3;
        r.rightEdgePoints[i][0] = 100 - i;
        r.rightEdgePoints[i][1] = 1e-3;
    }
    window.host().showForSetUp();
    f.dialogs.pdfPath = dir.file("listing.pdf");
    click(window.dataPage(), "MeasPrintButton");
    EXPECT_TRUE(f.messenger.messages().empty());
    EXPECT_GE(readPdf(f.dialogs.pdfPath).pages, 3); // 306 lines

    // The few lines of the example fit one page.
    window.bathtubPage()->readLogFile(std::string(QUINDLE_EXAMPLES_DIR) + "/eye-10G-rj2ps-dj15ps.txt");
    f.dialogs.pdfPath = dir.file("short.pdf");
    click(window.dataPage(), "MeasPrintButton");
    EXPECT_EQ(readPdf(f.dialogs.pdfPath).pages, 1);
}

TEST_F(PrintTest, TheReportFromEitherPageHoldsSearchableFiguresAndPoints) {
    // pdftotext with -layout keeps the columns side by side, and "-" sends the text to standard
    // output. This lets the figure and point patterns match across whitespace.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    ASSERT_FALSE(pdftotext.isEmpty()) << "pdftotext is missing: install poppler-utils (build.sh does)";
    for (QWidget* page :
         {static_cast<QWidget*>(window.bathtubPage()), static_cast<QWidget*>(window.resultsPage())}) {
        f.dialogs.pdfPath = dir.file(page->objectName().toStdString() + ".pdf");
        click(page, "ReportButton");
        EXPECT_GT(readPdf(f.dialogs.pdfPath).pages, 0);
        QProcess convert;
        convert.start(pdftotext, {QStringLiteral("-layout"), QString::fromStdString(f.dialogs.pdfPath),
                                  QStringLiteral("-")});
        // The converter is given 20 seconds to finish.
        ASSERT_TRUE(convert.waitForFinished(20000));
        const QString text = QString::fromUtf8(convert.readAllStandardOutput());
        // 42.88 ps is the TJ shown for the example log. The following pattern is its first
        // left-edge row.
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("TJ \\(ps\\):\\s+42\\.88\\s"))))
            << text.toStdString();
        // The first point of the left edge: number, delay in ps and in UI, BER.
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("01\\s+-36\\s+0\\.1300\\s+7\\.44E-04"))));
        EXPECT_TRUE(text.contains(QStringLiteral("eye-10G-rj2ps-dj15ps.txt")));
    }
    EXPECT_TRUE(f.messenger.messages().empty());
    EXPECT_FALSE(window.bathtubPage()->chart()->printColours());
}

TEST_F(PrintTest, ACancelPrintsNothingAndSaysNothing) {
    // With no PDF path the printer dialog prints nothing. Five dialogs open, one per command, and
    // no message is shown.
    f.dialogs.pdfPath.clear();
    click(window.bathtubPage(), "PrintButton");
    click(window.resultsPage(), "PrintButton");
    click(window.dataPage(), "MeasPrintButton");
    click(window.bathtubPage(), "ReportButton");
    click(window.resultsPage(), "ReportButton");
    EXPECT_EQ(f.dialogs.printerDialogs, 5);
    EXPECT_TRUE(f.messenger.messages().empty());
    EXPECT_FALSE(window.bathtubPage()->chart()->printColours());
}

TEST_F(PrintTest, APrinterThatCannotStartReportsAFailure) {
    // The folder does not exist, so the printer cannot start. Each of the four commands reports
    // with its own text, and the listing and report add a detail after the colon.
    f.dialogs.pdfPath = dir.file("no-such-folder/page.pdf");
    click(window.bathtubPage(), "PrintButton");
    click(window.resultsPage(), "PrintButton");
    click(window.dataPage(), "MeasPrintButton");
    click(window.resultsPage(), "ReportButton");
    const std::vector<std::string> texts = f.messenger.texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Error in sending BathTub Curve Window to Printer");
    EXPECT_EQ(texts[1], "Error in sending Jitter Results Window to Printer");
    EXPECT_TRUE(texts[2].starts_with("Error in print operation: ")) << texts[2];
    EXPECT_TRUE(texts[3].starts_with("Error in printing the report: The printer could not start"))
        << texts[3];
    // The chart is back in screen colours even after a failed print.
    EXPECT_FALSE(window.bathtubPage()->chart()->printColours());
}

} // namespace
