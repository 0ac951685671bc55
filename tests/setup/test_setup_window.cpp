// The installer's window in this process (offscreen): its start state, the folder boxes, the
// previous installation, unattended and attended installations, their messages and faults.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "DirectoryEdit.h"
#include "SetupTestSupport.h"
#include "platform/GlobalAtoms.h"
#include "platform/Registry.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"
#include "ui_FrmInstall.h"

namespace vemra::test {
namespace {

// The installer's texts as it shows them, compared whole with the messages SetupHome collects; a
// change of wording in the installer has to be made here as well.
const char* const kRunning = "Please manually quit Vemra before setup and try again.";
const char* const kUpdate = "About to update vemra with current settings, proceed?";
const char* const kInvalid = "Error: invalid folder";
const char* const kFailed = "Error while installing application";
const char* const kSuccess = "Application has been succsessfully installed\r\nPlease start application from desktop icon.";

// Turns a Qt string into a std::string so it compares directly with the paths the tests build.
std::string S(const QString& s) { return s.toStdString(); }

// Opens a key of HKEY_LOCAL_MACHINE for reading. A key that cannot be opened is recorded as a
// failure, but the object is still returned, so the caller's reads go on and report their own
// mismatches.
std::unique_ptr<TRegistry> MachineKey(const std::string& key) {
    auto reg = std::make_unique<TRegistry>(KEY_READ);
    reg->SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg->OpenKeyReadOnly(key)) << key;
    return reg;
}

// Writes a previous installation's key.
void WritePrevious(const std::string& appFolder, const std::string& appData, const std::string& pubData,
                   bool allUser, TDateTime date, bool dateAsInteger = false) {
    // Creates the install key if needed and writes the values the installer reads back as an
    // earlier installation. An InstallDate of 0 counts as no installation, and dateAsInteger
    // stores the date as an integer rather than a date value, to check that this form is read as
    // well.
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(setup::kInstallKey, true));
    reg.WriteString("AppFolder", appFolder);
    reg.WriteString("AppData", appData);
    reg.WriteString("PubData", pubData);
    reg.WriteBool("AllUser", allUser);
    if (dateAsInteger)
        reg.WriteInteger("InstallDate", static_cast<int>(date));
    else
        reg.WriteDateTime("InstallDate", date);
}

// Each test gets a fresh SetupHome, whose installer window and collected messages the tests
// inspect.
class InstallerWindow : public testing::Test {
protected:
    SetupHome home;
};

// No machine folder exists here, so the current-user type at index 1 is chosen. Install stays
// disabled until the terms box is ticked, and the hidden progress bar has the folder box's
// geometry because it takes that place during an installation.
TEST_F(InstallerWindow, StartsWithItsComponentsAtTheirSizesAndTexts) {
    TFrmInstall& w = home.Start({});
    EXPECT_TRUE(home.messages.empty());
    EXPECT_EQ(w.size(), QSize(462, 278));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(S(w.windowTitle()), "vemra setup");
    EXPECT_EQ(S(w.ui->lbFolder->text()), "Installation folder:");
    EXPECT_EQ(S(w.ui->Label1->text()), "Installation type:");
    EXPECT_EQ(S(w.ui->lbPlugins->text()), "Pluggins folder:");
    EXPECT_EQ(S(w.ui->chTerms->text()), "I have read && agree the terms && conditions");
    EXPECT_EQ(S(w.ui->BtInstall->text()), "&Install");
    EXPECT_EQ(S(w.ui->BtTerms->text()), "&Terms && conditions");
    EXPECT_EQ(S(w.ui->BtClose->text()), "&Close");
    EXPECT_EQ(S(w.ui->InsFolder->dialogTitle()), "Please select folder to install");
    EXPECT_TRUE(w.ui->InsFolder->edit()->isReadOnly());
    ASSERT_EQ(w.ui->cbUser->count(), 2);
    EXPECT_EQ(S(w.ui->cbUser->itemText(0)), "All users");
    EXPECT_EQ(S(w.ui->cbUser->itemText(1)), "Current user");
    // A user who cannot write the machine's folders gets the type that can be installed.
    EXPECT_EQ(w.ui->cbUser->currentIndex(), 1);
    EXPECT_FALSE(w.ui->BtInstall->isEnabled());
    EXPECT_FALSE(w.ui->BtInstall->isFlat()) << "Install and Close look like buttons";
    EXPECT_FALSE(w.ui->BtClose->isFlat());
    EXPECT_FALSE(w.ui->fpb->isVisible());
    EXPECT_EQ(w.ui->fpb->geometry(), w.ui->InsFolder->geometry());
    EXPECT_EQ(S(w.ui->InsFolder->text()), home.home / ".local/opt/Vemra");
    EXPECT_EQ(S(w.ui->VplFolder->text()), home.home / "Documents/Vemra");
}

