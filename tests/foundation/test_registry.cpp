// The registry store: typed values through the hive file, case rules, read errors, damaged
// hives, concurrent writers and a crash between writing and replacing the hive.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RegistryEx.h"
#include "platform/KeepAside.h"
#include "platform/Registry.h"
#include "platform/RegistryCache.h"
#include "support/TestUtils.h"

namespace vemra {
namespace {

namespace fs = std::filesystem;

// The key path shared by most tests, taken relative to the object's root key.
constexpr const char* kKey = "Software\\Vemra";

using test::ReadText;
using test::ScopedEnv;
using test::WriteText;

class RegistryTest : public ::testing::Test {
protected:
    // Each variable is held by a ScopedEnv in an optional, so a test can drop it early, as
    // HivePathsFollowTheEnvironment does, and TearDown restores both in a set order.
    void SetUp() override {
        store_.emplace("VEMRA_REGISTRY_DIR", dir_);
        config_.emplace("XDG_CONFIG_HOME", dir_ + "/config");
    }
    void TearDown() override {
        // The hooks and the clock are process-wide, so they are cleared here. Otherwise a crash or
        // count hook set by one test would act in the next.
        TRegistry::SetReplaceHook(nullptr);
        SetHiveReadHook(nullptr);
        SetHiveClock(nullptr);
        store_.reset();
        config_.reset();
    }
    // With VEMRA_REGISTRY_DIR set, the current-user hive is user.reg in that folder, as
    // HivePathsFollowTheEnvironment checks.
    std::string UserHive() const { return dir_ + "/user.reg"; }

    test::TempFolder temp_{"vemra-registry"};
    std::string dir_ = temp_.path();
    std::optional<ScopedEnv> store_, config_;
};

struct StringCase {
    const char* name;
    std::string value;
};

const std::vector<StringCase>& StringCases() {
    // Built once and reused by the write and read loops. The Utf8 literal is split after \xB8
    // because b and e are hex digits and would otherwise join the escape. The entry with an empty
    // name is the key's default value, written as @ in the hive.
    static const std::vector<StringCase> cases = {
        {"Plain", "EUR"},
        {"Quotes", "say \"hi\" = \"x\""},
        {"Backslashes", "C:\\Data\\"},
        {"Utf8", "K\xC3\xB8" "benhavn \xE2\x82\xAC \xC2\xA1"},
        {"Empty", ""},
        {"LineBreaks", "first\r\nsecond\nthird"},
        {"", "the default value"},
    };
    return cases;
}

TEST_F(RegistryTest, TypedValuesRoundTripThroughTheHiveFile) {
    const std::vector<int> ints = {0, 42, -1, -123456, INT_MIN, INT_MAX};
    const std::vector<double> stamps = {45292.5, 45292.123456789012, -1.25, 0.0, 1.0};
    {
        // The writer lives in its own scope, so every write is in the hive file before a second
        // object reads it back.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        for (const auto& c : StringCases()) reg.WriteString(c.name, c.value);
        for (std::size_t i = 0; i < ints.size(); ++i) reg.WriteInteger("Int" + std::to_string(i), ints[i]);
        for (std::size_t i = 0; i < stamps.size(); ++i) reg.WriteDateTime("Stamp" + std::to_string(i), stamps[i]);
        reg.WriteBool("On", true);
        reg.WriteBool("Off", false);
        reg.WriteBinaryData("Raw", std::string("\x00\x01\xFF", 3));
    }
    // A KEY_READ object still finds every value, so reading needs no write access.
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    for (const auto& c : StringCases()) {
        EXPECT_EQ(reg.ReadString(c.name), c.value) << c.name;
        // Every string case, including the empty one and the one with line breaks, keeps the
        // string type.
        EXPECT_EQ(reg.GetDataType(c.name), TRegDataType::rdString) << c.name;
    }
    for (std::size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(reg.ReadInteger("Int" + std::to_string(i)), ints[i]);
    // Dates compare exactly, down to the last digit of 45292.123456789012, because they are stored
    // as the eight bytes of the double (binary type, checked below) rather than as text.
    for (std::size_t i = 0; i < stamps.size(); ++i) EXPECT_EQ(reg.ReadDateTime("Stamp" + std::to_string(i)), stamps[i]);
    EXPECT_TRUE(reg.ReadBool("On"));
    EXPECT_FALSE(reg.ReadBool("Off"));
    EXPECT_EQ(reg.ReadBinaryData("Raw"), std::string("\x00\x01\xFF", 3));
    EXPECT_EQ(reg.GetDataType("Int0"), TRegDataType::rdInteger);
    EXPECT_EQ(reg.GetDataType("Stamp0"), TRegDataType::rdBinary);
    // A name never written gives rdUnknown instead of raising.
    EXPECT_EQ(reg.GetDataType("Missing"), TRegDataType::rdUnknown);
}

TEST_F(RegistryTest, HiveFileIsRegedit4Text) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        // An empty name writes the key's default value, which appears as @ in the text below.
        reg.WriteString("", "Vemra Currency Converter");
        reg.WriteString("Path", "a\\b \"c\"");
        reg.WriteInteger("Answer", 42);
        reg.WriteInteger("Minus", -2);
        reg.WriteDateTime("One", 1.0);
    }
    const std::string text = ReadText(UserHive());
    // rfind at position 0 checks that the text starts with the header line.
    EXPECT_EQ(text.rfind("REGEDIT4\n", 0), 0u) << text;
    // A parent without values of its own is implied by its subkeys' lines.
    EXPECT_EQ(text.find("[HKEY_CURRENT_USER\\Software]"), std::string::npos) << text;
    // Each expected line is wrapped in line breaks, so it must match a whole line. -2 appears as
    // fffffffe, its two's-complement bits, and 1.0 appears as the double's bytes lowest first,
    // ending f0,3f.
    for (const char* line : {"\n[HKEY_CURRENT_USER\\Software\\Vemra]\n",
                             "\n@=\"Vemra Currency Converter\"\n", "\n\"Path\"=\"a\\\\b \\\"c\\\"\"\n",
                             "\n\"Answer\"=dword:0000002a\n", "\n\"Minus\"=dword:fffffffe\n",
                             "\n\"One\"=hex:00,00,00,00,00,00,f0,3f\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
}

TEST_F(RegistryTest, KeysAndValueNamesIgnoreCase) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("FormatLeft", " ( ");
    }
    TRegistry reg;
    // The key path, the value names and the write below use other letter cases than the stored
    // ones, and all of them find the same entries.
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\vemra", false));
    EXPECT_TRUE(reg.ValueExists("formatleft"));
    EXPECT_EQ(reg.ReadString("FORMATLEFT"), " ( ");
    reg.WriteString("formatLEFT", "[");
    TStringList names;
    reg.GetValueNames(names);
    ASSERT_EQ(names.Count(), 1);
    // Writing under another spelling replaces the data but keeps the name as first written.
    EXPECT_EQ(names[0], "FormatLeft");  // the first spelling stays
    EXPECT_EQ(reg.ReadString("FormatLeft"), "[");
    // A leading backslash makes the path start at the root rather than at the open key.
    EXPECT_TRUE(reg.KeyExists("\\software\\VEMRA"));
}

TEST_F(RegistryTest, ReadingAnotherTypeRaises) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("Text", "12");
    reg.WriteInteger("Number", 12);
    // Four bytes are too short for a date, so one case checks the size rule as well as the type
    // rule.
    reg.WriteBinaryData("Short", "abcd");
    struct Case {
        const char* what;
        std::function<void()> read;
        const char* message;
    } cases[] = {
        {"string as integer", [&] { (void)reg.ReadInteger("Text"); }, "Invalid data type for 'Text'"},
        {"string as bool", [&] { (void)reg.ReadBool("Text"); }, "Invalid data type for 'Text'"},
        {"integer as string", [&] { (void)reg.ReadString("Number"); }, "Invalid data type for 'Number'"},
        {"integer as date", [&] { (void)reg.ReadDateTime("Number"); }, "Invalid data type for 'Number'"},
        {"4 bytes as date", [&] { (void)reg.ReadDateTime("Short"); }, "Invalid data type for 'Short'"},
        {"string as binary", [&] { (void)reg.ReadBinaryData("Text"); }, "Invalid data type for 'Text'"},
        {"missing integer", [&] { (void)reg.ReadInteger("Nothing"); }, "Invalid data type for 'Nothing'"},
    };
    // Each read must throw ERegistryException with a message naming the value; reaching
    // ADD_FAILURE means it returned instead.
    for (const Case& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << c.what << " did not raise";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
    }
    // Unlike the missing integer above, a missing string reads as empty without an exception.
    EXPECT_EQ(reg.ReadString("Nothing"), "");
}

