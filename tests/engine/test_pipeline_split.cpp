// A conversion run as a whole: the split of plain and table input into cells, the split
// progress, a first cell naming a rate source, and the dump of the input in the detail log.
#include <gtest/gtest.h>

#include <algorithm>

#include "PipelineTestSupport.h"

namespace vemra::test {
namespace {

using Strings = std::vector<std::string>;

// Extends the pipeline fixture with a look at the rows that the split gave each cell of the
// converted table.
class SplitTest : public PipelineTest {
protected:
    // Collects the Row of each cell in cell order, so that one expectation checks where every cell
    // landed. Plain runs number rows from 0 and tables number them from 1, as the tests below
    // show.
    std::vector<int> Rows() const {
        std::vector<int> out;
        for (const CellInfo& cell : conv.Table.Cells) out.push_back(cell.Row);
        return out;
    }
};

// The second line starts with a TAB, so its first cell is empty and the input memo shows it as
// EMPTY. That gives 2 columns by 2 rows.
TEST_F(SplitTest, TableCellsFollowTabsAndLines) {
    ConvertTable({"a\tb", "\tc"});
    EXPECT_EQ(LinesOf(ui.Input), (Strings{"a", "b", "EMPTY", "c"}));
    EXPECT_EQ(Rows(), (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(conv.Table.ColumnCount, 2);
    EXPECT_EQ(conv.Table.RowCount, 2);
    // The converted rows keep the table's shape: row 2 starts with its EMPTY cell, which is joined
    // to c by a TAB.
    EXPECT_EQ(Results(), (Strings{"a\tb", "EMPTY\tc"}));
    // The empty cell is no unconverted cell; the two texts are.
    EXPECT_EQ(run.CellCount, 4);
    // CellCount is 4 and includes the empty cell. Leaving that cell out gives the 3 unconverted
    // cells a, b and c.
    EXPECT_EQ(run.UnconvertedCount, 3);
}

TEST_F(SplitTest, TabsInsideAndAtTheEndOfALine) {
    ConvertTable({"a\t\tb\t\t", "x\t \ty"});
    // Two TABs give an empty cell between them; TABs at the end go with the line end.
    EXPECT_EQ(LinesOf(ui.Input), (Strings{"a", "EMPTY", "b", "x", "EMPTY", "y"}));
}

TEST_F(SplitTest, LeadingBlankLinesAreKeptAndLaterBlankLinesAreRows) {
    // The two blank lines before the first row are kept apart from the table. The blank line after
    // the first row becomes a row of its own.
    ConvertTable({"", "  ", "a\tb", "   ", "c\td"});
    // The blank lines "" and "  " are joined with CRLF, which gives "\r\n  ".
    EXPECT_EQ(conv.Table.LeadingBlankLines, "\r\n  ");
    EXPECT_EQ(LinesOf(ui.Clip), (Strings{"a\tb", "", "c\td"}));
    EXPECT_EQ(LinesOf(ui.Input), (Strings{"a", "b", "EMPTY", "c", "d"}));
    // The blank line takes row 2 with a single EMPTY cell, and the clip shows it as an empty line.
    EXPECT_EQ(Rows(), (std::vector<int>{1, 1, 2, 3, 3}));
}

TEST_F(SplitTest, NothingButBlankLines) {
    // When every line is blank, even a line holding only a TAB goes into LeadingBlankLines. No
    // cell is made and nothing is output.
    ConvertTable({"", " ", "\t"});
    EXPECT_EQ(conv.Table.LeadingBlankLines, "\r\n \r\n\t");
    EXPECT_TRUE(conv.Table.Cells.empty());
    EXPECT_EQ(run.CellCount, 0);
    EXPECT_TRUE(ui.Output.Empty());
}

// Holds the input lines of one run and the LineEndPadding that the run must keep.
struct PaddingCase {
    Strings lines;
    std::string padding;
};

// Lets gtest name a failing case by its quoted lines, separated by a blank.
void PrintTo(const PaddingCase& c, std::ostream* os) {
    for (std::size_t i = 0; i < c.lines.size(); ++i) *os << (i > 0 ? " " : "") << Quoted(c.lines[i]);
}

class LineEndPaddingTest : public SplitTest, public ::testing::WithParamInterface<PaddingCase> {};

// In every case below, the expected padding equals the blanks and TABs that end the last line. For
// example, the lines "1 ", "2  " and "3 " give " ".
TEST_P(LineEndPaddingTest, LastDifferingRunOfTrailingBlanks) {
    ConvertTable(GetParam().lines);
    EXPECT_EQ(conv.Table.LineEndPadding, GetParam().padding);
    // The clip lines hold no trailing blanks, so the padding is only kept in LineEndPadding.
    for (const std::string& line : LinesOf(ui.Clip)) EXPECT_EQ(line, TrimRight(line));
}

// With "1\t2\t \t" and "3\t4", the last line ends with no blank, so the padding is "". Adding "
// \t" to that last line makes the padding " \t".
INSTANTIATE_TEST_SUITE_P(Runs, LineEndPaddingTest,
                         ::testing::Values(PaddingCase{{"1  ", "2  "}, "  "},
                                           PaddingCase{{"1 ", "2  ", "3 "}, " "},
                                           PaddingCase{{"1  ", "2"}, ""},
                                           PaddingCase{{"1\t2\t \t", "3\t4"}, ""},
                                           PaddingCase{{"1\t2\t \t", "3\t4 \t"}, " \t"}));

TEST_F(SplitTest, PlainRunIsOneCellPerLine) {
    // A plain run makes one cell per line in a single column, numbering the rows 0, 1 and 2.
    ConvertPlain({"1", "a", "2"});
    EXPECT_EQ(Rows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(conv.Table.ColumnCount, 1);
    EXPECT_EQ(conv.Table.RowCount, 3);
    EXPECT_EQ(LinesOf(ui.Clip), (Strings{"1", "a", "2"}));
    EXPECT_EQ(Results().size(), 3U);
    EXPECT_EQ(run.CellCount, 3);
    // The input memo is changed once for the whole run, not once per cell.
    EXPECT_EQ(ui.InputChanges, 1);
}

TEST_F(SplitTest, NoInputOrNoOutputMemoConvertsNothing) {
    // Empty input converts nothing.
    ConvertPlain({});
    EXPECT_EQ(run.CellCount, 0);
    // Setting 7 first shows that the next run resets the count rather than leaving the old value.
    run.CellCount = 7;
    // With the output memo not ready, even one line gives 0 cells and an empty output.
    ui.MemoReady = false;
    ConvertPlain({"1"});
    EXPECT_EQ(run.CellCount, 0);
    EXPECT_TRUE(ui.Output.Empty());
}

TEST_F(SplitTest, SplitProgressOpensOnlyAfterHalfASecond) {
    Strings lines(4, "a\tb");
    std::int64_t tick = 0;
    // The first run reads a clock that stays at 0 ms, so the half second never passes and no
    // progress window opens.
    run.TickCount = [&] { return tick; };
    tick = 0;
    ConvertTable(lines);  // the clock stands still: 0 ms
    EXPECT_EQ(ui.ProgressOpens, 0);

    int calls = 0;
    // Each reading of the clock is 200 ms later than the one before, so the run passes 500 ms
    // while it splits the four lines.
    run.TickCount = [&] { return 200 * calls++; };  // start 0, then 200, 400, 600, ...
    ConvertTable(lines);
    EXPECT_EQ(ui.ProgressOpens, 1);
    EXPECT_EQ(ui.ProgressText, "Please wait");
    EXPECT_EQ(ui.ProgressPattern, "Splitting %d of %d");
    // The maximum is the number of lines split, 4.
    EXPECT_EQ(ui.ProgressMax, 4);
    // ProgressShown records that the window was shown, although it is closed again by the end.
    EXPECT_TRUE(ui.ProgressShown);
    // The recognition of 8 cells closes it again.
    EXPECT_FALSE(ui.ProgressOpen);
}

TEST_F(SplitTest, RecognitionProgressAbove300Cells) {
    // 30 rows of 10 cells give exactly 300 cells, which opens no recognition progress.
    ConvertTable(Strings(30, "1\t2\t3\t4\t5\t6\t7\t8\t9\t10"));
    EXPECT_EQ(ui.ProgressOpens, 0);

    // 43 rows of 7 cells give 301 cells, one more than 300, so the progress window opens.
    ConvertTable(Strings(43, "1\t2\t3\t4\t5\t6\t7"));
    EXPECT_EQ(ui.ProgressOpens, 1);
    EXPECT_EQ(ui.ProgressPattern, "Converting %d of %d");
    // The maximum is the cell count, 301. The last position reported is 300.
    EXPECT_EQ(ui.ProgressMax, 301);
    EXPECT_EQ(ui.ProgressPosition, 300);
    EXPECT_FALSE(ui.ProgressOpen);  // closed when the cells are written
}

// ---- the first cell ----

class ProviderCellTest : public SplitTest {
protected:
    // Source 1 gets a FED rate file for 2024-01-31. The pair JPY to EUR is selected, so the tests
    // can check that this start state is saved.
    void SetUp() override {
        SplitTest::SetUp();
        ui.Sources[1].lastFile = WriteRates(EncodeDate(2024, 1, 31), {{"USD", "4"}, {"GBP", "0.25"}}, "FED");
        SetPair("JPY", "EUR");
    }
};

TEST_F(ProviderCellTest, FirstCellNamesARateSourceInAnyCase) {
    // " fed " names FED despite its lower case and its surrounding blanks. The cell is classed as
    // ccPlugin and source 1 is selected.
    ConvertTable({" fed \tUSD\tGBP", "x\t10\t10"});
    EXPECT_NE(conv.Table.Flags & tfProviderCell, 0);
    EXPECT_EQ(conv.Table.Cells[0].Class, ccPlugin);
    EXPECT_EQ(conv.Table.ProviderCode, "FED");
    EXPECT_EQ(conv.Table.ShownProviderCode, "FED");
    EXPECT_EQ(conv.Table.ProviderIndex, 1);
    EXPECT_EQ(ui.Selected, 1);
    // The source's last day rate file is loaded: 1 EUR = 4 USD = 0.25 GBP.
    EXPECT_EQ(Out(), (Strings{" fed ", "USD", "GBP", "x", "10 USD ( 2.50 EUR )", "10 GBP ( 40 EUR )"}));
    EXPECT_EQ(conv.Table.ColumnHeaders[0], "EMPTY");
    // The objects of the headers of the source cell's column and row hold -1.
    EXPECT_EQ(ObjectToInt(conv.Table.ColumnHeaders.Objects(0)), -1);
    EXPECT_EQ(ObjectToInt(conv.Table.RowHeaders.Objects(0)), -1);
    // The run's start state, for the window to return to.
    EXPECT_EQ(conv.Table.RateSourceIndex, 0);
    EXPECT_EQ(conv.Table.RateFileName, todayFile);
    EXPECT_EQ(conv.Table.SavedSourceCode, "JPY");
    EXPECT_EQ(conv.Table.SavedTargetCode, "EUR");
}

TEST_F(ProviderCellTest, WithoutARateSourceTheRunUsesTheSelectedOne) {
    // Without a source cell, the selected source ECB at index 0 is used and no flag is set.
    ConvertTable({"x\tUSD", "y\t10"});
    EXPECT_EQ(conv.Table.Flags & tfProviderCell, 0);
    EXPECT_EQ(conv.Table.ProviderCode, "ECB");
    EXPECT_EQ(conv.Table.ShownProviderCode, "ECB");
    EXPECT_EQ(conv.Table.ProviderIndex, 0);
}

// FED selected while ECB's day is loaded (the start fell back to it): the balloon names ECB,
// whose rates convert, except for a dated table, whose rows take FED's day files.
TEST_F(ProviderCellTest, WithoutARateSourceTheBalloonNamesTheSourceWhoseRatesConvert) {
    // Selects FED (source 1) while the loaded day stays ECB's.
    ui.SetPluginSelectedIndex(1);
    const struct {
        const char* what;
        std::vector<std::string> table;
        const char* shown;
    } cases[] = {
        {"plain text", {}, "ECB"},
        {"a table", {"x\tUSD", "y\t10"}, "ECB"},
        {"a dated table", {"DATE\tx", "2024-01-05\t1"}, "FED"},
    };
    // Each case runs on the same fixture. ProviderCode stays FED each time, and only the shown
    // code changes, to FED for the dated table alone.
    for (const auto& c : cases) {
        if (c.table.empty())
            ConvertPlain({"10 USD"});
        else
            ConvertTable(c.table);
        EXPECT_EQ(conv.Table.ProviderCode, "FED") << c.what;
        EXPECT_EQ(conv.Table.ShownProviderCode, c.shown) << c.what;
    }
}

TEST_F(ProviderCellTest, MissingLastRateFileWarnsAndKeepsTheRates) {
    // The last file points to a day that was never written to the disk.
    ui.Sources[1].lastFile = folder.File("2024.01.30-FED.vmr");
    ConvertTable({"FED\tUSD", "x\t10"});
    EXPECT_EQ(Warnings(), (Strings{"Missing 2024.01.30-FED.vmr"}));
    // The run goes on with the rates already loaded, which give 5 EUR for 10 USD.
    EXPECT_EQ(Out().back(), "10 USD ( 5 EUR )");  // today's ECB rates
}

TEST_F(ProviderCellTest, SourceTheManagerCannotProvideEndsTheRun) {
    // OLD is a code that the manager lists but cannot provide.
    ui.Stale["OLD"] = 7;
    try {
        ConvertTable({"old\tUSD", "x\t10"});
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Rate source OLD not available");
    }
    // The input is split and shown before the exception ends the run, and the output stays empty.
    EXPECT_EQ(LinesOf(ui.Input), (Strings{"old", "USD", "x", "10"}));
    EXPECT_TRUE(ui.Output.Empty());
}

TEST_F(ProviderCellTest, UnexplainedThreeLetterFirstCellWarnsOnceInTheConversion) {
    // Gives the table's date 2024-01-05 a day file, so the dated rows have rates.
    WriteRates(EncodeDate(2024, 1, 5), {{"USD", "2"}});
    const Strings table = {"QQQ\tUSD", "2024-01-05\t10", "2024-01-05\t20"};
    ConvertTable(table);
    EXPECT_NE(conv.Table.Flags & tfDateColumn, 0);
    EXPECT_TRUE(conv.Table.FirstCellUnexplained);
    EXPECT_EQ(Warnings(), (Strings{"Unknown currency QQQ", "First cell QQQ unexplained"}));
    // ConvertCells run again on the same table must not repeat the warning about the first cell.
    run.ConvertCells();  // converting again adds it no second time
    EXPECT_EQ(Warnings(), (Strings{"Unknown currency QQQ", "First cell QQQ unexplained"}));

    // The four-letter QQQW is also marked unexplained, but it brings no warning.
    ConvertTable({"QQQW\tUSD", "2024-01-05\t10", "2024-01-05\t20"});
    EXPECT_TRUE(conv.Table.FirstCellUnexplained);
    EXPECT_EQ(Warnings(), Strings{});
}

TEST_F(ProviderCellTest, PlainRunNamingARateSourceConvertsNoAmount) {
    ConvertPlain({"ECB", "10", "20"});
    EXPECT_NE(conv.Table.Flags & tfProviderCell, 0);
    EXPECT_EQ(Out(), (Strings{"ECB", "10", "20"}));
    EXPECT_EQ(run.UnconvertedCount, 1);  // the code itself; the amounts have no header currency
    // The log line for cell 1 shows the amount 10 left as it was, with the reason "Invalid
    // currency".
    EXPECT_EQ(CellLog(1), "0001 = \"10\" Invalid currency = \"10\"");
}

// ---- detail log ----

TEST_F(SplitTest, InputDumpInTheDetailLog) {
    // The input is a header row and then a row with an empty first cell and the number "1,5".
    ConvertTable({"x\tUSD", "\t1,5"});
    const Strings body = LinesOf(conv.LogBody());
    ASSERT_GE(body.size(), 7U);
    EXPECT_EQ(body[0], "* String to convert:");
    // The whole input text, with CRLF after each row, forms a single entry of the body.
    EXPECT_EQ(body[1], "x\tUSD\r\n\t1,5\r\n");
    EXPECT_EQ(body[2], "* Converter array:");
    EXPECT_EQ(body[3], "0000 : \"x\" as Text");
    EXPECT_EQ(body[4], "0001 : \"USD\" as Currency");
    EXPECT_EQ(body[5], "0002 : \"EMPTY\" as Text");
    EXPECT_EQ(body[6], "0003 : \"1,5\" as Numeric (int)");
    // The 4 elements are 2 rows of 2 cells, including the EMPTY one.
    EXPECT_EQ(body[8], "* Starting conversion of 4 elements");
    // The input dump's separators go to the header.
    const Strings header = LinesOf(conv.LogHeader());
    // Each of the 6 separator lines is 50 asterisks long.
    EXPECT_EQ(std::count(header.begin(), header.end(), std::string(50, '*')), 6);
}

TEST(CellClassNameTest, NamesOfTheClasses) {
    EXPECT_EQ(CellClassName(ccText), "Text");
    EXPECT_EQ(CellClassName(ccNumericInt), "Numeric (int)");
    EXPECT_EQ(CellClassName(ccNumericEnUs), "Numeric (en/us)");
    EXPECT_EQ(CellClassName(ccNumericAmbiguous), "Numeric (ambigous)");
    EXPECT_EQ(CellClassName(ccDate), "Date");
    EXPECT_EQ(CellClassName(ccCurrency), "Currency");
    EXPECT_EQ(CellClassName(ccPlugin), "Plugin");
    // A class value that has no name gives an empty string.
    EXPECT_EQ(CellClassName(7), "");
}

}  // namespace
}  // namespace vemra::test