// No text of the window is cut and no control lies on another (the skin picture is under all).
TEST_F(InstallerWindow, NoTextIsCutAndNoControlOverlapsAnother) {
    TFrmInstall& w = home.Start({});
    w.show();
    QApplication::processEvents();
    // Turns a button text into what is drawn: "&&" is kept as one "&" through a placeholder and
    // every other "&" goes, so "&Terms && conditions" is measured as "Terms & conditions".
    auto shown = [](QString text) {
        return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace('\x01', '&');
    };
    for (QLabel* label : w.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
            << S(label->objectName());
    }
    for (QPushButton* button : w.findChildren<QPushButton*>()) {
        if (!button->isVisible() || button->text().isEmpty()) continue;
        // The 8, 20 and 30 pixels added in these checks are the room allowed for a button's
        // margins, the check box's mark and the list's arrow.
        EXPECT_LE(button->fontMetrics().horizontalAdvance(shown(button->text())) + 8, button->width())
            << S(button->objectName());
    }
    const QString terms = shown(w.ui->chTerms->text());
    EXPECT_LE(w.ui->chTerms->fontMetrics().horizontalAdvance(terms) + 20, w.ui->chTerms->width());
    for (QComboBox* list : {w.ui->cbUser})
        for (int i = 0; i < list->count(); ++i)
            EXPECT_LE(list->fontMetrics().horizontalAdvance(list->itemText(i)) + 30, list->width())
                << S(list->itemText(i));
    // Only direct children are compared, and the Mask picture is skipped because it lies under
    // every control.
    const QList<QWidget*> controls = w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            if (!a->isVisible() || !b->isVisible() || a == w.ui->Mask || b == w.ui->Mask) continue;
            EXPECT_FALSE(a->geometry().intersects(b->geometry())) << S(a->objectName()) << " / " << S(b->objectName());
        }
}

// With a machine folder it can write, the window chooses all users at index 0, which gets the
// machine's plug-ins folder. Ticking the terms box a second time disables Install. Choosing the
// current user moves the plug-ins box and the window's folder set to the user's folders.
TEST_F(InstallerWindow, TermsBoxEnablesInstallAndTheTypeChoosesTheFolders) {
    ForceDirectories(home.home / "machine");
    TFrmInstall& w = home.Start({});
    EXPECT_EQ(w.ui->cbUser->currentIndex(), 0) << "the machine's folders can be written";
    EXPECT_EQ(S(w.ui->VplFolder->text()), home.home / "machine/var/lib/Vemra");
    w.ui->chTerms->click();
    EXPECT_TRUE(w.ui->BtInstall->isEnabled());
    w.ui->chTerms->click();
    EXPECT_FALSE(w.ui->BtInstall->isEnabled());
    w.ui->cbUser->setCurrentIndex(1);
    EXPECT_EQ(S(w.ui->VplFolder->text()), home.home / "Documents/Vemra");
    EXPECT_EQ(w.Folders.AppMenu, home.home / "data/applications/Vemra");
    EXPECT_EQ(w.Folders.StartupBase, home.home / "config/autostart/Vemra");
}

// The desktop's tools, standing in for xdg-mime and xdg-open: the opener records what it was
// asked to open; either may be missing.
struct DesktopCase {
    // One desktop set-up; name becomes the instance's test name.
    const char* name;
    const char* rtfHandler;  // xdg-mime's answer for RTF; nullptr: no xdg-mime at all
    int openerExit;          // -1: no xdg-open at all
    bool opened;             // else the installer shows the text itself
};
void PrintTo(const DesktopCase& c, std::ostream* os) { *os << c.name; }

class TermsOnTheDesktop : public testing::TestWithParam<DesktopCase> {
protected:
    SetupHome home;
};

// The script written as xdg-mime prints the handler given, and the script written as xdg-open
// writes its first argument to the file "opened" and exits with the code given.
TEST_P(TermsOnTheDesktop, AreOpenedByTheDesktopOrShownByTheInstaller) {
    const std::string bin = home.home / "bin";
    ForceDirectories(bin);
    if (GetParam().rtfHandler != nullptr) {
        WriteText(bin + "/xdg-mime", std::string("#!/bin/sh\necho '") + GetParam().rtfHandler + "'\n");
        ::chmod((bin + "/xdg-mime").c_str(), 0755);
    }
    if (GetParam().openerExit >= 0) {
        WriteText(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" > \"" + home.home / "opened" + "\"\nexit " +
                                         std::to_string(GetParam().openerExit) + "\n");
        ::chmod((bin + "/xdg-open").c_str(), 0755);
    }
    // Only the stand-ins: the machine's own desktop tools are not asked.
    home.env.Set("PATH", bin);
    TFrmInstall& w = home.Start({});
    w.ui->BtTerms->click();
    auto* own = w.findChild<QDialog*>(QStringLiteral("TermsWindow"));
    EXPECT_TRUE(home.messages.empty()) << home.messages.front();
    if (GetParam().opened) {
        // The opener runs as its own process, so the file it writes has to be waited for.
        ASSERT_TRUE(WaitUntil([&] { return !ReadText(home.home / "opened").empty(); }, 5000));
        std::string file = ReadText(home.home / "opened");
        // Drops the newline that echo wrote after the path.
        file.pop_back();
        // A folder of the installer's own in the temporary folder, not a fixed name there.
        EXPECT_EQ(ExtractFileName(file), "license.rtf");
        EXPECT_EQ(ExtractFileDir(ExtractFileDir(file)), home.home / "tmp");
        EXPECT_EQ(FileMode(ExtractFileDir(file)) & 0777, 0700u);
        EXPECT_EQ(ReadText(file).rfind("{\\rtf1", 0), 0u);
        EXPECT_TRUE(own == nullptr || !own->isVisible());
        // Destroying the window ends the installer, which must remove its private folder along
        // with the copied licence.
        home.window.reset();
        EXPECT_FALSE(DirectoryExists(ExtractFileDir(file))) << "removed when the installer ends";
    } else {
        // An empty handler answer, missing tools or an opener that fails all lead to the
        // installer's own terms window.
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(own->isVisible());
        EXPECT_EQ(S(own->windowTitle()), "Terms & conditions");
        auto* text = own->findChild<QPlainTextEdit*>(QStringLiteral("TermsText"));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->isReadOnly());
        EXPECT_EQ(S(text->toPlainText()).rfind("Vemra Currency Converter - terms and conditions\n", 0), 0u)
            << S(text->toPlainText());
        EXPECT_EQ(S(text->toPlainText()).find("\\par"), std::string::npos);
    }
}