TEST_F(RegistryTest, WritingWithoutAnOpenKeyRaises) {
    TRegistry reg;
    try {
        reg.WriteInteger("X", 1);
        FAIL() << "no exception";
    } catch (const ERegistryException& e) {
        // The write fails before the store is touched, so no hive file is created.
        EXPECT_EQ(e.Message(), "Failed to set data for 'X'");
    }
    EXPECT_FALSE(fs::exists(UserHive()));
}

TEST_F(RegistryTest, KeysAreMadeListedAndDeletedWithTheirSubkeys) {
    TRegistry reg;
    // Opening without create fails for a key that does not exist yet.
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    // Creating a deep path makes every missing parent on the way.
    ASSERT_TRUE(reg.OpenKey("Software\\Vemra\\Sub\\Deep", true));
    reg.WriteInteger("Level", 3);
    ASSERT_TRUE(reg.OpenKey("Software\\Other", true));
    ASSERT_TRUE(reg.OpenKey("\\Software\\", false));
    TStringList keys;
    reg.GetKeyNames(keys);
    ASSERT_EQ(keys.Count(), 2);
    EXPECT_EQ(keys[0], "Vemra");
    // Subkeys come back in the order they were made, Vemra before Other, not sorted.
    EXPECT_EQ(keys[1], "Other");

    // A path without a leading backslash is taken relative to the key that is open.
    EXPECT_TRUE(reg.KeyExists("Vemra\\Sub"));  // relative to the open key
    EXPECT_TRUE(reg.DeleteKey("vemra"));
    // Deletion ignores letter case and takes Sub and Deep with it; a second delete finds nothing
    // and returns false.
    EXPECT_FALSE(reg.DeleteKey("Vemra"));
    TRegistry fresh;
    EXPECT_FALSE(fresh.OpenKey("Software\\Vemra\\Sub\\Deep", false));
    EXPECT_TRUE(fresh.OpenKey("Software\\Other", false));
    // A key deleted by another object takes no more values, as on Windows.
    ASSERT_TRUE(reg.OpenKey("Software\\Other", false));
    EXPECT_TRUE(fresh.DeleteKey("\\Software\\Other"));
    // reg still has Software\Other open after another object deleted it. The write throws rather
    // than bringing the key back.
    EXPECT_THROW(reg.WriteString("Late", "x"), ERegistryException);
    EXPECT_FALSE(reg.OpenKey("Software\\Other", false));
    fresh.CloseKey();
    // The root cannot be deleted, whether named by an empty path or by a single backslash.
    EXPECT_FALSE(fresh.DeleteKey(""));  // the root stays
    EXPECT_FALSE(fresh.DeleteKey("\\"));
}

TEST_F(RegistryTest, DeleteValue) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("A", "1");
    reg.WriteString("B", "2");
    EXPECT_TRUE(reg.DeleteValue("a"));
    // Value names ignore case here too, and a value deleted once cannot be deleted again.
    EXPECT_FALSE(reg.DeleteValue("A"));
    TRegistry fresh;
    ASSERT_TRUE(fresh.OpenKey(kKey, false));
    EXPECT_FALSE(fresh.ValueExists("A"));
    // A fresh object reads the hive file, so this shows the deletion was stored, not only held in
    // reg.
    EXPECT_EQ(fresh.ReadString("B"), "2");
}

TEST_F(RegistryTest, OpeningAKeyRereadsTheHive) {
    TRegistry reader;
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey(kKey, true));
    writer.WriteString("V", "1");
    ASSERT_TRUE(reader.OpenKey(kKey, false));
    EXPECT_EQ(reader.ReadString("V"), "1");
    writer.WriteString("V", "2");
    // Reopening the same key picks up the second write, so an open object does not keep serving an
    // old copy.
    ASSERT_TRUE(reader.OpenKey(kKey, false));
    EXPECT_EQ(reader.ReadString("V"), "2");
    // A write re-reads too, so it keeps what the other object wrote meanwhile.
    reader.WriteString("W", "x");
    EXPECT_EQ(reader.ReadString("V"), "2");
}

TEST_F(RegistryTest, DamagedLinesAreSkippedAndUnknownTypesKept) {
    // The text has three extra bytes before REGEDIT4 and uses CRLF line ends; the reader accepts
    // both.
    WriteText(UserHive(),
              "\xEF\xBB\xBFREGEDIT4\r\n\r\n"
              "\"Orphan\"=\"outside any key\"\r\n"
              "[HKEY_CURRENT_USER\\Software\\Vemra]\r\n"
              "\"Good\"=\"yes\"\r\n"
              "\"Unterminated=\"x\"\r\n"
              "garbage line\r\n"
              "\"BadDword\"=dword:xyz\r\n"
              "\"TooLong\"=dword:123456789\r\n"
              "\"BadHex\"=hex:01,zz\r\n"
              "\"Trailing\"=\"x\" junk\r\n"
              "  \"Spaced\" = dword:00000007  \r\n"
              "\"Wrapped\"=hex:01,02,\\\r\n"
              "  03,04\r\n"
              "\"Expand\"=hex(2):25,48,4f,4d,45,25,00\r\n"
              "\"Multi\"=hex(7):61,00,62,00,00,00\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Vemra]\r\n"
              "\"Foreign\"=\"other root\"\r\n"
              "[HKEY_CURRENT_USER\\Software\\Vemra\r\n"
              "\"AfterBadKey\"=\"x\"\r\n");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    TStringList names;
    // Dropped are the value before any key, the unterminated name, the plain garbage, a non-hex or
    // nine-digit dword, bad hex bytes, text after a closing quote, and the HKEY_LOCAL_MACHINE
    // value. Blanks around a line, and a hex list continued after a backslash, are accepted.
    reg.GetValueNames(names);
    // The header without "]" still names Software\Vemra.
    EXPECT_EQ(names.CommaText(), "Good,Spaced,Wrapped,Expand,Multi,AfterBadKey");
    EXPECT_EQ(reg.ReadString("Good"), "yes");
    EXPECT_EQ(reg.ReadInteger("Spaced"), 7);
    EXPECT_EQ(reg.ReadBinaryData("Wrapped"), "\x01\x02\x03\x04");
    EXPECT_EQ(reg.GetDataType("Expand"), TRegDataType::rdExpandString);
    // The hex(2) bytes read back as a string of type rdExpandString.
    EXPECT_EQ(reg.ReadString("Expand"), "%HOME%");
    // hex(7) has no typed reader, so it is kept as rdUnknown and, as checked below, written back
    // byte for byte.
    EXPECT_EQ(reg.GetDataType("Multi"), TRegDataType::rdUnknown);

    reg.WriteString("New", "v");
    const std::string text = ReadText(UserHive());
    // The rewrite uses LF only: a search for "00\n" would fail if a CR still stood before the
    // break.
    EXPECT_NE(text.find("\"Multi\"=hex(7):61,00,62,00,00,00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Expand\"=hex(2):25,48,4f,4d,45,25,00\n"), std::string::npos) << text;
    // The HKEY_LOCAL_MACHINE section found in the user hive is not carried into the rewritten
    // file.
    EXPECT_EQ(text.find("HKEY_LOCAL_MACHINE"), std::string::npos) << text;
}

