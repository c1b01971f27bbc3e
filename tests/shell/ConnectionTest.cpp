// SPDX-License-Identifier: MIT
// What the window shows of the connection, and the connection dialog's explicit choice of the address or
// the resource, its range and its keyboard.
#include "BenchConfig.h"
#include "BenchServer.h"
#include "BertConnectionDialog.h"
#include "ChartResultControl.h"
#include "JitterSetupControl.h"
#include "MainWindow.h"
#include "QtServices.h"
#include "ShellFakes.h"
#include "SimulatedBench.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

class ConnectionTest : public ::testing::Test {
protected:
    QString text(QWidget* page, const char* name) {
        auto* line = page->findChild<QLineEdit*>(QString::fromLatin1(name));
        return line != nullptr ? line->text() : page->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    // Both pages' connection key and the line in words beside it.
    std::vector<QString> shown() {
        return {text(window.setupPage(), "BertConnectionSetupTextBox"),
                text(window.setupPage(), "BertConnectionSetupDetail"),
                text(window.bathtubPage(), "BertConnectionChartTextBox"),
                text(window.bathtubPage(), "BertConnectionChartDetail")};
    }
    // Types `address` or `resource` and the key, then "Connect".
    void connectThrough(const QString& address, const QString& resource, const QString& key) {
        BertConnectionDialog dialog(window.host(), f.messenger);
        dialog.addressBox()->setText(address);
        dialog.resourceBox()->setText(resource);
        dialog.connectionBox()->setCurrentText(key);
        dialog.connectClicked();
    }

    ShellFixtureServices f;
    MainWindow window{f.services};
    InLockstep lockstep{window};
};

// After a connection over GPIB, over a LAN resource, and after one that failed, both pages show the key as
// it is and, beside it, the model, the address or resource and the identification, or what was tried.
TEST_F(ConnectionTest, BothPagesShowTheConnectionInUseInWords) {
    SimulatedBench served;
    placeDefaultBench(served);
    BenchServer server(served, 0, 0);
    std::atomic<bool> stop{false};
    std::thread serving([&] { server.serve([&] { return stop.load(); }); });
    const QString resource = QString::fromStdString(server.instruments().front().resource());
    const QString idn = QString::fromStdString(SimulatedInstrument::defaultIdentity(SimulatedModel::QX460));

    const struct {
        QString address, resource, key, words;
    } steps[] = {
        {"", "", "", "No instrument connected"},
        {"17", "", "QX460-GPIB", "QX460 at GPIB address 17, identified as \"" + idn + "\""},
        {"17", resource, "QX460-GPIB", "QX460 at " + resource + ", identified as \"" + idn + "\""},
        {"5", "", "QX460-GPIB", "No instrument connected; last tried GPIB address 5"},
    };
    for (const auto& step : steps) {
        if (!step.key.isEmpty())
            connectThrough(step.address, step.resource, step.key);
        const QString key = step.words.startsWith(QLatin1String("No")) ? "None" : step.key;
        EXPECT_EQ(shown(), (std::vector<QString>{key, step.words, key, step.words}))
            << step.words.toStdString();
    }
    stop = true;
    serving.join();
}

// The dialog opens on the address, with its range beside it; the field typed into is the choice, and
// Connect uses only the choice. An address outside the range marks the range and keeps the focus there.
TEST_F(ConnectionTest, TheDialogMakesTheAddressOrTheResourceAnExplicitChoice) {
    BertConnectionDialog dialog(window.host(), f.messenger);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), dialog.addressBox());
    auto* range = dialog.findChild<QLabel*>(QStringLiteral("GPIBAddressRangeLabel"));
    EXPECT_EQ(range->text(), "1 to 30");
    EXPECT_TRUE(dialog.addressChoice()->isChecked());

    const struct {
        QString address, resource;
        bool byResource;
    } typed[] = {{"17", "", false},
                 {"17", "TCPIP0::h::5025::SOCKET", true},
                 {"18", "TCPIP0::h::5025::SOCKET", false},
                 {"18", "", false}};
    for (const auto& t : typed) {
        dialog.addressBox()->setText(t.address);
        dialog.resourceBox()->setText(t.resource);
        EXPECT_EQ(dialog.resourceChoice()->isChecked(), t.byResource) << t.resource.toStdString();
        EXPECT_NE(dialog.addressChoice()->isChecked(), t.byResource);
    }
    // A resource left in its field while the address is the choice is not used: address 40 is refused.
    dialog.resourceBox()->setText(QStringLiteral("TCPIP0::h::5025::SOCKET"));
    dialog.addressChoice()->setChecked(true);
    dialog.addressBox()->setText(QStringLiteral("40"));
    dialog.connectClicked();
    EXPECT_EQ(f.messenger.texts(), std::vector<std::string>{"Illegal GPIB address: 40"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(range->styleSheet().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), dialog.addressBox());

    // Tab walks the fields in the order they read.
    std::vector<std::string> order;
    for (QWidget* w = dialog.addressChoice(); order.size() < 8; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            order.push_back(w->objectName().toStdString());
    EXPECT_EQ(order,
              (std::vector<std::string>{"Label1", "GPIBAddressTextBox", "ResourceLabel", "ResourceTextBox",
                                        "FindButton", "BertConnectionComboBox", "OKButton", "CancelButton"}));
}

} // namespace

namespace {

// However short the text, a message box is wide enough for its whole title and the title bar's buttons.
TEST(MessageBoxTitleTest, ABoxIsWideEnoughForItsTitle) {
    for (const char* title : {"Quindle", "Send command Error", "Initialize Error"}) {
        QMessageBox box(QMessageBox::Critical, QString::fromLatin1(title), QStringLiteral("0"),
                        QMessageBox::Ok);
        widenToTitle(box);
        box.show();
        QFont bold = box.font();
        bold.setBold(true);
        EXPECT_GT(box.width(), QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 100) << title;
    }
}

} // namespace
