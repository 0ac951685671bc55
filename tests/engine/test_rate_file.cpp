// Day rate files: values, factors, inverse files, the header, errors and the tray tip.
#include <gtest/gtest.h>

#include <memory>

#include "EngineTestSupport.h"
#include "StreamedIniFile.h"

namespace vemra::test {
namespace {

// The name that the rate file written by Write takes, which the error messages below quote.
constexpr const char* TestFileName = "2024.01.15-TST.vmr";

// Builds a file text with a [VMR] section made of TYPE, the fixed DATE 2024.01.15 and the given
// header lines, then a [DATA] section. Every line ends with CRLF. The type defaults to DATA.
std::string RateText(const std::string& header, const std::string& data, const std::string& type = "DATA") {
    return "[VMR]\r\nTYPE=" + type + "\r\nDATE=2024.01.15\r\n" + header + "\r\n[DATA]\r\n" + data + "\r\n";
}

class RateFileTest : public EngineTest {
protected:
    // Loads the currency names first, so the rates read from a file have currencies to land on.
    RateFileTest() { EXPECT_TRUE(LoadCurrencyNames(List(), configFile)); }
    // Each call overwrites the same file and returns its path, so two calls give the same name.
    std::string Write(const std::string& text) {
        const std::string file = folder.File(TestFileName);
        WriteText(file, text);
        return file;
    }
    // Checks the rates of the fixture file. USD is kept in single precision and then widened, EUR
    // as the base is exactly 1, and DEM is compared within double precision.
    void ExpectFixtureRates() {
        EXPECT_EQ(Rec("USD").Rate, static_cast<double>(1.0946f));
        EXPECT_EQ(Rec("EUR").Rate, 1.0);
        EXPECT_DOUBLE_EQ(Rec("DEM").Rate, 1.95583);
    }
};

struct ValueCase {
    const char* what;
    std::string header;
    std::string data;
    std::string code;
    double rate;
};

// Names each case by its description in gtest's output.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.what; }

class RateValueTest : public RateFileTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RateValueTest, GivesTheRate) {
    const ValueCase& c = GetParam();
    // A valid file must load and give the expected rate without any message to the user.
    ASSERT_TRUE(LoadRateFile(List(), Write(RateText(c.header, c.data)))) << c.what;
    EXPECT_EQ(Rec(c.code).Rate, c.rate) << c.what;
    EXPECT_TRUE(host.Messages.empty()) << c.what;
}

// For example, CBR and BCA invert even with LOGIC=1XNY, so 90 gives 1/90 and 4 gives 0.25. A
// factor of 100 makes 1.5 into 150, or into 1/150 for an inverse file. The lower case 1ynx is not
// taken as inverse, so 1.5 stays. A factor of 0 in an inverse file gives a rate of 0.
INSTANTIATE_TEST_SUITE_P(
    Values, RateValueTest,
    ::testing::Values(
        ValueCase{"values are single precision", "BASE=EUR", "USD=1.0946", "USD", static_cast<double>(1.0946f)},
        ValueCase{"a reciprocal is taken in single precision", "BASE=USD\r\nFACTOR=1\r\nLOGIC=1XNY", "EUR=1/7.4",
                  "EUR", static_cast<double>(1.0f / 7.4f)},
        ValueCase{"the code CBR forces inverse values", "CODE=CBR\r\nBASE=EUR\r\nLOGIC=1XNY", "USD=90", "USD",
                  1.0 / 90.0},
        ValueCase{"the code BCA forces inverse values", "CODE=BCA\r\nBASE=EUR", "USD=4", "USD", 0.25},
        ValueCase{"the factor multiplies", "BASE=EUR\r\nFACTOR=100", "JPY=1.5", "JPY", 150.0},
        ValueCase{"inverse with a factor", "BASE=EUR\r\nFACTOR=100\r\nLOGIC=1YNX", "JPY=1.5", "JPY", 1.0 / 150.0},
        ValueCase{"another logic text counts as 1XNY", "BASE=EUR\r\nLOGIC=1ynx", "JPY=1.5", "JPY", 1.5},
        ValueCase{"the base has rate 1", "BASE=eur", "USD=1.5", "EUR", 1.0},
        ValueCase{"a line for the base replaces its 1", "BASE=EUR", "EUR=2", "EUR", 2.0},
        ValueCase{"keys differing in case count once, the first line wins", "BASE=EUR", "usd=1.5\r\nUSD=1.25", "USD",
                  1.5},
        ValueCase{"an inverse file's factor of 0 gives no rate", "BASE=EUR\r\nFACTOR=0\r\nLOGIC=1YNX", "USD=2", "USD",
                  0.0}));

TEST_F(RateFileTest, FixtureLoadsWithItsHeaderFacts) {
    // A publication minute of 960 gives 16:00, and that time goes into RateDate.
    host.PublicationMinute = 960;
    ASSERT_TRUE(LoadRateFile(List(), rateFile));
    ExpectFixtureRates();
    EXPECT_EQ(List().RateFileName, rateFile);
    EXPECT_EQ(List().Provider, "European Central Bank");
    EXPECT_EQ(List().ProviderCode, "ECB");
    EXPECT_EQ(List().BaseCode, "EUR");
    EXPECT_EQ(List().BaseIndex, Pos("EUR"));
    EXPECT_EQ(List().DateText, "2024.01.15");
    EXPECT_EQ(List().Factor, 1.0f);
    EXPECT_DOUBLE_EQ(List().RateDate, EncodeDateTime(2024, 1, 15, 16, 0, 0, 0));
    // A currency that the file does not list gets a rate of 0.
    EXPECT_EQ(Rec("XYZ").Rate, 0.0);
    EXPECT_TRUE(host.Messages.empty());
}

TEST_F(RateFileTest, OutsideATableTheFileBecomesTheSourcesLastFile) {
    // Outside a table, LOAD_DATA is logged twice, the file is recorded as the source's last file,
    // and the definition is saved once.
    ASSERT_TRUE(LoadRateFile(List(), rateFile));
    using Line = std::pair<std::string, std::string>;
    EXPECT_EQ(host.LogLines, (std::vector<Line>{{"VMR", "LOAD_DATA: " + rateFile}, {"VMR", "LOAD_DATA: " + rateFile}}));
    EXPECT_EQ(host.SetLastRateFileCalls, std::vector<std::string>{rateFile});
    EXPECT_EQ(host.SaveDefinitionCalls, 1);

    host.LogLines.clear();
    // In table mode the load logs one line and neither records the file nor saves the definition,
    // so both counts stay as they were.
    conv.Table.AsTable = true;
    ASSERT_TRUE(LoadRateFile(List(), rateFile));
    EXPECT_EQ(host.LogLines, (std::vector<Line>{{"VMR", "LOAD_DATA: " + rateFile}}));
    EXPECT_EQ(host.SetLastRateFileCalls.size(), 1u);
    EXPECT_EQ(host.SaveDefinitionCalls, 1);
}

// CBR selected, ECB's day loaded (the start falls back to another source's day while the
// selected one has none): dated by ECB's publication time when ECB is installed, and never
// recorded as CBR's last day rate file.
TEST_F(RateFileTest, AnotherSourcesDayIsDatedByItsOwnSourceAndNotRecordedAsTheSelectedOnes) {
    // CBR's own publication minute is 0 and its zone is 3 hours. An installed ECB brings minute
    // 960, which is 16:00, and zone 1.
    host.Code = "CBR";
    host.PublicationMinute = 0;
    host.ZoneHours = 3;
    for (const bool installed : {true, false}) {
        // The entries are cleared, so that on the second pass ECB counts as not installed and
        // CBR's own minute and zone apply.
        host.OtherSources.clear();
        if (installed) host.OtherSources["ECB"] = {960, 1};
        ASSERT_TRUE(LoadRateFile(List(), rateFile));
        EXPECT_DOUBLE_EQ(List().RateDate, EncodeDateTime(2024, 1, 15, installed ? 16 : 0, 0, 0, 0)) << installed;
        EXPECT_EQ(List().RateZoneHours, installed ? 1 : 3) << installed;
    }
    EXPECT_TRUE(host.SetLastRateFileCalls.empty());
    EXPECT_EQ(host.SaveDefinitionCalls, 0);
}

TEST_F(RateFileTest, BadAndZeroValuesAreCountedAndSkipped) {
    // Of the six lines only USD gives a rate. The message counts 3 errors, and the load still
    // succeeds.
    const std::string file = Write(RateText("BASE=EUR", "XAU=abc\r\nXYZ=0\r\nGBP=\r\nUSD=1.5\r\nJPY=1/0\r\nQQQ=zz"));
    EXPECT_TRUE(LoadRateFile(List(), file));
    EXPECT_EQ(host.Messages, std::vector<std::string>{"3 errors found on 2024.01.15-TST.vmr, please check this file"});
    EXPECT_EQ(Rec("XAU").Rate, 0.0);
    EXPECT_EQ(Rec("XYZ").Rate, 0.0);
    EXPECT_EQ(Rec("GBP").Rate, 0.0);
    EXPECT_EQ(Rec("JPY").Rate, 0.0);
    EXPECT_EQ(Rec("USD").Rate, 1.5);
}

TEST_F(RateFileTest, UnknownOrEmptyBaseClearsEveryRate) {
    for (const std::string base : {"CHF", ""}) {
        // Each pass first loads the fixture, so there are rates other than zero that the failing
        // load must clear.
        ASSERT_TRUE(LoadRateFile(List(), rateFile));
        host.Messages.clear();
        // CHF and the empty base both fail with the same message, and every rate ends at 0, not
        // only the rate of the base.
        EXPECT_FALSE(LoadRateFile(List(), Write(RateText("BASE=" + base, "USD=1.5"))));
        EXPECT_EQ(host.Messages,
                  std::vector<std::string>{"Base currency not found on 2024.01.15-TST.vmr, please check this file"});
        EXPECT_EQ(List().BaseIndex, NoCurrency);
        for (int i = 0; i < List().Count(); ++i) EXPECT_EQ(List().ItemRate(i), 0.0) << List()[i];
    }
}

TEST_F(RateFileTest, InvalidTypeOrNoDataKeepsThePreviousRates) {
    ASSERT_TRUE(LoadRateFile(List(), rateFile));
    host.Messages.clear();
    host.LogLines.clear();
    // The type RATES is refused before any value is read, so the fixture's rates and RateFileName
    // stay.
    const std::string file = Write(RateText("BASE=EUR", "USD=9", "RATES"));
    EXPECT_FALSE(LoadRateFile(List(), file));
    ExpectFixtureRates();
    EXPECT_EQ(host.LogLines.back().second, "LOAD_DATA: " + file + ". Invalid type.");
    EXPECT_EQ(List().RateFileName, rateFile);

    // Write reuses the path of `file`, so RateFileName equals it. The name is stored before the
    // empty data section fails the load, while the rates and the EUR base stay.
    EXPECT_FALSE(LoadRateFile(List(), Write(RateText("BASE=USD", ""))));
    ExpectFixtureRates();
    EXPECT_EQ(List().RateFileName, file);  // recorded before the empty section was seen
    EXPECT_EQ(List().BaseIndex, Pos("EUR"));
    EXPECT_TRUE(host.Messages.empty());
}

TEST_F(RateFileTest, BadDateOrFactorRaiseAndKeepTheRates) {
    ASSERT_TRUE(LoadRateFile(List(), rateFile));
    // PROVIDER comes before the bad DATE, so Provider already holds "Odd" when the date raises
    // EConvertError.
    const std::string badDate = Write("[VMR]\r\nTYPE=DATA\r\nPROVIDER=Odd\r\nDATE=someday\r\n[DATA]\r\nUSD=9\r\n");
    EXPECT_THROW(LoadRateFile(List(), badDate), EConvertError);
    ExpectFixtureRates();
    EXPECT_EQ(List().Provider, "Odd");
    try {
        // A factor that is not a number raises "Invalid factor", and the rates loaded before stay.
        LoadRateFile(List(), Write(RateText("BASE=EUR\r\nFACTOR=abc", "USD=9")));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid factor");
    }
    ExpectFixtureRates();
}

TEST_F(RateFileTest, AnEmptyListLoadsNothing) {
    // A converter with no currencies loaded, whose config name appears in the cancel log line.
    TCurrencyConverter empty;
    empty.SetHost(&host);
    empty.Currencies().ConfigFileName = "cfg.vmg";
    EXPECT_FALSE(LoadRateFile(empty.Currencies(), rateFile));
    ASSERT_EQ(host.LogLines.size(), 1u);
    EXPECT_EQ(host.LogLines[0].second, "LOAD_DATA_CANCELED: " + rateFile + ". cfg.vmg has no items.");
    EXPECT_TRUE(host.Messages.empty());
}

TEST_F(RateFileTest, TrayTipNamesProviderDayAndDate) {
    ASSERT_TRUE(LoadRateFile(List(), rateFile));
    // Loading again after switching on shows the ON text, with the weekday Mon that the test
    // expects for 2024.01.15.
    conv.SetSwitchedOn(true);
    ASSERT_TRUE(LoadRateFile(List(), rateFile));
    EXPECT_EQ(host.Tips, (std::vector<std::string>{"Vemra OFF - European Central Bank Mon 2024.01.15",
                                                   "Vemra ON - European Central Bank Mon 2024.01.15"}));
    EXPECT_EQ(List().Provider, "European Central Bank");

    // A file without DATE still loads, but its tip is "Date error" and its RateDate is 0.
    ASSERT_TRUE(LoadRateFile(List(), Write("[VMR]\r\nTYPE=DATA\r\nBASE=EUR\r\n[DATA]\r\nUSD=2\r\n")));
    EXPECT_EQ(host.Tips.back(), "Date error");
    EXPECT_EQ(List().RateDate, 0.0);
}

// The provider is cut, never the blank between it and the day: the field keeps what the tip
// names.
TEST_F(RateFileTest, LongProviderIsShortenedUntilTheTipFits) {
    // "Vemra OFF - " takes 12 characters and " Mon 2024.01.15" takes 15, which leaves 36 of the 60
    // P's inside the 63-character tip.
    const std::string provider(60, 'P');
    ASSERT_TRUE(LoadRateFile(List(), Write(RateText("PROVIDER=" + provider + "\r\nBASE=EUR", "USD=2"))));
    EXPECT_EQ(host.Tips.back(), "Vemra OFF - " + provider.substr(0, 36) + " Mon 2024.01.15");
    EXPECT_EQ(host.Tips.back().size(), 63u);
    EXPECT_EQ(List().Provider, provider.substr(0, 36));

    // One character too long: the tip loses the provider's last letter, not its blank.
    const std::string russian = "Central Bank of the Russian Federation";
    conv.SetSwitchedOn(true);
    // "Vemra ON - " takes 11 characters, which leaves 37. The 38-character name loses only its
    // final "n".
    ASSERT_TRUE(LoadRateFile(List(), Write(RateText("PROVIDER=" + russian + "\r\nBASE=EUR", "USD=2"))));
    EXPECT_EQ(host.Tips.back(), "Vemra ON - Central Bank of the Russian Federatio Mon 2024.01.15");
    conv.SetSwitchedOn(false);
    // The OFF text is saved here and put back below, so that the later loads use it again.
    const std::string offText = host.MessageTexts[21];
    // A cut that ends at a blank drops it: one blank stands before the day.
    host.MessageTexts[21] = "Vemra is now OFF -- %s%s %s";
    ASSERT_TRUE(LoadRateFile(List(), Write(RateText("PROVIDER=" + russian + "\r\nBASE=EUR", "USD=2"))));
    EXPECT_EQ(host.Tips.back(), "Vemra is now OFF -- Central Bank of the Russian Mon 2024.01.15");
    EXPECT_EQ(List().Provider, "Central Bank of the Russian");
    host.MessageTexts[21] = offText;

    // Characters, not bytes, are dropped, so the tip stays valid UTF-8.
    std::string accents;
    // Each é is two bytes in UTF-8, so 30 of them are 60 bytes. The first 36 bytes are 18 whole
    // characters, which fill the tip to 63 bytes.
    for (int i = 0; i < 30; ++i) accents += "é";
    ASSERT_TRUE(LoadRateFile(List(), Write(RateText("PROVIDER=" + accents + "\r\nBASE=EUR", "USD=2"))));
    EXPECT_EQ(host.Tips.back(), "Vemra OFF - " + accents.substr(0, 36) + " Mon 2024.01.15");
    EXPECT_EQ(List().Provider, accents.substr(0, 36));

    // A message too long by itself is cut rather than looping for ever.
    host.MessageTexts[21] = std::string(70, 'x') + "%s%s %s";
    ASSERT_TRUE(LoadRateFile(List(), rateFile));
    EXPECT_EQ(host.Tips.back(), std::string(63, 'x'));
    EXPECT_EQ(List().Provider, "");
}

TEST_F(RateFileTest, EncipheredFileLoadsTheSameRatesAsThePlainOne) {
    // Clears the key procedure when the test ends, even when an assertion returns early.
    struct KeyGuard {
        ~KeyGuard() { StreamKeyProc = nullptr; }
    } guard;
    // Gives a key only for the rate file's index and an empty one for any other index.
    StreamKeyProc = [](int index, std::string& key) { key = index == RateFileKeyIndex ? "day-rate-key" : ""; };
    const std::string folderEnc = folder.File("enc");
    ASSERT_TRUE(ForceDirectories(folderEnc));
    const std::string enciphered = folderEnc + "/2024.01.15-ECB.vmr";
    {
        // The braces close the enciphered writer before its file is read back.
        TStreamedIniFile ini(RateFileKeyIndex, enciphered);
        ini.SetText(ReadText(rateFile));
        ini.UpdateFile();
    }
    const std::string stored = ReadText(enciphered);
    // The plain word DATA does not appear in the stored bytes.
    EXPECT_EQ(stored.find("DATA"), std::string::npos);

    ASSERT_TRUE(LoadRateFile(List(), rateFile));
    std::vector<double> plainRates;
    for (int i = 0; i < List().Count(); ++i) plainRates.push_back(List().ItemRate(i));
    const std::string plainProvider = List().Provider;
    // Every rate is set to -1, so the second load must overwrite each one to match.
    for (int i = 0; i < List().Count(); ++i) List().GetCurrency(i)->Rate = -1;

    ASSERT_TRUE(LoadRateFile(List(), enciphered));
    for (int i = 0; i < List().Count(); ++i) EXPECT_EQ(List().ItemRate(i), plainRates[static_cast<std::size_t>(i)]);
    EXPECT_EQ(List().Provider, plainProvider);
    EXPECT_EQ(List().BaseIndex, Pos("EUR"));
}

TEST_F(RateFileTest, HeaderOfAValidFileIsReadWithItsTime) {
    // The header starts with marker values, so that a file that is not read shows up as unchanged.
    TRateFileHeader header{"keep", "keep", "keep", 1.0};
    // The type OTHER is not read, so Provider and Date keep their markers.
    ReadRateFileHeader(Write(RateText("PROVIDER=Bank\r\nCODE=BNK", "USD=1", "OTHER")), header);
    EXPECT_EQ(header.Provider, "keep");
    EXPECT_EQ(header.Date, 1.0);

    // A DATA header with a time of day is read along with that time, even though the file has no
    // data section.
    ReadRateFileHeader(Write("[VMR]\r\nTYPE=DATA\r\nPROVIDER=Bank\r\nCODE=BNK\r\nDATE=2024.01.15 13:45:10\r\n"),
                       header);
    EXPECT_EQ(header.Provider, "Bank");
    EXPECT_EQ(header.ProviderCode, "BNK");
    EXPECT_EQ(header.DateText, "2024.01.15 13:45:10");
    EXPECT_DOUBLE_EQ(header.Date, EncodeDateTime(2024, 1, 15, 13, 45, 10, 0));
}

}  // namespace
}  // namespace vemra::test
