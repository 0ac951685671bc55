// The converter program as a whole, offscreen: what its start-up switches on, and how the
// main window answers the data module's update run (busy state, reload, refreshes).

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSystemTrayIcon>
#include <QTimer>

#include <memory>
#include <string>

#include "ConverterNumbers.h"
#include "ConverterTestSupport.h"
#include "DmTestSupport.h"
#include "MessageNumbers.h"
#include "PlugginMan.h"
#include "QtCalendar.h"
#include "VMRConfigForm.h"
#include "VMRPropertiesForm.h"
#include "ui_VMRConfigForm.h"

namespace vemra::test {
namespace {

// Each test starts with a fully started converter built from the shipped folder; later tests reach
// the module through the global dm and the windows through VMRConfig and CurrencyConverter.
class ProgramWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // With the first-update variable cleared, the start-up timer keeps its design interval,
        // which the first test checks.
        home.env.Set("VEMRA_FIRST_UPDATE_MS", std::nullopt);
        // Assertions stop the test before Start() if the layout failed, and report the layout
        // error text.
        ASSERT_TRUE(home.laidOut) << home.layoutError;
        ASSERT_EQ(home.Start(), startresult::Started) << home.shown;
        w = home.window.get();
        dm->ConnectionTest = [] { return false; };  // a run that fires here stays offline
    }
    ConverterHome home{VEMRA_SHIPPED_DIR};
    // Borrowed from home.window, so it is valid only while home lives.
    TVMRConverter* w = nullptr;
};

TEST_F(ProgramWiringTest, StartUpArmsTheUpdateTimerWithItsFirstInterval) {
    ASSERT_NE(dm->Updater, nullptr);
    EXPECT_TRUE(dm->Updater->isActive());
    EXPECT_EQ(dm->Updater->interval(), Tdm::kUpdaterDesignInterval);
    // The data module reaches the main window only through this IAppWindows pointer, so it must be
    // the same object.
    EXPECT_EQ(dm->AppWindows(), static_cast<IAppWindows*>(w));
}

// This is a plain test because the fixture's home would start successfully; this one needs a home
// with no installation.
TEST(ProgramWiringFailedStart, AFailedStartLeavesTheUpdateTimerOff) {
    App();
    TempFolder empty{"vemra-noinstall"};
    ScopedEnv env;
    PointHomeAt(env, empty.path());
    // Show is swapped for a no-op so the failed start opens no dialog; the saved copy is put back
    // after the block.
    const TStartupDialogs saved = StartupDialogs;
    StartupDialogs.Show = [](const std::string&) {};
    {
        Tdm module;
        dm = &module;
        // Constructing the window runs start-up, which sets InitResult.
        TVMRConverter window;
        EXPECT_EQ(InitResult, startresult::NoInstallation);
        EXPECT_FALSE(module.Updater->isActive());
        // The global is reset before the module leaves scope, so dm never points at a destroyed
        // module.
        dm = nullptr;
    }
    StartupDialogs = saved;
}