std::vector<std::string> DamagedCopies(const std::string& dir) {
    std::vector<std::string> found;
    // Copies set aside are named after the hive with a ".damaged-" suffix.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with("user.reg.damaged-")) found.push_back(entry.path().string());
    return found;
}

// Each damaged key line sits between values that must all survive reading and the next write.
TEST_F(RegistryTest, ADamagedKeyLineCostsOnlyItself) {
    struct Case {
        const char* name;
        const char* damaged;
        const char* afterKey;  // where the values after the damaged line belong
    } cases[] = {
        {"LoneBracket", "[", "Software\\Vemra"},
        {"BracketAndBlanks", "[  ", "Software\\Vemra"},
        {"NoRootName", "[\\Software\\Elsewhere]", "Software\\Vemra"},
        {"CutRootName", "[HKEY_CURRENT_US", "Software\\Vemra"},
        {"HeaderWithoutClosingBracket", "[HKEY_CURRENT_USER\\Software\\Vemra\\Sub", "Software\\Vemra\\Sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string hive = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vemra]\n";
        // There are fifty 100-byte values before the damaged line and fifty after it, so losing
        // everything past the line, or everything before it, would cost far more than the line
        // itself.
        for (int i = 0; i < 50; ++i) hive += "\"Before" + std::to_string(i) + "\"=\"" + std::string(100, 'b') + "\"\n";
        hive += std::string(c.damaged) + "\n";
        // "0000000" plus one digit makes a full eight-digit dword; for example, i = 13 gives
        // dword:00000003.
        for (int i = 0; i < 50; ++i) hive += "\"After" + std::to_string(i) + "\"=dword:" + "0000000" + std::to_string(i % 10) + "\n";
        hive += "[HKEY_CURRENT_USER\\Software\\Other]\n\"Last\"=\"x\"\n";
        WriteText(UserHive(), hive);

        const auto expectAll = [&] {
            TRegistry reg(KEY_READ);
            ASSERT_TRUE(reg.OpenKey(kKey, false));
            for (int i = 0; i < 50; ++i) EXPECT_EQ(reg.ReadString("Before" + std::to_string(i)), std::string(100, 'b'));
            // afterKey is Software\Vemra when the damaged line names no usable key, and the named
            // key when only its "]" is missing.
            ASSERT_TRUE(reg.OpenKey(c.afterKey, false));
            for (int i = 0; i < 50; ++i) EXPECT_EQ(reg.ReadInteger("After" + std::to_string(i)), i % 10);
            ASSERT_TRUE(reg.OpenKey("Software\\Other", false));
            EXPECT_EQ(reg.ReadString("Last"), "x");
        };
        expectAll();
        {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(kKey, false));
            reg.WriteString("New", "v");
        }
        expectAll();
        // The rewritten file may be at most 20 bytes shorter than the original, which room the
        // damaged line's loss must fit in, even with New added.
        EXPECT_GT(ReadText(UserHive()).size(), hive.size() - 20);
        // Damaged lines alone do not make the hive count as damaged, so nothing is set aside.
        EXPECT_TRUE(DamagedCopies(dir_).empty());
    }
}

TEST_F(RegistryTest, AHiveThatIsNoHiveIsKeptAsideBeforeANewOneIsWritten) {
    // The length 30 is passed so that the string keeps the NUL bytes at its start instead of
    // ending at the first one.
    const std::string garbage("\x00\x00\x7F" "ELF\x01\x02 not a registry [x\n\xFF\xFE junk\n", 30);
    WriteText(UserHive(), garbage);
    {
        TRegistry reg;
        // A file that is no hive yields no keys, so opening without create fails.
        EXPECT_FALSE(reg.OpenKey(kKey, false));
        // Creating the key writes a new hive, and the old bytes are first moved aside unchanged.
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("Fresh", "start");
    }
    const std::vector<std::string> aside = DamagedCopies(dir_);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadText(aside[0]), garbage);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(reg.ReadString("Fresh"), "start");
    // A second write finds a sound hive, so the count of copies set aside stays at one.
    reg.WriteString("Second", "write");  // the new hive is sound: nothing more is put aside
    EXPECT_EQ(DamagedCopies(dir_).size(), 1u);

    // A hive that lost its REGEDIT4 line but holds keys is read, and kept where it is.
    WriteText(UserHive(), "[HKEY_CURRENT_USER\\Software\\Vemra]\n\"Kept\"=\"yes\"\n");
    {
        TRegistry headless;
        ASSERT_TRUE(headless.OpenKey(kKey, false));
        EXPECT_EQ(headless.ReadString("Kept"), "yes");
        // The headless file is read as a hive and rewritten in place; nothing more is set aside.
        headless.WriteString("Added", "too");
    }
    EXPECT_EQ(DamagedCopies(dir_).size(), 1u);
    EXPECT_NE(ReadText(UserHive()).find("\"Kept\"=\"yes\""), std::string::npos) << ReadText(UserHive());

    // A hive that is merely damaged, or empty, is read and rewritten in place.
    for (const char* text : {"REGEDIT4\n\ngarbage only\n", "", "\n\n"}) {
        // A damaged, empty or blank file reads as an empty hive here and is rewritten without
        // another copy being set aside.
        WriteText(UserHive(), text);
        TRegistry again;
        ASSERT_TRUE(again.OpenKey(kKey, true));
        EXPECT_EQ(DamagedCopies(dir_).size(), 1u) << text;
    }
}