// Cases: a handler and a working opener; xdg-mime naming no handler; neither tool present; a
// handler but xdg-open exiting with 4.
INSTANTIATE_TEST_SUITE_P(, TermsOnTheDesktop,
                         testing::Values(DesktopCase{"AProgramForRtfOpensThem", "writer.desktop", 0, true},
                                         DesktopCase{"NoProgramForRtf", "", 0, false},
                                         DesktopCase{"NoDesktopToolsAtAll", nullptr, -1, false},
                                         DesktopCase{"TheOpenerFails", "writer.desktop", 4, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// Setting a box's text applies the folder rule at once: in both boxes a folder without Vemra gets
// "/Vemra" appended, and one that has it stays.
TEST_F(InstallerWindow, AProgramFolderWithoutVemraGetsItAppended) {
    TFrmInstall& w = home.Start({});
    w.ui->InsFolder->setText(QString::fromStdString(home.home / "Apps"));
    EXPECT_EQ(S(w.ui->InsFolder->text()), home.home / "Apps/Vemra");
    w.ui->VplFolder->setText(QString::fromStdString(home.home / "Plug"));
    EXPECT_EQ(S(w.ui->VplFolder->text()), home.home / "Plug/Vemra");
    w.ui->InsFolder->setText(QString::fromStdString(home.home / "Apps/Vemra"));
    EXPECT_EQ(S(w.ui->InsFolder->text()), home.home / "Apps/Vemra");
}

TEST_F(InstallerWindow, TheFolderDialogOpensAtTheBoxsFolderReadyToChooseIt) {
    ForceDirectories(home.home / "Apps/Vemra");
    TFrmInstall& w = home.Start({});
    struct Seen {
        std::string folder;
        bool chooseEnabled = false;
    };
    // Clicking the box's button blocks in the dialog's own loop, so the check is queued with a
    // zero timer and runs inside that loop; seen is filled before the click returns.
    const auto browse = [](TDirectoryEdit* box) {
        Seen seen;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr) {
                ADD_FAILURE() << "no folder dialog";
                if (modal != nullptr) modal->close();
                return;
            }
            // The listing is read in the background: the button follows once it is.
            WaitUntil(
                [&] { return dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->isEnabled(); },
                3000);
            seen.folder = S(dialog->directory().absolutePath());
            seen.chooseEnabled = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->isEnabled();
            // An enabled Open button means the shown folder can be chosen as it is. It is clicked
            // so that the box's text can be checked after the dialog; otherwise the dialog is
            // closed.
            if (seen.chooseEnabled)
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
            else
                dialog->close();
        });
        box->button()->click();
        return seen;
    };
    {
        // The text is set with the box's signals blocked, so the window does not react to it.
        const QSignalBlocker blocker(w.ui->InsFolder);
        w.ui->InsFolder->setText(QString::fromStdString(home.home / "Apps/Vemra"));
    }
    Seen seen = browse(w.ui->InsFolder);
    EXPECT_EQ(seen.folder, home.home / "Apps/Vemra");
    EXPECT_TRUE(seen.chooseEnabled);
    EXPECT_EQ(S(w.ui->InsFolder->text()), home.home / "Apps/Vemra") << "Choose keeps the folder";
    // A folder not made yet: its nearest existing parent.
    seen = browse(w.ui->VplFolder);
    EXPECT_EQ(seen.folder, home.home.path());
    EXPECT_TRUE(seen.chooseEnabled);
}

// The folder dialog is Qt's own: its texts follow the user's language, by which the converter
// chooses its own.
TEST_F(InstallerWindow, TheFolderDialogSpeaksTheUsersLanguage) {
    // For each locale, the column header of the dialog's file view is read and compared with that
    // language's word for name.
    struct Case {
        const char* locale;
        const char* nameColumn;
    };
    for (const Case& c : {Case{"es_ES.UTF-8", "Nombre"}, Case{"en_US.UTF-8", "Name"}}) {
        SCOPED_TRACE(c.locale);
        // Set before Start, so the window made next and its dialog see it.
        home.env.Set("LC_MESSAGES", c.locale);
        TFrmInstall& w = home.Start({});
        std::string nameColumn;
        QTimer::singleShot(0, [&nameColumn] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                ADD_FAILURE() << "no folder dialog";
                return;
            }
            if (const auto* files = dialog->findChild<QTreeView*>(QStringLiteral("treeView")))
                nameColumn = S(files->model()->headerData(0, Qt::Horizontal).toString());
            // Rejecting closes the dialog so that the click returns.
            dialog->reject();
        });
        w.ui->InsFolder->button()->click();
        EXPECT_EQ(nameColumn, c.nameColumn);
    }
}

