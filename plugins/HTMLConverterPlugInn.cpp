/*
 * Reads one rate source's rates out of a downloaded page and keeps the source's dates.
 * LoadHtmlPage must come first: it parses the page and puts every node into NodeList, where
 * GetPageDate and ExtractPageRates look nodes up by tag and occurrence. Before the plug-in library
 * reads a node, it is told the node's position through SetDataEntry. ExtractPageRates collects the
 * library's lines under the header from WriteRateFileHeader and writes them to the page's ".vmr"
 * file. The history methods hand files and folders to the library, and the last-update methods
 * keep "LastUpdate" as a fixed-width stamp, falling back to the newest day rate file's name.
 */
#include "HTMLConverterPlugInn.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

#include "RateFile.h"
#include "StreamedIniFile.h"
#include "SysCaller.h"
#include "TimeUtils.h"
#include "ZEPHStrUtils.h"
#include "rtl/Format.h"
#include "rtl/NumParse.h"
#include "rtl/SysUtils.h"
#include "vmrconsts.h"

namespace vemra {

namespace {

// A "DataItems" last field of "N" leaves this value in place, so the walk runs until an occurrence
// is not found or 999 is passed.
constexpr int kLastOccurrence = 999;  // what "N" stands for
// How many months NewestHistoryFile steps back, one file pattern per month, before it answers "".
constexpr int kHistorySearchMonths = 120;

// The node's attributes as one text, which the library gets beside the node's own text.
std::string AttributeText(const TTagNode* node) { return node->Params().Text(); }

// Whole days of a day number that a library handed back; 0 for what is no day number.
std::int64_t WholeDays(double day) {
    // Casting NaN, an infinity or a huge value to an integer is undefined behaviour, so such
    // values read as day 0. Other values lose their fraction toward zero: 45000.7 gives 45000.
    if (!std::isfinite(day) || std::fabs(day) > 1e15) return 0;
    return static_cast<std::int64_t>(day);
}

// The first ten characters of the name, which is the day stamp "2024.01.05" for
// "2024.01.05-ECB.vmr".
std::string FileNamePrefix(const std::string& path) { return Copy(ExtractFileName(path), 1, 10); }

// "DataItems" (tag, first occurrence, last occurrence or "N") with "ItemWalk" (the step).
struct TItemWalk {
    std::string tag;
    int first = 0;
    int last = kLastOccurrence;
    // 1 visits every occurrence; an "ItemWalk" of 2 with first 1 visits 1, 3, 5 and so on.
    int step = 1;
};

// False when they cannot be walked: not three words, a number that is no integer, or a step
// below 1 (which would visit the same occurrence for ever).
bool ReadItemWalk(const std::string& items, const std::string& itemWalk, TItemWalk& walk) {
    TStringCutter cutter;
    cutter.Text = items;
    if (cutter.Count() != 3) return false;
    walk.tag = cutter.Word(1);
    if (!TryStrToInt(cutter.Word(2), walk.first)) return false;
    if (cutter.Word(3) != "N" && !TryStrToInt(cutter.Word(3), walk.last)) return false;
    const std::string step = Trim(itemWalk);
    // An empty "ItemWalk" keeps the default step of 1.
    if (!step.empty() && !TryStrToInt(step, walk.step)) return false;
    return walk.step >= 1;
}

}  // namespace

THTMLConverterPlugInn::THTMLConverterPlugInn(const TStringList& definition, std::string code)
    : TConverterPlugInn(definition, std::move(code)) {
    // Uses Code and not code, because the parameter has been moved into the base class.
    const std::string picture = JoinPath(JoinPath(PubData, Code), Code + ".bmp");
    if (FileExists(picture)) {
        try {
            ProviderBitmap.Data = ReadFileBytes(picture);
            // FileName is set only after the bytes are read, so a read that throws leaves no
            // picture named.
            ProviderBitmap.FileName = picture;
        } catch (const EInOutError&) {
            ProviderBitmap.Data.clear();
        }
    }
}

THTMLConverterPlugInn::~THTMLConverterPlugInn() = default;

void THTMLConverterPlugInn::UnloadPluginLibrary() {
    // While the library is held, the page's node list stays alive as well, because the download in
    // progress still reads it.
    if (LibraryHeld()) return;  // the held download goes on with its page
    TConverterPlugInn::UnloadPluginLibrary();
    NodeList.reset();
    PageLines.reset();
    Parser.reset();
}

// ---- the page ----

void THTMLConverterPlugInn::LoadHtmlPage(const std::string& pageFile) {
    // PageFile is set before anything can throw, so PageRateFileName names the new page's rate
    // file even when the load fails.
    PageFile = pageFile;
    // The previous page is dropped first, so a load that throws never leaves the old page's nodes
    // for GetPageDate or ExtractPageRates.
    NodeList.reset();
    PageLines.reset();
    Parser.reset();
    std::error_code error;
    // If the size cannot be read, there is no error here; LoadFromFile below fails on that file.
    const std::uintmax_t size = std::filesystem::file_size(pageFile, error);
    if (!error && size > MaxRatePageBytes) throw EInOutError("Rate page too large: " + pageFile);
    Parser = std::make_unique<THTMLParser>();
    NodeList = std::make_unique<TTagNodeList>();
    PageLines = std::make_unique<TStringList>();
    PageLines->LoadFromFile(pageFile);
    Parser->ParseHTML(PageLines->Text());
    FindAllTags(Parser->Root(), "*", NodeList.get());
    // The library gets a pointer to NodeList, and that pointer is valid only until the next load
    // or unload resets it.
    if (SetDataEntry != nullptr) SetDataEntry(VEMRA_SETDATA_NODELIST, NodeList.get());
}

// The library receives the addresses of the caller's tag pointer and index, not their values. Both
// callers keep these in locals that stay unchanged while the node is read.
void THTMLConverterPlugInn::TellPosition(const char* const* tag, const std::int32_t* index) {
    if (SetDataEntry == nullptr) return;
    SetDataEntry(VEMRA_SETDATA_TAGNAME, const_cast<const char**>(tag));
    SetDataEntry(VEMRA_SETDATA_INDEX, const_cast<std::int32_t*>(index));
}

TDateTime THTMLConverterPlugInn::GetPageDate() {
    TDateTime result = 0;
    if (NodeList == nullptr) return result;
    // A page dated further ahead would stand as the last update and stop the schedule asking.
    const double latest = std::floor(LocalToGMT(Now()) + ZoneHours * OneHour) + MaxPageDaysAhead;
    const std::string items = GetPluginValue(pvDateItem);
    std::string tag;
    const char* tagName = nullptr;
    std::int32_t index = 0;
    std::size_t from = 0;
    while (true) {
        // "DateItem" holds alternatives such as "SPAN:3|TD:12", each of them a tag and an
        // occurrence separated by '|'.
        const std::size_t bar = items.find('|', from);
        const std::string alternative = items.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        const std::size_t colon = alternative.find(':');
        tag = colon == std::string::npos ? std::string() : alternative.substr(0, colon);
        // Copy counts from 1, so position colon+2 is the first character after the colon, and up
        // to six digits are read. "TD:12" gives index 12; a missing colon or a non-number gives
        // index 0, and no tag skips the alternative.
        if (colon == std::string::npos || !TryStrToInt(Copy(alternative, static_cast<std::ptrdiff_t>(colon) + 2, 6), index)) {
            index = 0;
        }
        TTagNode* node = tag.empty() ? nullptr : NodeList->FindTagByIndex(tag, index);
        if (node != nullptr) {
            tagName = tag.c_str();
            TellPosition(&tagName, &index);
            const TDateTime date = GetPluginDate(Trim(GetNodeText(node)), Trim(AttributeText(node)));
            // Only the first usable date is kept, because result stays 0 until a date is taken.
            // Later alternatives are still passed to the library, but they never replace that
            // date.
            if (date > 0 && std::floor(date) <= latest && std::trunc(result) == 0) result = date;
        }
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    return result;
}

std::string THTMLConverterPlugInn::PageRateFileName() const { return ChangeFileExt(PageFile, ".vmr"); }

std::unique_ptr<TStringList> THTMLConverterPlugInn::WriteRateFileHeader(TDateTime date) {
    auto header = std::make_unique<TStringList>();
    header->Add("[VMR]");
    header->Add("PROVIDER=" + GetPluginValue(pvPublisher));
    header->Add("CODE=" + Code);
    // Date 0 writes the placeholder "DATE=%s". This is the header that GetHistoryRates gives the
    // library.
    header->Add(date == 0 ? std::string("DATE=%s") : "DATE=" + FormatDateStamp(date));
    header->Add("BASE=" + GetPluginValue(pvBaseDiv));
    header->Add("FACTOR=" + GetPluginValue(pvBaseFactor));
    header->Add("LOGIC=" + GetPluginValue(pvLogic));
    header->Add("TYPE=DATA");
    header->Add("");
    header->Add("[DATA]");
    return header;
}

std::string THTMLConverterPlugInn::RateFileHeaderText(TDateTime date) { return WriteRateFileHeader(date)->Text(); }

// Reads one occurrence: the library's answer for the node and, while it names a next node
// (status 0), for that one. A chain longer than the page has nodes must come round again,
// so it is given up and the item counted missing.
// Returns the node the occurrence ended on (nullptr when a named next node does not exist).
TTagNode* THTMLConverterPlugInn::ReadOccurrence(TTagNode* node, TStringList& header, int& count, int& linesRead) {
    const int bound = NodeList->TagListCount();
    int hops = 0;
    TTagNode* last = node;
    try {
        do {
            const std::string line = ParsePluginItem(GetNodeText(last), AttributeText(last));
            if (Status == -1) {
                ++MissingCount;
            } else if (Status == 0) {
                const std::size_t colon = line.find(':');
                const std::string tag = colon == std::string::npos ? std::string() : line.substr(0, colon);
                int next = 0;
                // The whole rest of the line after the colon is read as the index, so "TD:7"
                // continues at the 7th TD.
                if (colon == std::string::npos || !TryStrToInt(line.substr(colon + 1), next)) next = 0;
                // A next node that does not exist gives nullptr. That ends this loop and also the
                // walk in ExtractPageRates.
                last = tag.empty() ? nullptr : NodeList->FindTagByIndex(tag, next);
            } else if (Status == 1) {
                header.Add(line);
                ++linesRead;
            }
            ++count;
            // Example: on a page with 40 nodes, the 40th hop in one chain stops it and adds one
            // missing item.
            if (Status == 0 && last != nullptr && ++hops >= bound) {
                ++MissingCount;
                break;
            }
        } while (Status == 0 && last != nullptr);
    } catch (...) {
        ++MissingCount;
    }
    return last;
}

// Example: "TR 2 N" with step 1 reads occurrences 2, 3, 4 and so on. The walk stops at the first
// occurrence FindTagByIndex lacks, or at one whose chain ended on a node that does not exist.
int THTMLConverterPlugInn::ExtractPageRates(TDateTime date) {
    const std::string items = GetPluginValue(pvDataItems);
    if (items.empty()) {
        // The page is a day rate file already; an older copy (read-only) is replaced.
        const std::string target = PageRateFileName();
        if (FileExists(target)) DeleteFile(target);
        CopyFileTo(PageFile, target, false);
        return ExtractAllRead;
    }
    std::unique_ptr<TStringList> header = WriteRateFileHeader(date);
    MissingCount = 0;
    TItemWalk walk;
    if (!ReadItemWalk(items, GetPluginValue(pvItemWalk), walk)) return ExtractUnusableItems;

    int count = 0;
    int linesRead = 0;
    if (NodeList != nullptr) {
        const char* tagName = walk.tag.c_str();
        std::int32_t i = walk.first;
        TTagNode* node = nullptr;
        do {
            node = NodeList->FindTagByIndex(walk.tag, i);
            if (node != nullptr) {
                TellPosition(&tagName, &i);
                node = ReadOccurrence(node, *header, count, linesRead);
            }
            // Stops the walk instead of overflowing i when the next step would pass the largest
            // int32.
            if (i > std::numeric_limits<std::int32_t>::max() - walk.step) break;
            i += walk.step;
        } while (i <= walk.last && node != nullptr);
    }

    // Written even when nothing was read; the file then holds the header only.
    TStreamedIniFile file(RateFileKeyIndex, PageRateFileName());
    file.SetStrings(*header);
    file.UpdateFile();
    if (count == 0) return ExtractNothingRead;
    // Answers that gave neither a line nor a missing item read nothing either.
    if (MissingCount == 0) return linesRead > 0 ? ExtractAllRead : ExtractNothingRead;
    return ExtractItemsMissing;
}

void THTMLConverterPlugInn::FindMissingCheckItems(const std::string& rateFile, std::int32_t& count, std::string& list) {
    std::unique_ptr<TStreamedIniFile> file = OpenStreamedIni(RateFileKeyIndex, rateFile);
    TStringList names;
    file->ReadSection("DATA", names);
    std::string keys;
    // The keys are joined with commas and each code is searched as a substring. So "US" counts as
    // present when a key "USD" exists.
    for (int i = 0; i < names.Count(); ++i) keys += (i > 0 ? "," : "") + names[i];
    count = 0;
    list.clear();
    for (const std::string& code : SplitPluginFields(GetPluginValue(pvCheckList), ',')) {
        if (code.empty() || keys.find(code) != std::string::npos) continue;
        list += (list.empty() ? "" : ",") + code;
        ++count;
    }
}

// ---- history ----

bool THTMLConverterPlugInn::UpdateHistoryBounds(const std::string& historyFile) {
    // A library that cannot be used leaves the stored bounds as they are. A failed read stores
    // "0-0", which HistoryBound reads as 0, so CreateSource tries again at the next load.
    if (!LoadPluginLibrary() || HistoryDataSetEntry == nullptr) return false;
    double first = 0;
    double last = 0;
    const bool ok = ReadHistoryBounds(historyFile, first, last);
    if (ok)
        SetHistoryBounds(first, last);
    else
        SetPluginValue("HistoryBounds", "0-0");
    return ok;
}

bool THTMLConverterPlugInn::ReadHistoryBounds(const std::string& historyFile, double& first, double& last) {
    if (!LoadPluginLibrary() || HistoryDataSetEntry == nullptr) return false;
    double readFirst = 0;
    double readLast = 0;
    // The library answers 0 for a file it cannot read. The results go to locals first, so the
    // caller's first and last change only on success.
    if (HistoryDataSetEntry(Trim(historyFile).c_str(), &readFirst, &readLast) == 0) return false;
    first = readFirst;
    last = readLast;
    return true;
}

void THTMLConverterPlugInn::SetHistoryBounds(double first, double last) {
    // Stored as whole days, such as "45000-45300".
    SetPluginValue("HistoryBounds", IntToStr(WholeDays(first)) + "-" + IntToStr(WholeDays(last)));
}

double THTMLConverterPlugInn::HistoryBound(bool last) {
    const std::string bounds = GetPluginValue(pvHistoryBounds);
    if (bounds.empty()) return 0;
    const auto dash = static_cast<std::ptrdiff_t>(Pos("-", bounds));
    // For "45000-45300" the dash is at 6, counted from 1. The first bound is characters 1 to 5,
    // "45000", and the last is up to six characters from 7, "45300". A text that is no number
    // reads as 0.
    const std::string text = last ? Copy(bounds, dash + 1, 6) : Copy(bounds, 1, dash - 1);
    int value = 0;
    return TryStrToInt(text, value) ? value : 0;
}

bool THTMLConverterPlugInn::GetHistoryRates(TDateTime date) {
    if (!LoadPluginLibrary() || HistoryDataGetEntry == nullptr) return false;
    const std::string header = RateFileHeaderText(0);
    // A non-zero answer from the library means that it fetched the day.
    return HistoryDataGetEntry(Code.c_str(), GetPluginValue(pvDataFolder).c_str(), GetHistoryFilePath().c_str(),
                               header.c_str(), date) != 0;
}

// ---- last update ----

std::string THTMLConverterPlugInn::NewestHistoryFile() {
    const std::string folder = GetPluginValue(pvDataFolder);
    if (folder.empty()) return {};
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(Date(), year, month, day);
    for (int n = 0; n < kHistorySearchMonths; ++n) {
        // Example: folder "D", year 2024 and month 1 give the pattern "D/2024.01.*.vmr".
        std::unique_ptr<TStringList> names = ListFiles(Format("%s/%4.4d.%2.2d.*.vmr", folder, year, month));
        if (!names->Empty()) {
            names->SetCaseSensitive(false);
            // The names begin "yyyy.mm.dd", so after sorting the last one is the month's latest
            // day.
            names->Sort();
            return folder + PathDelim + (*names)[names->Count() - 1];
        }
        // Stepping back from January moves to December of the year before.
        if (--month == 0) {
            month = 12;
            --year;
        }
    }
    return {};
}

TDateTime THTMLConverterPlugInn::GetLastUpdate() {
    std::string stamp = GetPluginValue(pvLastUpdate);
    if (stamp.empty()) {
        stamp = FileNamePrefix(NewestHistoryFile());
        // Stored with SetPluginValueUnmarked, not SetPluginValue. When no file exists, the stamp
        // is "", which parses as 0.
        SetPluginValueUnmarked("LastUpdate", stamp);
    }
    TDateTime d = ParseDateTimeStamp(stamp);
    // A stamp that has no time of day (a whole day) takes the publication minute. "2024.01.05"
    // with minute 960 gives 16:00 on that day, and a stamp of 0 gives only the minutes.
    if (d == std::floor(d)) d += PublicationMinute * OneMinute;
    return d;
}

void THTMLConverterPlugInn::SetLastUpdate(TDateTime dateTime) {
    const std::string stamp = FormatDateTimeStamp(dateTime);
    // The stamps are fixed-width, so text order matches time order. Any stamp is greater than an
    // empty "LastUpdate".
    if (CompareStr(stamp, GetPluginValue(pvLastUpdate)) > 0) SetPluginValue("LastUpdate", stamp);
}

TDateTime THTMLConverterPlugInn::LastPublicationTime() {
    // The time of day of the last update is dropped, and the day is put at the publication minute.
    return DateOf(GetLastUpdate()) + PublicationMinute * OneMinute;
}

TDateTime THTMLConverterPlugInn::TodayPublicationTime() {
    // Today's local day, plus the publication minute and the zone hours as fractions of a day.
    // Minute 960 with ZoneHours 1 gives 17:00.
    return Date() + PublicationMinute / 1440.0 + ZoneHours / 24.0;
}

}  // namespace vemra