// Asked at a start: a file emptied (truncated) or holding no hive at all is set aside whole; a
// hive that is merely damaged, or none at all, is left to the reading that skips what it cannot use.
TEST_F(RegistryTest, AnEmptiedHiveOrOneThatIsNoHiveIsSetAsideWhenAsked) {
    using Kind = THiveDamage::TKind;
    struct Case {
        const char* name;
        std::optional<std::string> text;  // none: no hive file
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"Missing", std::nullopt, Kind::None},
        {"Sound", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vemra]\n\"V\"=\"x\"\n", Kind::None},
        {"DamagedLinesOfAHive", "REGEDIT4\n\ngarbage only\n", Kind::None},
        {"Emptied", "", Kind::Empty},
        {"BlankLines", "\n \r\n\t\n", Kind::Empty},
        {"NoHive", std::string("\x7F" "ELF\x02\x01\x01\0\0 [x\n\xFF\xFE", 15), Kind::NotAHive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no hive file, and Missing leaves it that way.
        std::remove(UserHive().c_str());
        if (c.text) WriteText(UserHive(), *c.text);
        const THiveDamage damage = TRegistry::SetAsideDamagedHive(HKEY_CURRENT_USER);
        EXPECT_EQ(damage.Kind, c.kind);
        // File names the user hive whatever the kind, including when nothing was done.
        EXPECT_EQ(damage.File, UserHive());
        const std::vector<std::string> aside = DamagedCopies(dir_);
        if (c.kind == Kind::None) {
            EXPECT_EQ(damage.AsideAs, "");
            EXPECT_EQ(FileExists(UserHive()), c.text.has_value());
            EXPECT_TRUE(aside.empty());
            continue;
        }
        // Exactly one copy exists, and it is the name returned in AsideAs. It holds the old bytes,
        // and the hive file is gone.
        ASSERT_EQ(aside, std::vector<std::string>{damage.AsideAs});
        EXPECT_EQ(ReadText(damage.AsideAs), *c.text);
        EXPECT_FALSE(FileExists(UserHive()));
        // The copy is removed so that the next case's listing starts empty.
        std::remove(damage.AsideAs.c_str());
    }
}

// A damaged file set aside is named after itself and the second (UTC) it was moved, so that the
// copies sort by time; a second copy within the same second takes a name of its own.
TEST_F(RegistryTest, AFileSetAsideCarriesTheStampOfItsMove) {
    const std::string file = dir_ + "/state.dat";
    const std::time_t before = std::time(nullptr);
    std::vector<std::string> names;
    {
        const ScopedEnv zone("TZ", "XYZ-5");  // five hours east: a local stamp would differ
        ::tzset();
        for (const char* text : {"first", "second"}) {
            WriteText(file, text);
            // Two files are set aside in a row, usually within the same second, to exercise the
            // name clash.
            names.push_back(KeepAside(file));
        }
    }
    ::tzset();
    const std::time_t after = std::time(nullptr);
    std::vector<std::string> stamped;  // the names of each second the moves could take
    // Every second from before to after, inclusive, is a stamp the moves could have taken, so a
    // run that crosses a second still passes.
    for (std::time_t t = before; t <= after; ++t) {
        std::tm utc {};
        ::gmtime_r(&t, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
        stamped.push_back(file + ".damaged-" + stamp);
    }
    const auto isStamped = [&stamped](const std::string& name) {
        return std::find(stamped.begin(), stamped.end(), name) != stamped.end();
    };
    EXPECT_TRUE(isStamped(names[0])) << names[0];
    // The second copy gets "-2" after the first name when it falls in the same second; otherwise
    // it gets a later stamp, which sorts after the first.
    EXPECT_TRUE(names[1] == names[0] + "-2" || (isStamped(names[1]) && names[1] > names[0])) << names[1];
    EXPECT_EQ(ReadText(names[0]), "first");
    EXPECT_EQ(ReadText(names[1]), "second");
    EXPECT_FALSE(FileExists(file));
}

TEST_F(RegistryTest, IntegersInHexFormAreLittleEndian) {
    WriteText(UserHive(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vemra]\n"
                          "\"Le\"=hex(4):2a,00,00,01\n\"Short\"=hex(4):2a,00\n");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    // The four hex(4) bytes come lowest first, so 2a,00,00,01 reads as 0x0100002a.
    EXPECT_EQ(reg.ReadInteger("Le"), 0x0100002a);
    // Only two bytes cannot form an integer, so this value is kept untyped.
    EXPECT_EQ(reg.GetDataType("Short"), TRegDataType::rdUnknown);  // not four bytes: kept as it is
    reg.WriteString("Touch", "x");
    // Once rewritten, the value takes the dword form.
    EXPECT_NE(ReadText(UserHive()).find("\"Le\"=dword:0100002a\n"), std::string::npos);
}

std::string DeepPath(std::size_t levels, const std::string& name = "k") {
    // Joins levels copies of name with backslashes: DeepPath(3) is k\k\k, and DeepPath(0) is
    // empty.
    std::string path;
    for (std::size_t i = 0; i < levels; ++i) path += (i == 0 ? "" : "\\") + name;
    return path;
}

TEST_F(RegistryTest, KeysBeyondThePlatformBoundsAreSkippedAndNeverMade) {
    const std::string hive = "REGEDIT4\n\n[HKEY_CURRENT_USER\\" + DeepPath(1000, "level") + "]\n\"Deep\"=\"x\"\n"
                             "[HKEY_CURRENT_USER\\Software\\Vemra]\n\"Kept\"=\"yes\"\n"
                             "[HKEY_CURRENT_USER\\" + DeepPath(512, "ok") + "]\n\"AtLimit\"=\"y\"\n";
    WriteText(UserHive(), hive);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, false));
        EXPECT_EQ(reg.ReadString("Kept"), "yes");
        reg.WriteString("New", "v");
        // The 1000-level key was skipped while reading, and no path deeper than 512 levels opens,
        // while the values around the skipped key stay readable.
        EXPECT_FALSE(reg.OpenKey(DeepPath(513, "level"), false));
        ASSERT_TRUE(reg.OpenKey(DeepPath(512, "ok"), false));
        EXPECT_EQ(reg.ReadString("AtLimit"), "y");
    }
    // Neither the deep key nor every parent of the key at the limit is written out.
    const std::string text = ReadText(UserHive());
    // A single 512-level header plus the few lines of Software\Vemra fit under this size; hundreds
    // of growing parent headers would not.
    EXPECT_LT(text.size(), DeepPath(512, "ok").size() + 200) << text.substr(0, 300);
    EXPECT_EQ(text.find("level"), std::string::npos);

    TRegistry reg;
    // 512 levels is the deepest path that can be made; 513 is refused.
    EXPECT_FALSE(reg.OpenKey(DeepPath(513), true));
    EXPECT_TRUE(reg.OpenKey(DeepPath(512), true));
    // A key name may be 255 characters long, not 256.
    EXPECT_FALSE(reg.OpenKey("Software\\" + std::string(256, 'n'), true));
    EXPECT_TRUE(reg.OpenKey("Software\\" + std::string(255, 'n'), true));
    std::string wide;  // 255 characters of two bytes each
    for (int i = 0; i < 255; ++i) wide += "\xC3\xA9";
    // Length is counted in characters: 255 two-byte characters (510 bytes) are accepted, and one
    // more character is refused.
    EXPECT_TRUE(reg.OpenKey("Software\\" + wide, true));
    EXPECT_FALSE(reg.OpenKey("Software\\" + wide + "e", true));
    TRegistry fresh;
    // A new object finds both keys in the file, so they were stored and not only held in memory.
    EXPECT_TRUE(fresh.OpenKey(DeepPath(512), false));
    EXPECT_TRUE(fresh.OpenKey("Software\\" + wide, false));
}