// Checks one unattended current-user installation field by field: program, data and plug-ins
// folders, shortcuts, install key and uninstall entry. before bounds the recorded install date
// from below.
TEST_F(InstallerWindow, UnattendedInstallationWritesEverythingOfTheInstallation) {
    const std::string plugins = home.home / "Plug";
    const TDateTime before = Now();
    // Lower case is accepted; the trailing slash goes.
    home.Start({QStringLiteral("/install"), QString::fromStdString("/data=" + plugins + "/")}, true);
    ASSERT_TRUE(home.window->Installed());
    EXPECT_TRUE(home.window->Unattended());
    EXPECT_TRUE(home.messages.empty()) << home.messages.front();

    const std::string app = home.home / ".local/opt/Vemra";
    const std::string data = home.home / "data/Vemra";
    const std::string menu = home.home / "data/applications/Vemra";
    // Each program must have mode 0755: executable by all and writable by its owner alone.
    for (const char* program : {"vemra", "vmrupdater", "vmrfetch"}) {
        EXPECT_EQ(FileMode(JoinPath(app, program)) & 0777, 0755u) << program;
    }
    EXPECT_TRUE(FileExists(JoinPath(app, "license.rtf")));
    EXPECT_EQ(FolderEntries(plugins), (std::vector<std::string>{"CBR.vpl", "ECB.vpl", "plugins.dat"}));
    EXPECT_EQ(FolderEntries(data), std::vector<std::string>{"Resources.so"});
    // The archives are unpacked through the temporary folder, which must be empty afterwards.
    EXPECT_EQ(FolderEntries(home.home / "tmp"), std::vector<std::string>{}) << "the archives are deleted";
    // Packages are loaded by every converter: their folder is the owner's alone.
    EXPECT_EQ(FileMode(plugins) & 022, 0u);

    auto regKey = MachineKey(setup::kInstallKey);
    TRegistry& reg = *regKey;
    struct Value {
        const char* name;
        std::string text;
    };
    // The empty name is the key's default value. Each value must be stored as a string, not merely
    // readable as one.
    const std::vector<Value> strings = {
        {"", "Vemra Currency Converter"},
        {"Vmr-Vemra", JoinPath(app, "vemra")},
        {"Vmr-VemraVer", VEMRA_VERSION_TEXT},
        {"Vmr-Updater", JoinPath(app, "vmrupdater")},
        {"Vmr-UpdaterVer", VEMRA_VERSION_TEXT},
        {"InstallFrom", S(QCoreApplication::applicationFilePath())},
        {"AppFolder", app},
        {"PubData", plugins},
        {"AppData", data},
        {"AppMenu", menu},
        {"DesktopIcon", home.home / "Desktop/Vemra.desktop"},
        {"StartupIcon", home.home / "config/autostart/Vemra.desktop"},
        {"UninstallLnk", menu + "/Uninstall.desktop"},
    };
    for (const Value& v : strings) {
        EXPECT_EQ(reg.GetDataType(v.name), TRegDataType::rdString) << v.name;
        EXPECT_EQ(reg.ReadString(v.name), v.text) << v.name;
    }
    // AllUser and ProgramaticInstall are stored as integers and read as booleans. The type fell
    // back to the current user because no machine folder exists here.
    EXPECT_EQ(reg.GetDataType("AllUser"), TRegDataType::rdInteger);
    EXPECT_FALSE(reg.ReadBool("AllUser")) << "all users fell back to the user's folders";
    EXPECT_EQ(reg.GetDataType("ProgramaticInstall"), TRegDataType::rdInteger);
    EXPECT_TRUE(reg.ReadBool("ProgramaticInstall"));
    // The date is stored as binary and must lie between the start of the test and now.
    EXPECT_EQ(reg.GetDataType("InstallDate"), TRegDataType::rdBinary);
    EXPECT_GE(reg.ReadDateTime("InstallDate"), before);
    EXPECT_LE(reg.ReadDateTime("InstallDate"), Now());

    auto entryKey = MachineKey(std::string(setup::kUninstallKey) + "\\Vemra");
    TRegistry& entry = *entryKey;
    EXPECT_EQ(entry.ReadString("DisplayName"), "Vemra Currency Converter");
    EXPECT_EQ(entry.ReadString("GetInstallData"), "\"" + JoinPath(app, "vmrupdater") + "\" /UNINSTALL");
    EXPECT_EQ(entry.ReadString("InstallLocation"), app);
    EXPECT_EQ(entry.ReadString("DisplayIcon"), JoinPath(app, "vemra"));
    EXPECT_EQ(entry.ReadString("DisplayVersion"), VEMRA_VERSION_TEXT);
    EXPECT_EQ(entry.ReadString("Publisher"), "BREMOLT Software");
    for (const char* address : {"URLInfoAbout", "URLUpdateInfo", "HelpLink"})
        EXPECT_EQ(entry.ReadString(address), "https://vemra.example.org") << address;
    EXPECT_EQ(entry.ReadInteger("NoModify"), 1);
    EXPECT_EQ(entry.ReadInteger("NoRepair"), 1);

    // Every shortcut must start the program by its quoted full path, and the uninstall shortcut
    // must run the updater with /UNINSTALL.
    const std::string exec = "Exec=\"" + JoinPath(app, "vemra") + "\"\n";
    for (const std::string& shortcut : {home.home / "Desktop/Vemra.desktop", home.home / "config/autostart/Vemra.desktop",
                                        menu + "/Vemra.desktop"})
        EXPECT_NE(ReadText(shortcut).find(exec), std::string::npos) << shortcut << ReadText(shortcut);
    EXPECT_NE(ReadText(menu + "/Uninstall.desktop").find("Exec=\"" + JoinPath(app, "vmrupdater") + "\" /UNINSTALL\n"),
              std::string::npos)
        << ReadText(menu + "/Uninstall.desktop");
}

// Counts, through the registry's replace hook, each temporary file named after the machine hive
// that replaces the hive file.
int machineReplaces = 0;
void CountMachineReplace(const std::string& temp) {
    if (ExtractFileName(temp).starts_with("machine.reg")) ++machineReplaces;
}