TEST_F(ProgramWiringTest, TheMainWindowAnswersWhatTheUpdateRunAsks) {
    IAppWindows& windows = *w;
    EXPECT_EQ(windows.RateConverter(), CurrencyConverter);
    EXPECT_EQ(windows.MainWindowMode(), 0);
    // The mode goes from 0 to 2 only after the show command.
    w->WMVmrCommand(cmd::ShowWindow, 0);
    EXPECT_EQ(windows.MainWindowMode(), 2);
    EXPECT_EQ(windows.OptionsWindow(), static_cast<QWidget*>(VMRConfig));
    EXPECT_EQ(windows.LanguageList(), VMRConfig->ui->cbLang);

    // The currency lists come back with the selected pair, the count line and the tray tip
    // with the loaded rates.
    const QString from = w->CBINN->currentText();
    const QString to = w->CBOUT->currentText();
    const QString count = w->lbNumDiv->text();
    const QString tip = w->TrayIcon->toolTip();
    ASSERT_FALSE(from.isEmpty());
    // The outputs are emptied first, so equal values afterwards prove ShowLoadedRates rebuilt
    // them.
    w->CBINN->clear();
    w->CBOUT->clear();
    w->lbNumDiv->clear();
    w->TrayIcon->setToolTip(QString());
    windows.ShowLoadedRates();
    EXPECT_EQ(w->CBINN->currentText(), from);
    EXPECT_EQ(w->CBOUT->currentText(), to);
    EXPECT_EQ(w->lbNumDiv->text(), count);
    EXPECT_EQ(w->TrayIcon->toolTip(), tip);

    // The rate-source page shows the current source's value again.
    VMRConfig->ui->cbUpdProperties->setCurrentRow(0);
    const QString value = VMRConfig->ui->EUpdValue->text();
    VMRConfig->ui->EUpdValue->setText(QStringLiteral("stale"));
    windows.RefreshRateSourcePage();
    EXPECT_EQ(VMRConfig->ui->EUpdValue->text(), value);
}

TEST_F(ProgramWiringTest, ThePropertiesWindowIsVisibleOnlyWhileShownAndExistsUntilClosed) {
    IAppWindows& windows = *w;
    EXPECT_EQ(windows.VisiblePropertiesWindow(), nullptr);
    // With no properties window open, the call must succeed and leave that window alone.
    windows.ShowLoadedRates();  // none open: nothing to do for it
    TVMRProperties* properties = OpenPropertiesWindow(VMRConfig);
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(windows.VisiblePropertiesWindow(), static_cast<QWidget*>(properties));
    // Reloading rates must not reset the calendar's date in an open properties window.
    const TDateTime shown = properties->Cal->Date();
    windows.ShowLoadedRates();
    EXPECT_EQ(properties->Cal->Date(), shown);
    properties->hide();
    EXPECT_EQ(windows.VisiblePropertiesWindow(), nullptr);
    // Hidden, it still exists: an update run holds its update actions back all the same.
    EXPECT_EQ(windows.ExistingPropertiesWindow(), static_cast<QWidget*>(properties));
    // The update button is found by its object name, so renaming it in the form breaks this
    // lookup.
    auto* update = properties->findChild<QWidget*>(QStringLiteral("btUpd"));
    ASSERT_NE(update, nullptr);
    dm->SetBusyState(true);
    EXPECT_FALSE(update->isEnabled());
    dm->SetBusyState(false);
    EXPECT_TRUE(update->isEnabled());
    // Closing it here keeps the window from outliving the test.
    properties->close();
}

TEST_F(ProgramWiringTest, TheBusyStateSwitchesTheConverterAndTheHintsOffAndBack) {
    ASSERT_TRUE(CurrencyConverter->SwitchedOn());
    dm->SetBusyState(true);
    EXPECT_FALSE(CurrencyConverter->SwitchedOn());
    EXPECT_EQ(w->lbMessage->text().toStdString(), dm->GetMessageText(msg::UpdateRunning));
    w->DisplayHint(QStringLiteral("a control's hint"));  // the update's message stays
    EXPECT_EQ(w->lbMessage->text().toStdString(), dm->GetMessageText(msg::UpdateRunning));
    // The timer is stopped while busy, so no second run can start.
    EXPECT_FALSE(dm->Updater->isActive());

    dm->SetBusyState(false);
    EXPECT_TRUE(CurrencyConverter->SwitchedOn());
    EXPECT_TRUE(w->lbMessage->text().isEmpty());
    // Only the text before the '|' reaches the message label.
    w->DisplayHint(QStringLiteral("a control's hint|more"));
    EXPECT_EQ(w->lbMessage->text(), QStringLiteral("a control's hint"));
    EXPECT_TRUE(dm->Updater->isActive());
    // When the run ends, the timer is re-armed with at least 300000 ms, which is five minutes.
    EXPECT_GE(dm->Updater->interval(), 300000);
}

}  // namespace
}  // namespace vemra::test