// A name is whatever the caller gives: the record of a started installation, for one, is named
// after the installation folder, which may hold a line break. Written as it stands, such a name
// would read back as another name, or none, and the rest of it could add keys.
TEST_F(RegistryTest, EveryStorableNameReadsBackTheSameInThisProcessAndTheNext) {
    const std::vector<std::string> names = {
        "/home/u/Vemra\nold",
        "carriage\rreturn",
        "ends in a line break\r\n",
        "\n",
        "x\n[HKEY_CURRENT_USER\\Software\\Injected]\n\"Evil\"=\"1",
        "a backslash before n: \\n, before r: \\r",
        "quote \" and trailing backslash\\",
    };
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        // Each name is written with its index, so a name that read back as another would show a
        // wrong number below.
        for (std::size_t i = 0; i < names.size(); ++i) reg.WriteInteger(names[i], static_cast<int>(i));
    }
    // Each value on a line of its own, without line-break characters that a tool converting
    // line ends would change.
    EXPECT_EQ(ReadText(UserHive()).find('\r'), std::string::npos);
    // The next process: the same file read afresh, under another path.
    const std::string next = dir_ + "/next";
    fs::create_directory(next);
    fs::copy_file(UserHive(), next + "/user.reg");
    // Both the original folder and the copy are read through VEMRA_REGISTRY_DIR, so the names must
    // survive a reading from the file text alone.
    for (const std::string& store : {dir_, next}) {
        const ScopedEnv use("VEMRA_REGISTRY_DIR", store);
        TRegistry reg(KEY_READ);
        ASSERT_TRUE(reg.OpenKey(kKey, false)) << store;
        TStringList listed;
        reg.GetValueNames(listed);
        // The names come back in writing order and byte for byte, including the one that looks
        // like a key header.
        EXPECT_EQ(test::Strings(listed), names) << store;
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(reg.ReadInteger(names[i]), static_cast<int>(i));
        ASSERT_TRUE(reg.OpenKey("Software", false));
        reg.GetKeyNames(listed);
        // The name holding a key header added no key: Software still has Vemra only.
        EXPECT_EQ(test::Strings(listed), std::vector<std::string>{"Vemra"}) << store;
    }

    // What the text cannot hold is refused, and the hive stays as it was: a key line has no
    // escapes, and Windows ends every name at a NUL.
    const std::string before = ReadText(UserHive());
    TRegistry reg;
    // The lengths 19 here and 10 below keep the NUL inside each string instead of ending it there.
    for (const std::string& key : {std::string("Software\\line\nfeed"), std::string("Software\\carriage\rreturn"),
                                   std::string("Software\\nul\0inside", 19)})
        EXPECT_FALSE(reg.OpenKey(key, true)) << key;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_THROW(reg.WriteString(std::string("nul\0inside", 10), "x"), ERegistryException);
    // Neither the refused keys nor the throwing write changed a byte of the hive.
    EXPECT_EQ(ReadText(UserHive()), before);

    // Earlier versions escaped only quotes and backslashes: their files read as before.
    WriteText(UserHive(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vemra]\n"
                          "\"C:\\\\new\\\\records\"=\"\\\"r\\\" \\\\n\"\n");
    TRegistry earlier(KEY_READ);
    ASSERT_TRUE(earlier.OpenKey(kKey, false));
    // In that older text, the file's \\n is an escaped backslash followed by n, read as two
    // characters and not as a line break.
    EXPECT_EQ(earlier.ReadString("C:\\new\\records"), "\"r\" \\n");
}

TEST_F(RegistryTest, MachineAndUserHivesAreSeparate) {
    TRegistry machine;
    // With HKEY_LOCAL_MACHINE as root, this object uses the machine hive, machine.reg in the same
    // store folder.
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(kKey, true));
    machine.WriteString("AppFolder", "/opt/vemra");
    EXPECT_EQ(TRegistry::HivePathForWrite(HKEY_LOCAL_MACHINE), dir_ + "/machine.reg");
    EXPECT_NE(ReadText(dir_ + "/machine.reg").find("[HKEY_LOCAL_MACHINE\\Software\\Vemra]"), std::string::npos);
    TRegistry user;
    // The user hive is untouched, so the key is not found there.
    EXPECT_FALSE(user.OpenKey(kKey, false));
}

TEST_F(RegistryTest, HivePathsFollowTheEnvironment) {
    EXPECT_EQ(TRegistry::HivePathForRead(HKEY_CURRENT_USER), dir_ + "/user.reg");
    // The store variable is dropped from the fixture and unset below, so the path falls back to
    // XDG_CONFIG_HOME/vemra.
    store_.reset();
    const ScopedEnv noStore("VEMRA_REGISTRY_DIR", std::nullopt);
    EXPECT_EQ(TRegistry::HivePathForWrite(HKEY_CURRENT_USER), dir_ + "/config/vemra/user.reg");
    {
        // A relative XDG_CONFIG_HOME is passed over in favour of HOME/.config.
        const ScopedEnv relative("XDG_CONFIG_HOME", "relative/dir");
        const ScopedEnv home("HOME", dir_ + "/home");
        EXPECT_EQ(TRegistry::HivePathForWrite(HKEY_CURRENT_USER), dir_ + "/home/.config/vemra/user.reg");
    }
    // Checked only for a non-root user on a machine without /etc/vemra.
    if (::geteuid() != 0 && !fs::exists("/etc/vemra")) {
        EXPECT_EQ(TRegistry::HivePathForWrite(HKEY_LOCAL_MACHINE), dir_ + "/config/vemra/machine.reg");
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteInteger("X", 1);
    // The write lands where HivePathForWrite said it would.
    EXPECT_TRUE(fs::exists(dir_ + "/config/vemra/user.reg"));
}

TEST_F(RegistryTest, TheMachineHiveLiesUnderTheSystemRoot) {
    store_.reset();
    const ScopedEnv noStore("VEMRA_REGISTRY_DIR", std::nullopt);
    struct stat etcBefore {};
    // Records whether a system hive exists, and its times, so that the end of the test can show it
    // was left as it was.
    const bool etcHive = ::stat("/etc/vemra/machine.reg", &etcBefore) == 0;
    const auto write = [](const std::string& value) {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("AppFolder", value);
    };
    {
        // A machine root that can be written (an installation by root into it) holds the hive.
        fs::create_directories(dir_ + "/machine");
        const ScopedEnv root("VEMRA_SYSTEM_ROOT", dir_ + "/machine");
        // Asserted first: a write must never reach the real /etc.
        ASSERT_EQ(TRegistry::HivePathForWrite(HKEY_LOCAL_MACHINE), dir_ + "/machine/etc/vemra/machine.reg");
        write("/machine/opt");
        EXPECT_NE(ReadText(dir_ + "/machine/etc/vemra/machine.reg").find("/machine/opt"), std::string::npos);
    }
    {
        // One that does not exist stands for a machine the user cannot write, even for root.
        const ScopedEnv root("VEMRA_SYSTEM_ROOT", dir_ + "/no-machine");
        ASSERT_EQ(TRegistry::HivePathForWrite(HKEY_LOCAL_MACHINE), dir_ + "/config/vemra/machine.reg");
        EXPECT_EQ(TRegistry::HivePathForRead(HKEY_LOCAL_MACHINE), dir_ + "/config/vemra/machine.reg");
        write("/user/opt");
        EXPECT_NE(ReadText(dir_ + "/config/vemra/machine.reg").find("/user/opt"), std::string::npos);
        // The fallback neither writes under the missing root nor creates it.
        EXPECT_FALSE(fs::exists(dir_ + "/no-machine"));
    }
    struct stat etcAfter {};
    EXPECT_EQ(::stat("/etc/vemra/machine.reg", &etcAfter) == 0, etcHive) << "nothing is written under /etc";
    if (etcHive) {
        // An existing system hive keeps its modification time.
        EXPECT_EQ(etcAfter.st_mtime, etcBefore.st_mtime);
    }
}

TEST_F(RegistryTest, AStoreThatCannotBeWrittenFailsVisibly) {
    WriteText(dir_ + "/file", "not a folder");
    // The store folder would lie under a regular file, so it can never be created.
    const ScopedEnv blocked("VEMRA_REGISTRY_DIR", dir_ + "/file/sub");
    TRegistry reg;
    // Creating a key needs the store, so it fails.
    EXPECT_FALSE(reg.OpenKey(kKey, true));
    // The root opens without any file, unlike a key that has to be created.
    ASSERT_TRUE(reg.OpenKey("", false));  // the root always exists
    EXPECT_THROW(reg.WriteString("X", "1"), ERegistryException);
}

TEST_F(RegistryTest, AnUnreadableHiveIsNotReplaced) {
    // The check needs mode 0 to block reading; where the process can still read, the test is
    // skipped.
    if (!test::PermissionsBind()) GTEST_SKIP() << "permissions do not bind this process";
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("Keep", "me");
    }
    const std::string before = ReadText(UserHive());
    // With mode 0 the hive cannot be read, and a writer must not take it for empty and replace it.
    ASSERT_EQ(::chmod(UserHive().c_str(), 0), 0);
    TRegistry reg;
    // Opening with create fails instead of writing a new hive without Keep.
    EXPECT_FALSE(reg.OpenKey("Software\\New", true));
    // The mode is restored first so that the check below can read the file.
    ASSERT_EQ(::chmod(UserHive().c_str(), 0600), 0);
    EXPECT_EQ(ReadText(UserHive()), before);
}