// The record is written whole, first or over an earlier one: a converter starting meanwhile,
// or a kill, meets the old record or the new one. The uninstall entry has a write of its own.
TEST_F(InstallerWindow, TheInstallRecordReachesTheHiveInOneReplace) {
    // The first run takes two replaces, one for the install record and one for the new uninstall
    // entry. The second run takes only the record's, because the unchanged uninstall entry is not
    // written. The hook is cleared before the assertion, so a failure never leaves it set.
    for (int run = 1; run <= 2; ++run) {
        machineReplaces = 0;
        TRegistry::SetReplaceHook(CountMachineReplace);
        const bool installed = home.InstallUnattended(home.home / "Plug");
        TRegistry::SetReplaceHook(nullptr);
        ASSERT_TRUE(installed) << run;
        EXPECT_EQ(machineReplaces, run == 1 ? 2 : 1) << run;  // an uninstall entry as it was costs none
        home.window.reset();
    }
}

// The current folder is the home while the relative "plug/./sub/" is taken, so the installation
// must go into home/plug/sub and record that path. The old current folder comes back before any
// assertion can stop the test.
TEST_F(InstallerWindow, ARelativePlugInsFolderIsRecordedAsTheFolderItNamesFromHere) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(home.home.path());
    const bool installed = home.InstallUnattended("plug/./sub/");
    std::filesystem::current_path(before);
    ASSERT_TRUE(installed) << (home.messages.empty() ? "" : home.messages.front());
    EXPECT_TRUE(FileExists(home.home / "plug/sub/ECB.vpl"));
    EXPECT_EQ(MachineKey(setup::kInstallKey)->ReadString("PubData"), home.home / "plug/sub");
}

// Folders under the archives' names take those names in the temporary folder. The installer must
// work under names of its own and leave exactly these three entries.
TEST_F(InstallerWindow, NamesTakenInTheSharedTemporaryFolderDoNotStopTheInstallation) {
    // Another user's files under the names of the installer's archives, which it cannot replace.
    for (const char* name : {"Install.zip", "data.zip", "license.rtf"})
        ForceDirectories(home.home / (std::string("tmp/") + name));
    ASSERT_TRUE(home.InstallUnattended(home.home / "Plug")) << (home.messages.empty() ? "" : home.messages.front());
    EXPECT_EQ(FolderEntries(home.home / "tmp"), (std::vector<std::string>{"Install.zip", "data.zip", "license.rtf"}));
}

// A plug-ins folder that any user could write, with mode 0777, must have mode 0755 afterwards.
TEST_F(InstallerWindow, APlugInsFolderOthersCouldWriteIsTheOwnersAloneAfterTheInstallation) {
    ForceDirectories(home.home / "Plug");
    ASSERT_EQ(::chmod((home.home / "Plug").c_str(), 0777), 0);
    ASSERT_TRUE(home.InstallUnattended(home.home / "Plug"));
    EXPECT_EQ(FileMode(home.home / "Plug") & 0777, 0755u);
}

// An empty /DATA= keeps the type's own plug-ins folder. With the machine writable, the type is all
// users, only the owner may write the program and plug-ins folders, and the shortcuts go to the
// machine's folders.
TEST_F(InstallerWindow, InstallationForAllUsersOnAWritableMachineUsesTheMachineFolders) {
    const std::string machine = home.home / "machine";
    ForceDirectories(machine);
    home.Start({QStringLiteral("/INSTALL"), QStringLiteral("/DATA=")}, true);
    ASSERT_TRUE(home.window->Installed()) << (home.messages.empty() ? "" : home.messages.front());
    const std::string plugins = machine + "/var/lib/Vemra";
    EXPECT_TRUE(FileExists(plugins + "/ECB.vpl")) << "nothing after /DATA= keeps the type's plug-ins folder";
    EXPECT_EQ(FileMode(plugins) & 022, 0u);
    EXPECT_EQ(FileMode(machine + "/opt/Vemra") & 022, 0u);
    EXPECT_TRUE(FileExists(machine + "/opt/Vemra/vemra"));
    EXPECT_TRUE(FileExists(machine + "/usr/local/share/applications/Vemra.desktop"));
    EXPECT_TRUE(FileExists(machine + "/usr/local/share/applications/Vemra/Uninstall.desktop"));
    EXPECT_TRUE(FileExists(machine + "/etc/xdg/autostart/Vemra.desktop"));
    EXPECT_TRUE(MachineKey(setup::kInstallKey)->ReadBool("AllUser"));
}

