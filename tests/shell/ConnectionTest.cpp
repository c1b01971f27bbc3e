// SPDX-License-Identifier: MIT
// The connection as the pages show it, the dialog's choice of address or resource, and message box titles.
#include "BenchConfig.h"
#include "BenchServer.h"
#include "ChartResultControl.h"
#include "JitterSetupControl.h"
#include "MainWindow.h"
#include "QtServices.h"
#include "ShellFakes.h"
#include "TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

// Over GPIB, over a LAN resource and after a failed try, both pages show the key and the connection in words.
TEST(ConnectionTest, BothPagesShowTheConnectionInUseInWords) {
    ShellFixtureServices f;
    MainWindow window{f.services};
    InLockstep lockstep{window};
    SimulatedBench served;
    placeDefaultBench(served);
    BenchServer server(served, 0, 0);
    std::atomic<bool> stop{false};
    std::thread serving([&] { server.serve([&] { return stop.load(); }); });
    const QString lan = QString::fromStdString(server.instruments().front().resource());
    const QString idn = ", identified as \"Corvane Technologies, QX460,SN46000117,FW1.8\"";
    for (const auto& [address, resource, words] :
         {std::array<QString, 3>{"17", "", "QX460 at GPIB address 17" + idn},
          {"17", lan, "QX460 at " + lan + idn},
          {"5", "", "No instrument connected; last tried GPIB address 5"}}) {
        BertConnectionDialog dialog(window.host(), f.messenger);
        dialog.addressBox()->setText(address);
        dialog.resourceBox()->setText(resource);
        dialog.connectClicked();
        const QString key = words.startsWith('N') ? "None" : "QX460-GPIB";
        EXPECT_EQ(window.setupPage()->findChild<QLineEdit*>("BertConnectionSetupTextBox")->text(), key);
        EXPECT_EQ(window.bathtubPage()->findChild<QLineEdit*>("BertConnectionChartTextBox")->text(), key);
        EXPECT_EQ(window.setupPage()->findChild<QLabel*>("BertConnectionSetupDetail")->text(), words);
        EXPECT_EQ(window.bathtubPage()->findChild<QLabel*>("BertConnectionChartDetail")->text(), words);
    }
    stop = true;
    serving.join();
}

// The dialog opens on the address; the field typed into is the choice and Connect uses only it; an address
// out of range marks the range beside it and keeps the focus. Tab reads the dialog in order.
TEST(ConnectionTest, TheDialogMakesTheAddressOrTheResourceAnExplicitChoice) {
    ShellFixtureServices f;
    MainWindow window{f.services};
    BertConnectionDialog dialog(window.host(), f.messenger);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    EXPECT_EQ(QApplication::focusWidget(), dialog.addressBox());
    dialog.resourceBox()->setText(QStringLiteral("T::h::1::SOCKET"));
    EXPECT_TRUE(dialog.resourceChoice()->isChecked());
    dialog.addressBox()->setText(QStringLiteral("40")); // the resource left in its field is not used
    dialog.connectClicked();
    EXPECT_EQ(f.messenger.texts(), std::vector<std::string>{"Illegal GPIB address: 40"});
    EXPECT_FALSE(dialog.findChild<QLabel*>("GPIBAddressRangeLabel")->styleSheet().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), dialog.addressBox());
    std::vector<std::string> order;
    for (QWidget* w = dialog.addressChoice(); order.size() < 9; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            order.push_back(w->objectName().toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"Label1", "GPIBAddressTextBox", "ResourceLabel",
                                               "ResourceTextBox", "FindButton", "BertConnectionComboBox",
                                               "ModelFileButton", "OKButton", "CancelButton"}));
}

// The models folder's descriptions are listed after the built-in models, and one that cannot be used is
// said with its file and line; "Model File..." enters a description and chooses it, or says why not.
TEST(ConnectionTest, DescriptionsComeFromTheModelsFolderAndModelFile) {
    ShellFixtureServices f;
    MainWindow window{f.services};
    TempDir folder;
    std::filesystem::copy_file(QUINDLE_EXAMPLES_DIR "/models/tarn-e40.toml", folder.file("tarn-e40.toml"));
    writeFile(folder.file("broken.toml"), "name = \"B\"\nspeed = 3\n");
    std::optional<std::string> picked = QUINDLE_EXAMPLES_DIR "/models/qx316.toml";
    BertConnectionDialog dialog(
        window.host(), f.messenger, nullptr, [] { return std::vector<DiscoveredInstrument>(); },
        [&picked](QWidget*) { return picked; }, folder.file(""));
    ASSERT_EQ(f.messenger.texts().size(), 1u);
    EXPECT_TRUE(f.messenger.texts()[0].starts_with("Not listed, as the description cannot be used:\r\n" +
                                                   folder.file("broken.toml") + ":2: "))
        << f.messenger.texts()[0];
    QComboBox* list = dialog.connectionBox();
    EXPECT_EQ(list->currentText(), "QX460-GPIB");
    EXPECT_GE(list->findText(QStringLiteral("E40 (tarn-e40.toml)")), 3); // after the built-in models
    dialog.modelFileClicked();
    EXPECT_EQ(list->currentText(), "QX316 (qx316.toml)");
    picked = folder.file("broken.toml");
    dialog.modelFileClicked();
    EXPECT_EQ(list->currentText(), "QX316 (qx316.toml)");
    ASSERT_EQ(f.messenger.texts().size(), 2u);
    EXPECT_TRUE(f.messenger.texts()[1].starts_with("The model file cannot be used:\r\n"));
}

// However short its text, a message box is wide enough for its whole title and the title bar's buttons.
TEST(ConnectionTest, AMessageBoxIsWideEnoughForItsTitle) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Send command Error"), QStringLiteral("0"));
    widenToTitle(box);
    box.show();
    EXPECT_GT(box.width(), box.fontMetrics().horizontalAdvance(box.windowTitle()) + 120);
}