// Each child writes its own values while the others write theirs.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    constexpr int kChildren = 4;
    constexpr int kValues = 25;
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
    }
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        // Forked after the key exists, so each child only opens it.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                TRegistry reg;
                // Exit codes tell the failures apart: 2 when the key does not open, 3 on any
                // exception. _exit skips the exit handlers the child inherited from the parent.
                if (!reg.OpenKey(kKey, false)) ::_exit(2);
                for (int v = 0; v < kValues; ++v) reg.WriteInteger("C" + std::to_string(c) + "V" + std::to_string(v), v);
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Each child must have ended normally with code 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    TStringList names;
    reg.GetValueNames(names);
    // All 100 names are present, so no writer's replace dropped another's values.
    EXPECT_EQ(names.Count(), kChildren * kValues);
    for (int c = 0; c < kChildren; ++c)
        for (int v = 0; v < kValues; ++v) EXPECT_EQ(reg.ReadInteger("C" + std::to_string(c) + "V" + std::to_string(v)), v);
}

constexpr int kCrashCode = 77;

// Used as the replace hook, it ends the child with kCrashCode at the point where the hive would be
// replaced.
[[noreturn]] void CrashBeforeReplace(const std::string&) { ::_exit(kCrashCode); }

TEST_F(RegistryTest, ACrashBeforeTheRenameLeavesTheOldHiveWhole) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("Setting", "old value");
        reg.WriteDateTime("InstallDate", 45292.25);
    }
    const std::string before = ReadText(UserHive());

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The hook is set only in the child, so the parent's writes still replace the hive.
        TRegistry::SetReplaceHook(CrashBeforeReplace);
        try {
            TRegistry reg;
            if (reg.OpenKey(kKey, false)) reg.WriteString("Setting", "new value");
        } catch (...) {
        }
        ::_exit(1);  // the hook never ran
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 77 proves the hook ran, so the write had reached the replace step.
    ASSERT_EQ(WEXITSTATUS(status), kCrashCode);

    EXPECT_EQ(ReadText(UserHive()), before);
    const std::string temp = UserHive() + ".tmp";
    // The new text was written in full to user.reg.tmp before the replace that never came.
    ASSERT_TRUE(fs::exists(temp));
    EXPECT_NE(ReadText(temp).find("new value"), std::string::npos);
    {
        TRegistry reg(KEY_READ);
        ASSERT_TRUE(reg.OpenKey(kKey, false));
        EXPECT_EQ(reg.ReadString("Setting"), "old value");
        // The date comes back exactly, so the old hive's binary values are whole too.
        EXPECT_EQ(reg.ReadDateTime("InstallDate"), 45292.25);
    }
    // The leftover temporary file does not get in the way of the next write.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    reg.WriteString("Setting", "later value");
    TRegistry fresh;
    ASSERT_TRUE(fresh.OpenKey(kKey, false));
    EXPECT_EQ(fresh.ReadString("Setting"), "later value");
    EXPECT_EQ(fresh.ReadDateTime("InstallDate"), 45292.25);
    // The next write goes through and leaves no .tmp file behind.
    EXPECT_FALSE(fs::exists(temp));
}

int replacements = 0;
// A replace hook that only counts, so that a test can tell how often the hive file was replaced.
void CountReplacement(const std::string&) { ++replacements; }

// Saving settings writes most of them as they are stored: such a write leaves the hive file
// alone, while any change of data or of kind (letter case of the name aside) replaces it.
TEST_F(RegistryTest, AWriteOfTheStoredValueLeavesTheHiveFileAlone) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    const auto writeAll = [&reg](const char* textName) {
        reg.WriteString(textName, "EUR");
        reg.WriteString("Lines", "a\r\nb");
        reg.WriteInteger("Number", 42);
        reg.WriteBool("Switch", true);
        reg.WriteDateTime("When", 45292.25);
        reg.WriteBinaryData("Bytes", std::string("\x00\x01", 2));
    };
    writeAll("Text");
    const std::string before = ReadText(UserHive());
    replacements = 0;
    TRegistry::SetReplaceHook(CountReplacement);
    // The same values, with the text name in another letter case, cause no replace and leave the
    // file identical.
    writeAll("text");
    EXPECT_EQ(replacements, 0);
    EXPECT_EQ(ReadText(UserHive()), before);

    const std::vector<std::function<void()>> changes = {
        [&] { reg.WriteString("Text", "eur"); },
        [&] { reg.WriteInteger("Number", 43); },
        [&] { reg.WriteString("Number", "43"); },
        [&] { reg.WriteBinaryData("Bytes", std::string("\x00\x02", 2)); },
        [&] { reg.WriteString("New", ""); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        // Each change adds exactly one replace: new data "eur", a new integer, the same text "43"
        // now as a string, a changed byte, and a new empty value.
        EXPECT_EQ(replacements, static_cast<int>(i) + 1) << i;
    }
    TRegistry fresh(KEY_READ);
    ASSERT_TRUE(fresh.OpenKey(kKey, false));
    EXPECT_EQ(fresh.ReadString("Text"), "eur");
    // The last write to Number made it a string, so ReadString succeeds.
    EXPECT_EQ(fresh.ReadString("Number"), "43");
    EXPECT_EQ(fresh.ReadString("Lines"), "a\r\nb");
    EXPECT_TRUE(fresh.ValueExists("New"));
}

// ---- batches ----

std::string ValueOr(const char* name, const char* key = kKey) {
    TRegistry reg(KEY_READ);
    // Returns "(none)" for a missing key or value. An integer is printed in decimal and any other
    // type is read as a string, so a bool true reads as "1" here.
    if (!reg.OpenKey(key, false) || !reg.ValueExists(name)) return "(none)";
    return reg.GetDataType(name) == TRegDataType::rdInteger ? std::to_string(reg.ReadInteger(name))
                                                            : reg.ReadString(name);
}