// /INSTALL without /DATA= does not install unattended: the window stays up, nothing is installed
// and the earlier record brings no question.
TEST_F(InstallerWindow, InstallAloneLeavesTheWindowUpWithoutAskingAboutThePreviousInstallation) {
    WritePrevious(home.home / "old/Vemra", home.home / "data/Vemra", home.home / "oldplug/Vemra", false, Now());
    TFrmInstall& w = home.Start({QStringLiteral("/INSTALL")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.Unattended());
    EXPECT_FALSE(w.Installed());
    EXPECT_TRUE(home.messages.empty());
}

// With an install date of 0, the program folder is still taken from the record, but no update is
// offered. With a real date the question is asked. If it is declined, the type falls back to the
// current user and its plug-ins folder, while the recorded program folder stays.
TEST_F(InstallerWindow, APreviousInstallationIsOfferedAsAnUpdateOnlyWithAnInstallDate) {
    const std::string old = home.home / "old/Vemra";
    const std::string oldPlug = home.home / "oldplug/Vemra";
    WritePrevious(old, home.home / "data/Vemra", oldPlug, false, 0);
    home.Start({});
    EXPECT_TRUE(home.messages.empty()) << "an install date of 0 is no installation";
    EXPECT_EQ(S(home.window->ui->InsFolder->text()), old);
    home.window.reset();

    WritePrevious(old, home.home / "data/Vemra", oldPlug, false, Now());
    home.answer = false;
    TFrmInstall& w = home.Start({});
    ASSERT_EQ(home.messages, std::vector<std::string>{kUpdate});
    EXPECT_TRUE(home.asked.front());
    // Declined: the folders follow the selected type again, the program folder stays.
    EXPECT_EQ(w.ui->cbUser->currentIndex(), 1);
    EXPECT_EQ(S(w.ui->VplFolder->text()), home.home / "Documents/Vemra");
    EXPECT_EQ(S(w.ui->InsFolder->text()), old);
    EXPECT_FALSE(w.Installed());
}

// A date of 45000 stored as an integer is not 0, so it is offered as an update too.
TEST_F(InstallerWindow, AnIntegerInstallDateCountsToo) {
    WritePrevious(home.home / "old/Vemra", home.home / "data/Vemra", home.home / "oldplug/Vemra", true, 45000, true);
    home.answer = false;
    home.Start({});
    EXPECT_EQ(home.messages, std::vector<std::string>{kUpdate});
}

// The recorded program folder equals the recorded data folder, so the default program folder is
// proposed instead.
TEST_F(InstallerWindow, AProgramFolderEqualToTheDataFolderIsReplacedByTheDefault) {
    WritePrevious(home.home / "data/Vemra", home.home / "data/Vemra", home.home / "oldplug/Vemra", false, 0);
    TFrmInstall& w = home.Start({});
    EXPECT_EQ(S(w.ui->InsFolder->text()), home.home / ".local/opt/Vemra");
}

// The record says current user although the machine could be written, and the confirmed update
// keeps that type's menu and autostart paths. ProgramaticInstall is false because the installation
// was confirmed in the window rather than run unattended.
TEST_F(InstallerWindow, AConfirmedUpdateInstallsIntoTheRecordedFoldersWithTheRecordedTypesShortcuts) {
    ForceDirectories(home.home / "machine");
    const std::string old = home.home / "old/Vemra";
    const std::string oldPlug = home.home / "oldplug/Vemra";
    WritePrevious(old, home.home / "data/Vemra", oldPlug, false, Now());
    home.Start({}, true);
    ASSERT_TRUE(home.window->Installed());
    EXPECT_EQ(home.messages, (std::vector<std::string>{kUpdate, kSuccess}));
    EXPECT_TRUE(FileExists(old + "/vemra"));
    EXPECT_TRUE(FileExists(oldPlug + "/ECB.vpl"));
    auto regKey = MachineKey(setup::kInstallKey);
    TRegistry& reg = *regKey;
    EXPECT_FALSE(reg.ReadBool("AllUser"));
    EXPECT_EQ(reg.ReadString("AppMenu"), home.home / "data/applications/Vemra");
    EXPECT_EQ(reg.ReadString("StartupIcon"), home.home / "config/autostart/Vemra.desktop");
    EXPECT_FALSE(reg.ReadBool("ProgramaticInstall"));
}

// A converter stands for the running one by its instance mark; asked to quit, it quits unless
// told to stay. The messages shown by then are kept.
class RunningConverter {
public:
    // Holds the single-instance atom and replaces the installer's WaitForQuit hook, which runs
    // each time the installer waits for the converter after asking it to quit.
    explicit RunningConverter(const SetupHome& home) : home_(home) {
        ::mkdir((home.home / "run").c_str(), 0700);
        atom_ = platform::GlobalAddAtom("JustOneVemraApp");
        // The first request records the messages shown so far, and each request is logged. Unless
        // stays is set, the atom is deleted and its handle zeroed, so the destructor does not
        // delete it again.
        TFrmInstall::WaitForQuit = [this] {
            if (quitAsked.empty()) messagesAtQuit = home_.messages;
            quitAsked.push_back(true);
            if (!stays && atom_ != 0) platform::GlobalDeleteAtom(std::exchange(atom_, 0));
        };
    }
    ~RunningConverter() {
        if (atom_ != 0) platform::GlobalDeleteAtom(atom_);
    }
    // True only while this object still holds its atom and the atom's name is still found.
    bool Running() const { return atom_ != 0 && platform::GlobalFindAtom("JustOneVemraApp") != 0; }
    bool stays = false;
    std::vector<bool> quitAsked;
    std::vector<std::string> messagesAtQuit;

private:
    const SetupHome& home_;
    std::uint16_t atom_ = 0;
};

// Declining the update must leave the running converter alone. When Install is then clicked, a
// converter that stays brings the running message and nothing is installed; the next click, once
// it quits, installs.
TEST_F(InstallerWindow, ADeclinedUpdateLeavesTheRunningConverterRunningUntilTheInstallation) {
    WritePrevious(home.home / "old/Vemra", home.home / "data/Vemra", home.home / "oldplug/Vemra", false, Now());
    RunningConverter converter(home);
    home.answer = false;
    TFrmInstall& w = home.Start({});
    EXPECT_EQ(home.messages, std::vector<std::string>{kUpdate});
    EXPECT_TRUE(converter.quitAsked.empty());
    EXPECT_TRUE(converter.Running());
    EXPECT_FALSE(w.Ended());
    EXPECT_TRUE(w.isVisible());

    // Installing after all closes it first; one that does not quit leaves the window up.
    converter.stays = true;
    w.ui->chTerms->click();
    w.ui->BtInstall->click();
    EXPECT_EQ(home.messages, (std::vector<std::string>{kUpdate, kRunning}));
    EXPECT_FALSE(w.Installed());
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(FileExists(home.home / "old/Vemra/vemra"));
    converter.stays = false;
    w.ui->BtInstall->click();
    EXPECT_FALSE(converter.Running());
    EXPECT_TRUE(w.Installed());
    EXPECT_EQ(home.messages, (std::vector<std::string>{kUpdate, kRunning, kSuccess}));
}

// Only the update question had been shown when the quit was asked, so the converter is closed
// after the question and before the success message.
TEST_F(InstallerWindow, AConfirmedUpdateClosesTheRunningConverterAfterTheQuestion) {
    WritePrevious(home.home / "old/Vemra", home.home / "data/Vemra", home.home / "oldplug/Vemra", false, Now());
    RunningConverter converter(home);
    home.Start({}, true);
    EXPECT_EQ(converter.messagesAtQuit, std::vector<std::string>{kUpdate});
    EXPECT_FALSE(converter.Running());
    EXPECT_TRUE(home.window->Installed());
    EXPECT_EQ(home.messages, (std::vector<std::string>{kUpdate, kSuccess}));
}

// Both handlers run on each progress change. The first keeps the highest value and whether the bar
// has replaced the folder boxes under the label "Installation progress:". The second keeps whether
// the type list is disabled.
TEST_F(InstallerWindow, AttendedInstallationShowsTheProgressAndTheSuccessMessage) {
    TFrmInstall& w = home.Start({});
    w.ui->cbUser->setCurrentIndex(1);
    w.ui->chTerms->click();
    int highest = 0;
    bool boxesHidden = false;
    QObject::connect(w.ui->fpb, &QProgressBar::valueChanged, [&](int v) {
        highest = std::max(highest, v);
        boxesHidden = w.ui->fpb->isVisible() && !w.ui->VplFolder->isVisible() &&
                      S(w.ui->lbFolder->text()) == "Installation progress:";
    });
    bool typeLocked = false;
    QObject::connect(w.ui->fpb, &QProgressBar::valueChanged, [&] { typeLocked = !w.ui->cbUser->isEnabled(); });
    w.ui->BtInstall->click();
    EXPECT_TRUE(w.Installed());
    EXPECT_EQ(home.messages, std::vector<std::string>{kSuccess});
    EXPECT_EQ(highest, 100);
    EXPECT_TRUE(boxesHidden);
    EXPECT_TRUE(typeLocked) << "the installation type cannot change during the installation";
    // After the success message the window is hidden.
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(MachineKey(setup::kInstallKey)->ReadBool("AllUser"));
}

// The plug-ins folder lies under a regular file, so the check must refuse it before anything is
// written. The boxes and Install stay ready for another try.
TEST_F(InstallerWindow, AFolderThatCannotBeWrittenGivesInvalidFolderAndChangesNothing) {
    WriteText(home.home / "afile", "x");
    TFrmInstall& w = home.Start({});
    {
        const QSignalBlocker blocker(w.ui->VplFolder);
        w.ui->VplFolder->setText(QString::fromStdString(home.home / "afile/Vemra"));
    }
    w.ui->chTerms->click();
    w.ui->BtInstall->click();
    EXPECT_EQ(home.messages, std::vector<std::string>{kInvalid});
    EXPECT_FALSE(w.Installed());
    EXPECT_TRUE(w.ui->VplFolder->isVisible());
    EXPECT_TRUE(w.ui->BtInstall->isEnabled());
    EXPECT_FALSE(FileExists(home.home / ".local/opt/Vemra/vemra"));
}

// The window must return to its state before the installation, label and type list included, and
// no install key may be written.
TEST_F(InstallerWindow, AFailedInstallationShowsTheFolderBoxesAgain) {
    // A folder where the program file belongs makes its unpacking fail.
    ForceDirectories(home.home / ".local/opt/Vemra/vemra");
    TFrmInstall& w = home.Start({});
    w.ui->chTerms->click();
    w.ui->BtInstall->click();
    EXPECT_EQ(home.messages, std::vector<std::string>{kFailed});
    EXPECT_FALSE(w.Installed());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.ui->InsFolder->isVisible());
    EXPECT_TRUE(w.ui->lbPlugins->isVisible());
    EXPECT_TRUE(w.ui->VplFolder->isVisible());
    EXPECT_FALSE(w.ui->fpb->isVisible());
    EXPECT_TRUE(w.ui->cbUser->isEnabled());
    EXPECT_EQ(S(w.ui->lbFolder->text()), "&Installation folder:");
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.OpenKeyReadOnly(setup::kInstallKey));
}

