// The language service of the data module: the message table, the language choice, the
// loading of a language into the windows, and the stream keys.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <ostream>
#include <utility>

#include <QLabel>
#include <QPushButton>

#include "CurrencyConverter.h"
#include "DmTestSupport.h"
#include "LanguageId.h"
#include "MessageFormat.h"
#include "MessageNumbers.h"
#include "ResourceFiles.h"
#include "StreamKeys.h"
#include "VMRMessageForm.h"
#include "rtl/SysUtils.h"
#include "vmrconsts.h"

namespace vemra {
namespace {

using test::DmFixture;

// ---- stream keys ----

TEST(StreamKeyTest, KnownIndexesHaveDistinctSixCharacterKeysOthersNone) {
    // Only indexes 1, 3 and 5 have keys; each is six characters and no two are equal.
    std::string k1, k3, k5;
    StreamKey(1, k1);
    StreamKey(3, k3);
    StreamKey(5, k5);
    EXPECT_EQ(k1.size(), 6u);
    EXPECT_EQ(k3.size(), 6u);
    EXPECT_EQ(k5.size(), 6u);
    EXPECT_NE(k1, k3);
    EXPECT_NE(k3, k5);
    EXPECT_NE(k1, k5);
    // An index without a key clears the output, so "stale" must come back empty; a caller never
    // sees a leftover key.
    for (int index : {-1, 0, 2, 4, 6, 99}) {
        std::string key = "stale";
        StreamKey(index, key);
        EXPECT_EQ(key, "") << "index " << index;
    }
}

// ---- the user's language identifier ----

struct LocaleCase {
    const char* name;
    const char* locale;
    std::uint16_t id;
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class LanguageIdFromLocaleTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LanguageIdFromLocaleTest, MapsLanguageAndCountry) {
    // The locale's language and country give the identifier; the cases show codesets and modifiers
    // are ignored. An unknown country takes the language's default, C and POSIX count as English,
    // and an unknown language gives 0.
    EXPECT_EQ(LanguageIdFromLocale(GetParam().locale), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LanguageIdFromLocaleTest,
    ::testing::Values(LocaleCase{"SpanishSpain", "es_ES.UTF-8", 0x0C0A},
                      LocaleCase{"SpanishArgentina", "es_AR.UTF-8", 0x2C0A},
                      LocaleCase{"SpanishMexico", "es_MX", 0x080A},
                      LocaleCase{"EnglishUnitedStates", "en_US.UTF-8", 0x0409},
                      LocaleCase{"EnglishBritainWithModifier", "en_GB@euro", 0x0809},
                      LocaleCase{"GermanWithoutCountry", "de", 0x0407},
                      LocaleCase{"PortugueseBrazil", "pt_BR.utf8", 0x0416},
                      LocaleCase{"UnknownCountryGivesDefault", "fr_XY", 0x040C},
                      LocaleCase{"CLocaleIsEnglish", "C", 0x0409},
                      LocaleCase{"PosixWithCodesetIsEnglish", "POSIX.UTF-8", 0x0409},
                      LocaleCase{"UnknownLanguageIsNeutral", "xq_ZZ", 0x0000}),
    [](const auto& p) { return std::string(p.param.name); });

// The variables are read in the order LC_ALL, LC_MESSAGES, LANG. Here LANG alone gives 0x0C0A.
// Setting LC_MESSAGES overrides it with 0x0809, and LC_ALL overrides both with 0x0C07.
TEST(UserDefaultLangIdTest, LcAllThenLcMessagesThenLang) {
    test::ScopedEnv env;
    env.Unset("LC_ALL");
    env.Unset("LC_MESSAGES");
    env.Set("LANG", "es_ES.UTF-8");
    EXPECT_EQ(UserDefaultLangID(), 0x0C0A);
    env.Set("LC_MESSAGES", "en_GB.UTF-8");
    EXPECT_EQ(UserDefaultLangID(), 0x0809);
    env.Set("LC_ALL", "de_AT.UTF-8");
    EXPECT_EQ(UserDefaultLangID(), 0x0C07);
    // An empty LC_ALL is passed over, so LC_MESSAGES decides again.
    env.Set("LC_ALL", "");  // empty counts as not set
    EXPECT_EQ(UserDefaultLangID(), 0x0809);
}

// The language file's own name, the system's abbreviated language name, gives the language of
// Qt's own texts: most begin with the language's code, the others are known by their name.
TEST(LocaleOfLanguageNameTest, ReadsTheSystemsAbbreviatedNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"ENG", "en"},    {"ESP", "es"},    {"esp", "es"}, {"PTB", "pt"}, {"DEU", "de"}, {"SVE", "sv"},
        {"JPN", "ja"},    {"CHS", "zh_CN"}, {"CHT", "zh_TW"}, {"IND", "id"}, {"IRE", "ga"}, {"TAJ", "tg"},
        {"KAN", "kn"},    {"NON", "nn"},    {" jpn ", "ja"}, {"", ""},     {"E", ""},     {"XYZ", ""},
        {"1NG", ""},
    };
    // Names are trimmed and matched without regard to case (" jpn " gives "ja"). An empty,
    // one-letter, unknown or digit-led name gives no locale.
    for (const auto& [name, locale] : cases) EXPECT_EQ(LocaleOfLanguageName(name), locale) << name;
}

// ---- matching index keys ----

struct MatchCase {
    const char* name;
    const char* key;
    std::uint16_t id;
    bool matches;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class MatchLanguageIdTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchLanguageIdTest, Matches) {
    // The key is trimmed and upper-cased first. "XX" plus two hex digits compares only the
    // identifier's last two hex digits, so XX0A takes 0x040A and 0x0C0A but not 0x0409. Four hex
    // digits must equal the whole identifier. A shorter key matches nothing.
    EXPECT_EQ(Tdm::MatchLanguageId(GetParam().id, GetParam().key), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MatchLanguageIdTest,
    ::testing::Values(MatchCase{"AnySubLanguageMatchesTraditionalSpanish", "XX0A", 0x040A, true},
                      MatchCase{"AnySubLanguageMatchesModernSpanish", "XX0A", 0x0C0A, true},
                      MatchCase{"AnySubLanguageRejectsEnglish", "XX0A", 0x0409, false},
                      MatchCase{"ExactKeyMatchesItsIdentifier", "0C0A", 0x0C0A, true},
                      MatchCase{"ExactKeyRejectsOtherSubLanguage", "0C0A", 0x040A, false},
                      MatchCase{"LowerCaseWithBlanksIsTrimmedAndFolded", "  xx0a ", 0x0C0A, true},
                      MatchCase{"LowerCaseExactKey", "0c0a", 0x0C0A, true},
                      MatchCase{"ShortAnyKeyMatchesNothing", "XX0", 0x040A, false},
                      MatchCase{"EmptyKeyMatchesNothing", "", 0x0000, false}),
    [](const auto& p) { return std::string(p.param.name); });

// Each line's value is a key, then a blank or a bar, then a name.
TEST(PickIndexedLanguageTest, LinesBecomeFileNamesAndTheLaterMatchWins) {
    TStringList lines;
    lines.SetText("e1=XX09 ENG\r\ne2=XX0A ESP\r\ne3=0C0A|ESPM\r\ne4=0409 USA\r\n");
    int index = 99;
    // For 0x0C0A, both e2 (XX0A) and e3 (0C0A) match; the later one wins, so the index is 2 and
    // the file is ESPM.lib.
    EXPECT_EQ(Tdm::PickIndexedLanguage(lines, 0x0C0A, index), "ESPM.lib");
    EXPECT_EQ(index, 2);
    // Every line, matched or not, is rewritten in place to its name plus ".lib".
    EXPECT_EQ(test::Strings(lines), (std::vector<std::string>{"ENG.lib", "ESP.lib", "ESPM.lib", "USA.lib"}));
}

TEST(PickIndexedLanguageTest, NoMatchGivesNothing) {
    TStringList lines;
    lines.SetText("e1=XX09 ENG\r\n");
    int index = 5;
    // With no match, the index is set to -1 whatever it held before, and the lines are still
    // rewritten.
    EXPECT_EQ(Tdm::PickIndexedLanguage(lines, 0x0407, index), "");
    EXPECT_EQ(index, -1);
    EXPECT_EQ(lines[0], "ENG.lib");
}

// ---- the message table ----

class MessageTableTest : public ::testing::Test, protected DmFixture {};

TEST_F(MessageTableTest, RepeatedNamesTakeTheFirstValueAndEveryLineTakesANumber) {
    WriteLanguageFile("T.lib",
                      "[Messages]\n"
                      "a=x\n"
                      "; a comment takes no number\n"
                      "\n"
                      "b=y\n"
                      "A=z\n"
                      "no equals sign\n"
                      "c=Line_one||Line_two\n");
    Dm().LoadMessageTable(folder / "T.lib");
    // The comment and the blank line take no number. A repeats a without regard to case, takes a
    // number, and keeps a's first value x. The line without "=" takes a number with empty text.
    // Underscores become blanks and "||" becomes CRLF.
    EXPECT_EQ(test::Strings(Dm().MessageTable()),
              (std::vector<std::string>{"x", "y", "x", "", "Line one\r\nLine two"}));
    EXPECT_EQ(Dm().GetMessageText(4), "Line one\r\nLine two");
    // Numbers past the table's five entries, and negative ones, give empty text rather than
    // failing.
    EXPECT_EQ(Dm().GetMessageText(5), "");
    EXPECT_EQ(Dm().GetMessageText(-1), "");
}

TEST_F(MessageTableTest, FileIsStoredEncipheredAndEmptyCellTextIsMessage22UpperCased) {
    std::string text = "[Messages]\n";
    // m0 to m22 make 23 messages, so m22 is message 22.
    for (int i = 0; i < 23; ++i) text += "m" + std::to_string(i) + "=" + (i == 22 ? "[empty_cell]" : "t") + "\n";
    WriteLanguageFile("T.lib", text);
    // The section name cannot be found in the raw bytes, so the file is enciphered.
    EXPECT_EQ(test::ReadText(folder / "T.lib").find("Messages"), std::string::npos);
    Dm().LoadMessageTable(folder / "T.lib");
    // "[empty_cell]" becomes "[EMPTY CELL]": underscores turn into blanks, then the text is
    // upper-cased.
    EXPECT_EQ(Dm().EmptyCellText, "[EMPTY CELL]");
}

TEST_F(MessageTableTest, MissingFileKeepsThePreviousLanguage) {
    WriteLanguageFile("T.lib", "[Messages]\nm0=ENG\n");
    Dm().LoadMessageTable(folder / "T.lib");
    // A file that cannot be read leaves the table loaded before untouched.
    Dm().LoadMessageTable(folder / "Gone.lib");
    EXPECT_EQ(Dm().GetMessageText(0), "ENG");
}

TEST_F(MessageTableTest, ReadLanguageSectionGivesTheNameValueLines) {
    WriteLanguageFile("T.lib", "[Messages]\nm0=ENG\n[TVMRMSG]\nbtOk:Caption=Yes\nbtKo:Caption=No\n");
    Dm().LoadMessageTable(folder / "T.lib");
    // The section comes back as its name=value lines in file order, and an absent section gives an
    // empty list rather than null.
    EXPECT_EQ(test::Strings(*Dm().ReadLanguageSection("TVMRMSG")),
              (std::vector<std::string>{"btOk:Caption=Yes", "btKo:Caption=No"}));
    EXPECT_TRUE(Dm().ReadLanguageSection("NOSUCH")->Empty());
}

// ---- loading a language ----

class LoadLanguageTest : public ::testing::Test, protected DmFixture {
protected:
    // A language file's messages with the given day names (message 111).
    static std::string Messages(const std::string& weekdays) {
        // k0 to k111 make 112 messages, so each index below is its message number. Message 0 is
        // the language's name, and 84, 85 and 86 fill the three lists of the main window.
        std::string messages = "[Messages]\n";
        for (int i = 0; i < 112; ++i) {
            std::string value = "msg" + std::to_string(i);
            if (i == 0) value = "ESP";
            if (i == 84) value = "d0||d1||d2";
            if (i == 85) value = "o0||o1";
            if (i == 86) value = "f0||f1||f2||f3";
            if (i == 111) value = weekdays;
            messages += "k" + std::to_string(i) + "=" + value + "\n";
        }
        return messages;
    }
    void SetUp() override {
        // LoadLanguageFile changes the global StampFormat, so it is saved here and restored in
        // TearDown for the tests that follow.
        savedStamp_ = StampFormat;
        WriteLanguageFile("ESP.lib", Messages("lu,ma,mi,ju,vi,sa,do") + "[QWIDGET]\nSELF:windowTitle=Translated\n");
        WriteLanguageFile("ENG.lib", "[Messages]\nm0=ENG\n");
        windows.cbLang->addItems({"ENG.lib", "ESP.lib"});
        auto* format = windows.main->findChild<QComboBox*>("cbFormat");
        format->addItems({"a", "b", "c", "d"});
        // The format list's position must survive the refill of its items.
        format->setCurrentIndex(2);
    }
    void TearDown() override { StampFormat = savedStamp_; }
    TFormatSettings savedStamp_;
};

TEST_F(LoadLanguageTest, LoadsTheFileIntoMessagesWindowsListsAndDayNames) {
    // The list is searched without regard to case, and the entry found gives the spelling stored
    // in LanguageFileName.
    Dm().LoadLanguageFile("esp.lib");
    EXPECT_EQ(windows.cbLang->currentIndex(), 1);
    EXPECT_EQ(LanguageFileName, "ESP.lib");  // the file's own name
    EXPECT_EQ(LanguageName, "ESP");
    EXPECT_EQ(Dm().LanguageName(), "ESP");
    // The seven day names run from Monday, and the seventh goes to index 0: "do" lands at 0, "lu"
    // at 1 and "sa" at 6.
    EXPECT_EQ(StampFormat.ShortDayNames[0], "do");
    EXPECT_EQ(StampFormat.ShortDayNames[1], "lu");
    EXPECT_EQ(StampFormat.ShortDayNames[6], "sa");
    // The QWIDGET section's SELF line applies to every plain QWidget window, so both main and
    // options take the title.
    EXPECT_EQ(windows.main->windowTitle(), "Translated");
    EXPECT_EQ(windows.options->windowTitle(), "Translated");
    EXPECT_EQ(windows.optionsTexts, 1);
    EXPECT_EQ(windows.stateShown, 1);
    auto items = [&](const char* name) {
        QStringList out;
        auto* list = windows.main->findChild<QComboBox*>(name);
        for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
        return out;
    };
    EXPECT_EQ(items("cbDesambi"), (QStringList{"d0", "d1", "d2"}));
    EXPECT_EQ(items("cbDateDesambi"), (QStringList{"o0", "o1"}));
    EXPECT_EQ(items("cbFormat"), (QStringList{"f0", "f1", "f2", "f3"}));
    // Index 2 is kept although the items were replaced.
    EXPECT_EQ(windows.main->findChild<QComboBox*>("cbFormat")->currentIndex(), 2);
}

TEST_F(LoadLanguageTest, DayNamesThatAreNotSevenLeaveTheDayNamesAsTheyWere) {
    // Six names are not seven, so the earlier day names stay, while the other messages still load.
    const auto before = StampFormat.ShortDayNames;
    WriteLanguageFile("ESP.lib", Messages("lu,ma,mi,ju,vi,sa"));
    Dm().LoadLanguageFile("ESP.lib");
    EXPECT_EQ(LanguageName, "ESP") << "the rest of the file is loaded";
    EXPECT_EQ(StampFormat.ShortDayNames, before);
}

TEST_F(LoadLanguageTest, VisiblePropertiesWindowIsTranslatedToo) {
    QWidget properties;
    windows.properties = &properties;
    Dm().LoadLanguageFile("ESP.lib");
    EXPECT_EQ(properties.windowTitle(), "Translated");
}

TEST_F(LoadLanguageTest, NameNotInTheListLoadsTheFirstEntry) {
    // A name missing from the list falls back to entry 0, here ENG.lib.
    Dm().LoadLanguageFile("FRA.lib");
    EXPECT_EQ(windows.cbLang->currentIndex(), 0);
    EXPECT_EQ(LanguageFileName, "ENG.lib");
    EXPECT_EQ(LanguageName, "ENG");
}

TEST_F(LoadLanguageTest, EmptyListOrNoWindowsRaiseNoLanguageFilePresent) {
    // An empty language list raises an exception with exactly this text, and so does the absence
    // of windows.
    windows.cbLang->clear();
    try {
        Dm().LoadLanguageFile("ESP.lib");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "No languaje file present");
    }
    Dm().SetAppWindows(nullptr);
    EXPECT_THROW(Dm().LoadLanguageFile("ESP.lib"), Exception);
}

// ---- translating windows ----

TEST_F(LoadLanguageTest, MessageBoxIsTranslatedByItsClassSectionAndTakesMessage26) {
    std::string text = "[Messages]\nm0=ESP\n";
    // Messages 1 to 26, with message 26 as the OK caption.
    for (int i = 1; i <= 26; ++i) text += "k" + std::to_string(i) + "=" + (i == 26 ? "Vale" : "x") + "\n";
    WriteLanguageFile("ESP.lib", text + "[TVMRMSG]\nbtOk:Caption=Si\nbtKo:Caption=No_ahora\nSELF:Caption=Vemra_msg\n");
    Dm().LoadLanguageFile("ESP.lib");
    // The box is made after the language is loaded. It takes its texts from its class's section,
    // with underscores turned into blanks.
    auto* box = TVMRMsg::Create<TVMRMsg>();
    EXPECT_EQ(box->btOk->text(), "Si");
    EXPECT_EQ(box->btKo->text(), "No ahora");
    EXPECT_EQ(box->windowTitle(), "Vemra msg");
    QString caption;
    box->GetOkCaption(caption);
    EXPECT_EQ(caption, "Vale");
    delete box;
}

// ---- choosing the language at start-up ----

class SelectLanguageTest : public ::testing::Test, protected DmFixture {};

TEST_F(SelectLanguageTest, FilesAreListedByNameAndAGoneSavedLanguageFallsBackToEnglish) {
    // Written out of order, so that the folder's order is not the names' order.
    for (const char* name : {"ESP.lib", "ENG.lib", "DEU.lib", "zzz.lib", "CAT.lib"})
        WriteLanguageFile(name, "[Messages]\nm0=X\n");
    LanguageFileName = "FRA.lib";
    EXPECT_EQ(Dm().SelectLanguage(), "ENG.lib");
    QStringList items;
    for (int i = 0; i < windows.cbLang->count(); ++i) items << windows.cbLang->itemText(i);
    EXPECT_EQ(items, (QStringList{"CAT.lib", "DEU.lib", "ENG.lib", "ESP.lib", "zzz.lib"}));
    EXPECT_EQ(windows.cbLang->currentText(), "ENG.lib");
}

TEST_F(SelectLanguageTest, WithoutEnglishAGoneSavedLanguageTakesTheFirstByName) {
    WriteLanguageFile("ESP.lib", "[Messages]\nm0=ESP\n");
    WriteLanguageFile("CAT.lib", "[Messages]\nm0=CAT\n");
    LanguageFileName = "FRA.lib";
    // Without ENG.lib, the fallback is the first file by name, entry 0.
    EXPECT_EQ(Dm().SelectLanguage(), "CAT.lib");
    EXPECT_EQ(windows.cbLang->currentIndex(), 0);
}

TEST_F(SelectLanguageTest, SavedLanguageIsChosenAndSelected) {
    WriteLanguageFile("ENG.lib", "[Messages]\nm0=ENG\n");
    WriteLanguageFile("ESP.lib", "[Messages]\nm0=ESP\n");
    // The saved name is matched without regard to case, and the file's own spelling is returned.
    LanguageFileName = "esp.LIB";
    EXPECT_EQ(Dm().SelectLanguage(), "ESP.lib");
    EXPECT_EQ(windows.cbLang->count(), 2);
    EXPECT_EQ(windows.cbLang->currentText(), "ESP.lib");
}

TEST_F(SelectLanguageTest, NoLanguageFileAndNoLibraryLeaveTheListEmpty) {
    LanguageFileName = "ENG.lib";
    // A stale entry shows the list is cleared even when nothing is found, whether or not a
    // language is saved.
    windows.cbLang->addItem("stale");
    EXPECT_EQ(Dm().SelectLanguage(), "");
    EXPECT_EQ(windows.cbLang->count(), 0);
    LanguageFileName.clear();
    EXPECT_EQ(Dm().SelectLanguage(), "");
    EXPECT_EQ(windows.cbLang->count(), 0);
}

// ---- messages that do not fit their arguments ----

class MessageFitTest : public ::testing::Test, protected DmFixture {
protected:
    void SetUp() override {
        // Each message is logged only once, so that memory is cleared for each test to start
        // fresh.
        ForgetMessageFaultsForTesting();
        std::string text = "[Messages]\nm0=ENG\n";
        for (int i = 1; i <= msg::InputLineCount; ++i) {
            std::string value = "t";
            // The text of this message does not fit the arguments it is given.
            if (i == msg::WarningCount) value = "Warnings: %s %d %";  // found by fuzzing the loader
            if (i == msg::ImportResult) value = "%d imported";
            text += "m" + std::to_string(i) + "=" + value + "\n";
        }
        WriteLanguageFile("T.lib", text);
        Dm().LoadMessageTable(folder / "T.lib");
    }
    static std::size_t LogLinesWith(const std::string& part) {
        // No update log yet counts as zero lines.
        if (!FileExists(Tdm::UpdateLogPath())) return 0;
        std::size_t count = 0;
        for (const std::string& line : SplitLines(test::ReadText(Tdm::UpdateLogPath())))
            if (line.find(part) != std::string::npos) ++count;
        return count;
    }
};

TEST_F(MessageFitTest, AMessageThatDoesNotFitIsUsedAsItStandsAndLoggedOnce) {
    TCurrencyConverter converter;
    converter.SetHost(&Dm());
    // The message that does not fit comes back unfilled both times, yet each faulty message is
    // logged once, as the two counts below show.
    EXPECT_EQ(converter.WarningCountText(), "Warnings: %s %d %");
    EXPECT_EQ(converter.WarningCountText(), "Warnings: %s %d %");
    EXPECT_EQ(FormatMessageText(Dm(), msg::ImportResult, "a.vcd", 1, 2), "%d imported");
    EXPECT_EQ(LogLinesWith("message 108 "), 1u);
    EXPECT_EQ(LogLinesWith("message 48 "), 1u);
    // A message that fits is filled; an update log that cannot be written changes nothing.
    EXPECT_EQ(FillMessage(&Dm(), 900, "%d of %s", 3, "x"), "3 of x");
    ASSERT_EQ(std::remove(Tdm::UpdateLogPath().c_str()), 0);
    // A folder now sits at the log's path, so the log cannot be written; FillMessage must still
    // return the text unchanged.
    ASSERT_EQ(::mkdir(Tdm::UpdateLogPath().c_str(), 0700), 0);
    EXPECT_EQ(FillMessage(&Dm(), 901, "%q", 1), "%q");
}

// The shipped resource library in AppData, as an installation has it.
class ShippedLanguageTest : public ::testing::Test, protected DmFixture {
protected:
    void SetUp() override {
        // The shipped library is copied to where an installation keeps it. LC_ALL and LC_MESSAGES
        // are unset so that LANG alone gives the user's language.
        test::WriteText(ResourceLibraryFileName(), test::ReadText(VEMRA_RESOURCE_LIBRARY));
        env_.Unset("LC_ALL");
        env_.Unset("LC_MESSAGES");
    }
    QStringList Items() {
        QStringList out;
        for (int i = 0; i < windows.cbLang->count(); ++i) out << windows.cbLang->itemText(i);
        return out;
    }
    test::ScopedEnv env_;
};

TEST_F(ShippedLanguageTest, IndexPicksTheUsersLanguageAndReadsTheLanguageData) {
    env_.Set("LANG", "es_AR.UTF-8");
    // es_AR gives a different identifier from the one that picks ESP.lib, yet an index key that
    // accepts any sublanguage lets it match.
    EXPECT_EQ(Dm().SelectLanguage(), "ESP.lib");
    EXPECT_EQ(Items(), (QStringList{"ENG.lib", "ESP.lib"}));
    EXPECT_EQ(windows.cbLang->currentIndex(), 1);
    EXPECT_EQ(Dm().LanguageData.Values("ENG.lib"), "English");
    // The library is closed once the choice is made; its language data stays in LanguageData.
    EXPECT_EQ(ResourceLibraryHandle(), nullptr);  // freed after the choice
}

TEST_F(ShippedLanguageTest, UnlistedUserLanguageChoosesNothing) {
    // The list is still filled, but nothing is selected, so the index is -1.
    env_.Set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(Dm().SelectLanguage(), "");
    EXPECT_EQ(Items(), (QStringList{"ENG.lib", "ESP.lib"}));
    EXPECT_EQ(windows.cbLang->currentIndex(), -1);
}

TEST_F(ShippedLanguageTest, AGoneSavedLanguageFallsBackToTheUsersOwnLanguage) {
    struct Case {
        const char* lang;
        const char* chosen;
    };
    // Spanish for a Spanish user, English for an English one and for a language not shipped.
    for (const Case& c :
         {Case{"es_ES.UTF-8", "ESP.lib"}, Case{"en_US.UTF-8", "ENG.lib"}, Case{"de_DE.UTF-8", "ENG.lib"}}) {
        SCOPED_TRACE(c.lang);
        env_.Set("LANG", c.lang);
        LanguageFileName = "FRA.lib";
        EXPECT_EQ(Dm().SelectLanguage(), c.chosen);
        EXPECT_EQ(windows.cbLang->currentText().toStdString(), c.chosen);
    }
}

TEST_F(ShippedLanguageTest, SavedLanguageWithoutFilesExtractsThemAndLoads) {
    // With no .lib files in the folder, SelectLanguage extracts them from the library, so ENG.lib
    // appears and ESP.lib can be loaded.
    LanguageFileName = "ESP.lib";
    EXPECT_EQ(Dm().SelectLanguage(), "ESP.lib");
    EXPECT_TRUE(FileExists(folder / "ENG.lib"));
    Dm().LoadLanguageFile(LanguageFileName);
    EXPECT_EQ(LanguageName, "ESP");
    EXPECT_FALSE(Dm().GetMessageText(msg::OkCaption).empty());
}

}  // namespace
}  // namespace vemra