TEST_F(RegistryTest, ABatchStoresItsWritesInOneReplaceAtItsCommit) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("Gone", "x");
        reg.WriteString("IsoFrom", "EUR");
    }
    const std::string before = ReadText(UserHive());
    replacements = 0;
    TRegistry::SetReplaceHook(CountReplacement);
    {
        TRegistryBatch batch(HKEY_CURRENT_USER);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, false));
        // Inside the batch, these writes do not yet touch the hive file.
        reg.WriteString("IsoFrom", "USD");
        reg.WriteInteger("Count", 3);
        EXPECT_TRUE(reg.DeleteValue("Gone"));
        // The deletion is seen at once within the batch: a second delete finds nothing.
        EXPECT_FALSE(reg.DeleteValue("Gone"));
        ASSERT_TRUE(reg.OpenKey(std::string(kKey) + "\\Sub", true));
        reg.WriteBool("On", true);
        {
            TRegistryBatch inner(HKEY_CURRENT_USER);  // joins the outer one
            TRegistry other;
            ASSERT_TRUE(other.OpenKey(kKey, false));
            EXPECT_EQ(other.ReadString("IsoFrom"), "USD");  // the gathered writes are seen
            EXPECT_FALSE(other.ValueExists("Gone"));
            EXPECT_TRUE(other.KeyExists("Sub"));
            other.WriteString("IsoTo", "JPY");
            // Committing the inner batch only hands its writes to the outer one; the file is still
            // as before, as the next two lines check.
            EXPECT_TRUE(inner.Commit());
        }
        EXPECT_EQ(replacements, 0);
        EXPECT_EQ(ReadText(UserHive()), before);
        // Another root is not held back by it.
        TRegistry machine;
        machine.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(machine.OpenKey(kKey, true));
        machine.WriteString("AppFolder", "/opt/Vemra");
        // Writes under HKEY_LOCAL_MACHINE go straight to the machine hive while the user batch is
        // open, which raises the count to 2.
        EXPECT_EQ(replacements, 2);
        EXPECT_TRUE(batch.Commit());
        // The whole user batch, over two keys with a deletion among its writes, costs one replace.
        EXPECT_EQ(replacements, 3);
    }
    EXPECT_EQ(ValueOr("IsoFrom"), "USD");
    EXPECT_EQ(ValueOr("IsoTo"), "JPY");
    EXPECT_EQ(ValueOr("Count"), "3");
    EXPECT_EQ(ValueOr("Gone"), "(none)");
    EXPECT_EQ(ValueOr("On", "Software\\Vemra\\Sub"), "1");
    // A batch of writes as stored leaves the file alone.
    TRegistryBatch again(HKEY_CURRENT_USER);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    reg.WriteString("IsoFrom", "USD");
    EXPECT_TRUE(again.Commit());
    // A value written as stored lets the commit succeed without a replace.
    EXPECT_EQ(replacements, 3);
}

TEST_F(RegistryTest, ABatchEndedWithoutItsCommitStoresNothing) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("V", "old");
    }
    const std::string before = ReadText(UserHive());
    {
        TRegistryBatch outer(HKEY_CURRENT_USER);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, false));
        reg.WriteString("V", "new");
        {
            TRegistryBatch inner(HKEY_CURRENT_USER);
            reg.WriteString("W", "x");
        }  // an inner one that ends without its commit drops the whole batch
        EXPECT_FALSE(outer.Commit());
    }
    {
        TRegistryBatch batch(HKEY_CURRENT_USER);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, false));
        // This batch ends without Commit, so "newer" is dropped as well.
        reg.WriteString("V", "newer");
    }
    EXPECT_EQ(ReadText(UserHive()), before);
    TRegistryBatch batch(HKEY_CURRENT_USER);  // a later batch starts afresh
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    // Neither dropped batch reached the file, so V is still "old".
    EXPECT_EQ(reg.ReadString("V"), "old");
    reg.WriteString("Z", "1");
    EXPECT_TRUE(batch.Commit());
    // Only Z, from the committed batch, was added.
    EXPECT_EQ(ValueOr("V"), "old");
    EXPECT_EQ(ValueOr("W"), "(none)");
    EXPECT_EQ(ValueOr("Z"), "1");
}

// The commit applies the gathered writes to the hive as the file holds it then: what another
// writer stored meanwhile stays, and a key it deleted meanwhile refuses the whole batch.
TEST_F(RegistryTest, ABatchKeepsWhatAnotherWriterStoredMeanwhile) {
    const std::string sub = std::string(kKey) + "\\Sub";
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(sub, true));
    }
    const auto elsewhere = [](const std::function<void(TRegistry&)>& write) {
        std::thread other([&write] {  // a thread has no batch of its own open
            TRegistry reg;
            if (reg.OpenKey(kKey, false)) write(reg);
        });
        other.join();
    };
    {
        TRegistryBatch batch(HKEY_CURRENT_USER);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, false));
        reg.WriteString("Mine", "1");
        // The other thread's write reaches the file at once while this batch is open.
        elsewhere([](TRegistry& theirs) { theirs.WriteString("Theirs", "2"); });
        // The commit applies Mine to the file as it then stands, so Theirs survives.
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_EQ(ValueOr("Mine"), "1");
    EXPECT_EQ(ValueOr("Theirs"), "2");

    TRegistryBatch batch(HKEY_CURRENT_USER);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    reg.WriteString("Mine", "3");
    ASSERT_TRUE(reg.OpenKey(sub, false));
    reg.WriteString("Deep", "4");
    // The other thread deletes Sub, where this batch put Deep.
    elsewhere([](TRegistry& theirs) { theirs.DeleteKey("Sub"); });
    const std::string between = ReadText(UserHive());
    // The whole batch is refused, Mine included, and the file keeps what the other thread left.
    EXPECT_FALSE(batch.Commit());
    EXPECT_EQ(ReadText(UserHive()), between);
    EXPECT_EQ(ValueOr("Mine"), "1");
}

int killAt = 0;
int replacesSeen = 0;
void KillAtReplace(const std::string&) {
    // The child kills itself at its killAt-th replace; SIGKILL cannot be caught, so nothing after
    // that point runs.
    if (++replacesSeen == killAt) ::kill(::getpid(), SIGKILL);
}

// A kill at any replace of a batch leaves the values it changes all old or all new.
TEST_F(RegistryTest, AKillDuringABatchLeavesTheOldValuesOrAllTheNew) {
    const std::vector<std::pair<const char*, const char*>> values = {
        {"IsoFrom", "USD"}, {"IsoTo", "JPY"}, {"Favorites", "JPY,CHF"}, {"FormatLeft", "["}};
    bool killed = false;
    // killAt counts up from 1. Each round kills the child at that replace, and the loop ends with
    // the first round in which the batch finished before reaching it.
    for (killAt = 1;; ++killAt) {
        // Each round starts from a fresh hive holding "old" for every value.
        std::filesystem::remove(UserHive());
        {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(kKey, true));
            for (const auto& [name, value] : values) reg.WriteString(name, "old");
        }
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child resets the counter it inherited, so replaces are counted from its own
            // start.
            replacesSeen = 0;
            TRegistry::SetReplaceHook(KillAtReplace);
            TRegistryBatch batch(HKEY_CURRENT_USER);
            TRegistry reg;
            if (!reg.OpenKey(kKey, false)) ::_exit(2);
            for (const auto& [name, value] : values) reg.WriteString(name, value);
            ::_exit(batch.Commit() ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const bool done = WIFEXITED(status);
        if (done) {
            // A child that was not killed must have committed successfully.
            ASSERT_EQ(WEXITSTATUS(status), 0);
        }
        int changed = 0;
        for (const auto& [name, value] : values) changed += ValueOr(name) == value ? 1 : 0;
        EXPECT_TRUE(changed == 0 || changed == static_cast<int>(values.size())) << "killed at replace " << killAt;
        // A killed child leaves all four values old; a finished one leaves all four new.
        EXPECT_EQ(changed, done ? static_cast<int>(values.size()) : 0);
        if (done) break;
        killed = true;
    }
    // At least the first round must have been killed; otherwise the batch made no replace at all.
    EXPECT_TRUE(killed);
}