// The atom is never removed, so the installer asks and waits 51 times, shows the running message
// and ends without making the plug-ins folder. The atom is deleted after Start so later tests do
// not see it.
TEST_F(InstallerWindow, AConverterThatNeverQuitsEndsTheSetupAfter51Passes) {
    ::mkdir((home.home / "run").c_str(), 0700);
    const auto atom = platform::GlobalAddAtom("JustOneVemraApp");
    ASSERT_NE(atom, 0);
    int waits = 0;
    TFrmInstall::WaitForQuit = [&] { ++waits; };
    TFrmInstall& w = home.Start({QStringLiteral("/INSTALL"), QString::fromStdString("/DATA=" + home.home / "Plug")});
    platform::GlobalDeleteAtom(atom);
    EXPECT_TRUE(w.Ended());
    EXPECT_EQ(w.QuitPasses(), 51);
    EXPECT_EQ(waits, 51);
    EXPECT_EQ(home.messages, std::vector<std::string>{kRunning});
    EXPECT_FALSE(w.Installed());
    EXPECT_FALSE(DirectoryExists(home.home / "Plug"));
}

// A real converter from the first installation is started offscreen. The second unattended
// installation must close it, taking at least two passes, with a normal exit and no message.
TEST_F(InstallerWindow, ASecondUnattendedInstallationClosesTheRunningConverterFirst) {
    ASSERT_TRUE(home.InstallUnattended(home.home / "Plug"));
    home.window.reset();
    QProcess converter;
    converter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    converter.setProcessEnvironment(env);
    converter.start(QString::fromStdString(home.home / ".local/opt/Vemra/vemra"), {});
    ASSERT_TRUE(converter.waitForStarted(5000));
    // Looked for without pause while the converter makes it: a look must never remove a new mark.
    ASSERT_TRUE(WaitUntil([] { return platform::GlobalFindAtom("JustOneVemraApp") != 0; }, 20000))
        << "the installed converter did not start: " << testing::PrintToString(FolderEntries(home.home / "run", true));
    // Its start-up goes on after the mark: let it reach the message loop.
    WaitUntil([] { return false; }, 2000);
    // The wait before this line is never satisfied and so acts as a two-second pause; the mark
    // must still be there after it.
    ASSERT_NE(platform::GlobalFindAtom("JustOneVemraApp"), 0) << "the converter ended its start";
    ASSERT_TRUE(home.InstallUnattended(home.home / "Plug")) << (home.messages.empty() ? "" : home.messages.front());
    EXPECT_GE(home.window->QuitPasses(), 2);
    EXPECT_TRUE(converter.state() == QProcess::NotRunning || converter.waitForFinished(10000));
    EXPECT_EQ(converter.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(home.messages.empty());
}

// The rest of its scope runs with the real and effective user and group 65534, as a normal
// user's installer does; root comes back at its end (the saved user stays root).
class AsNormalUser {
public:
    // Saves the supplementary groups: the first call gives their count and the second fills them.
    // A failing call returns -1, which counts as none.
    AsNormalUser() : groups_(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0))) {
        groups_.resize(
            static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups_.size()), groups_.data()), 0)));
        // The groups and group ids are dropped while the process is still root, since they could
        // not be changed once the user id is 65534. The saved user id stays 0 so the destructor
        // can return to root.
        ok_ = ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, 0) == 0 &&
              ::setresuid(kNobody, kNobody, 0) == 0;
    }
    ~AsNormalUser() {
        // The user id comes back first, which restores the right to reset the group ids and the
        // groups.
        static_cast<void>(::setresuid(0, 0, 0));
        static_cast<void>(::setresgid(0, 0, 0));
        static_cast<void>(::setgroups(groups_.size(), groups_.data()));
    }
    AsNormalUser(const AsNormalUser&) = delete;
    AsNormalUser& operator=(const AsNormalUser&) = delete;
    bool Ok() const { return ok_; }
    static constexpr uid_t kNobody = 65534;