// ---- the hive cache ----

int hiveReads = 0;
// A read hook that counts how often the hive file is read.
void CountHiveRead(const std::string&) { ++hiveReads; }

timespec testClock {};
// A clock for SetHiveClock that returns testClock unchanged, so the cache sees a fixed time.
timespec TestClock() { return testClock; }

// From now on the cache reads as if it were the given number of seconds after the file's last
// change: a test cannot set a change time back, as a writer can set a modification time.
void ReadAfterChange(const std::string& path, long seconds) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The clock is set a given number of whole seconds after the file's change time.
    testClock = {st.st_ctim.tv_sec + seconds, 0};
    SetHiveClock(TestClock);
}

std::string HiveWith(const char* value) {
    // A one-value hive. Values of the same length, such as "one", "two" and "six", give files of
    // the same size.
    return std::string("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vemra]\n\"V\"=\"") + value + "\"\n";
}

// Opening keys reads the hive file once; any change of the file is still seen, also one that
// keeps its size and modification time, or is renamed into its place.
TEST_F(RegistryTest, AHiveFileIsReadAgainOnlyWhenItChanged) {
    WriteText(UserHive(), HiveWith("one"));
    ReadAfterChange(UserHive(), 3600);
    hiveReads = 0;
    SetHiveReadHook(CountHiveRead);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(ValueOr("V"), "one");
    // Twenty opens, one read: the cache holds while the file stays the same.
    EXPECT_EQ(hiveReads, 1);

    struct stat old {};
    ASSERT_EQ(::stat(UserHive().c_str(), &old), 0);
    WriteText(UserHive(), HiveWith("two"));  // in place, same size, the modification time set back
    const timespec times[2] = {{0, UTIME_OMIT}, old.st_mtim};
    // UTIME_OMIT leaves the access time as it is, and the modification time goes back to the old
    // one.
    ASSERT_EQ(::utimensat(AT_FDCWD, UserHive().c_str(), times, 0), 0);
    ReadAfterChange(UserHive(), 3600);
    EXPECT_EQ(ValueOr("V"), "two");
    EXPECT_EQ(ValueOr("V"), "two");
    // The change is read once and then served from the cache again.
    EXPECT_EQ(hiveReads, 2);

    const std::string other = dir_ + "/other.reg";
    WriteText(other, HiveWith("six"));
    // A rename puts a different file in place, and that file is read.
    ASSERT_EQ(std::rename(other.c_str(), UserHive().c_str()), 0);
    ReadAfterChange(UserHive(), 3600);
    EXPECT_EQ(ValueOr("V"), "six");
    EXPECT_EQ(hiveReads, 3);

    // What this process wrote needs no reading back.
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, false));
        reg.WriteString("V", "own");
    }
    const int afterWrite = hiveReads;
    EXPECT_EQ(ValueOr("V"), "own");
    // The write leaves the cache holding what it stored, so no read follows.
    EXPECT_EQ(hiveReads, afterWrite);
}

// File times are too coarse to tell a second change of the same size within the second of the
// first: a file changed that recently is read again at each open. Whether it changed that
// recently goes by its change time, which no writer sets back (cp -p and touch -r set the
// modification time back).
TEST_F(RegistryTest, AHiveChangedWithinTheLastSecondIsReadAgainAtEachOpen) {
    struct Case {
        const char* name;
        long secondsAfterChange;
        bool modificationTimeSetBack;
        int reads;  // of three opens
    };
    // Up to one second after the change, every open reads the file; from two seconds on, only the
    // first does. Setting the modification time back an hour changes neither.
    const std::vector<Case> cases = {
        {"InTheSecondOfTheChange", 0, false, 3},
        {"OneSecondAfterTheChange", 1, false, 3},
        {"TwoSecondsAfterTheChange", 2, false, 1},
        {"ModificationTimeSetBackAnHour", 1, true, 3},
        {"ModificationTimeSetBackAndTwoSecondsAfter", 2, true, 1},
    };
    SetHiveReadHook(CountHiveRead);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(UserHive(), HiveWith(c.name));
        if (c.modificationTimeSetBack) {
            // The access time is left alone; the modification time is set to an hour before now.
            const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, UserHive().c_str(), times, 0), 0);
        }
        ReadAfterChange(UserHive(), c.secondsAfterChange);
        hiveReads = 0;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(ValueOr("V"), c.name);
        // reads counts file reads over the three opens of each case.
        EXPECT_EQ(hiveReads, c.reads);
    }
}

TEST_F(RegistryTest, NewHivesArePrivateToTheUser) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    struct stat st {};
    ASSERT_EQ(::stat(UserHive().c_str(), &st), 0);
    // Only read and write for the owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// ---- TRegistryEx ----

TEST_F(RegistryTest, RegistryExOpensTheUserRootWithTheRightAccess) {
    const TRegistryEx writer(true);
    const TRegistryEx reader(false);
    EXPECT_EQ(writer.RootKey(), HKEY_CURRENT_USER);
    // The writer and the reader open with different access masks, checked here as numbers.
    EXPECT_EQ(writer.Access(), 0xF003Fu);
    EXPECT_EQ(reader.Access(), 0x20019u);
    EXPECT_FALSE(writer.LazyWrite);
}

TEST_F(RegistryTest, RegistryExReadsFallBackToDefaultsOnlyWhenMissing) {
    {
        TRegistryEx reg(true);
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("Empty", "");
        reg.WriteString("Name", "USD");
        reg.WriteInteger("Count", -5);
        reg.WriteBool("Flag", false);
        reg.WriteInteger("Odd", 2);
    }
    TRegistryEx reg(false);
    // Without an open key, the default comes back.
    EXPECT_EQ(reg.ReadStringDef("Name", "x"), "x");  // no key open yet
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(reg.ReadStringDef("Missing", "EUR"), "EUR");
    // An empty stored string is present, so it wins over the default.
    EXPECT_EQ(reg.ReadStringDef("Empty", "EUR"), "");
    EXPECT_EQ(reg.ReadStringDef("name", "EUR"), "USD");
    EXPECT_EQ(reg.ReadIntegerDef("Count", 9), -5);
    EXPECT_EQ(reg.ReadIntegerDef("Missing", 9), 9);
    EXPECT_FALSE(reg.ReadBoolDef("Flag", true));
    // The stored integer 2 reads as true.
    EXPECT_TRUE(reg.ReadBoolDef("Odd", false));
    EXPECT_TRUE(reg.ReadBoolDef("Missing", true));
    // A value of another type still throws; the default covers only a missing value.
    EXPECT_THROW((void)reg.ReadIntegerDef("Name", 1), ERegistryException);
    EXPECT_THROW((void)reg.ReadBoolDef("Name", true), ERegistryException);
    EXPECT_THROW((void)reg.ReadStringDef("Count", ""), ERegistryException);
}

}  // namespace
}  // namespace vemra