private:
    std::vector<gid_t> groups_;
    bool ok_ = false;
};

// A normal user's first installer run beside root's installation for all users: the user's
// own record, which does not exist yet, is the one read, so the machine-wide installation is
// neither offered as an update nor are its folders proposed.
TEST(InstallerOfANormalUser, ReadsItsOwnRecordAloneBesideAMachineWideOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to record an installation for all users";
    SetupHome home(true);
    // Without VEMRA_REGISTRY_DIR, the hives are chosen by the user running the installer.
    home.env.Unset("VEMRA_REGISTRY_DIR");
    const std::string machine = home.home / "machine";
    for (const char* folder : {"/opt/Vemra", "/var/lib/Vemra"}) ASSERT_TRUE(ForceDirectories(machine + folder));
    // The system machine hive is pinned while the earlier all-users installation is written and
    // then unpinned, so the record lands where root's installation keeps it.
    TRegistry::PinMachineHive(TRegistry::SystemMachineHive());
    WritePrevious(machine + "/opt/Vemra", home.home / "data/Vemra", machine + "/var/lib/Vemra", true, Now());
    TRegistry::PinMachineHive("");
    const std::string record = ReadText(TRegistry::SystemMachineHive());
    ASSERT_NE(record.find(machine + "/opt/Vemra"), std::string::npos);
    // Everything under home except the machine folders goes to user 65534. lchown changes links
    // themselves rather than what they point to.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.home.path())) {
        if (!entry.path().string().starts_with(machine)) {
            ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
        }
    }
    ASSERT_EQ(::chown(home.home.path().c_str(), 65534, 65534), 0);
    {
        const AsNormalUser user;
        ASSERT_TRUE(user.Ok());
        TFrmInstall& w = home.Start({});
        EXPECT_EQ(home.messages, std::vector<std::string>{});
        EXPECT_EQ(S(w.ui->InsFolder->text()), home.home / ".local/opt/Vemra");
        EXPECT_EQ(S(w.ui->VplFolder->text()), home.home / "Documents/Vemra");
        EXPECT_EQ(w.ui->cbUser->currentIndex(), setup::kCurrentUser);
        // A normal user reads its own machine hive, which does not exist yet. Hence there is no
        // update question and the window proposes the current user's folders.
        EXPECT_EQ(TRegistry::HivePathForRead(HKEY_LOCAL_MACHINE), TRegistry::UserMachineHive());
        home.window.reset();
    }
    // Root again here; the user's run must have left the system hive unchanged.
    EXPECT_EQ(ReadText(TRegistry::SystemMachineHive()), record);
}

}  // namespace
}  // namespace vemra::test
