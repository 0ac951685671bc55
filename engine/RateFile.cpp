/*
 * Loads a day rate file into a currency list and builds the tray tip that announces it.
 * LoadRateFile opens the file, checks that TYPE is DATA and hands over to LoadRates, which records
 * the file for its source and copies the VMR header into the list. LoadRates then dates the rates
 * and sets the tip, zeroes every rate and fixes the base at 1. It then reads each DATA value into
 * the currency of the same code. Reference rates are resolved last, whatever the outcome, unless
 * an exception escapes. ReadRateFileHeader reads only the header facts.
 */
#include "RateFile.h"

#include <cmath>
#include <memory>

#include "CurrencyConverter.h"
#include "IniSection.h"
#include "MessageFormat.h"
#include "MessageNumbers.h"
#include "StreamedIniFile.h"
#include "rtl/Format.h"
#include "rtl/NumParse.h"
#include "rtl/SysUtils.h"
#include "vmrconsts.h"

namespace vemra {

namespace {

// CutToTipLimit and RatesTrayTip both loop until the size is below this, so a tip holds at most 63
// bytes.
constexpr std::size_t TipLimit = 64;  // the tip must be shorter

void LogVmr(IEngineHost& host, const std::string& text) { host.WriteLogLine("VMR", text); }

// Drops the last character, a whole UTF-8 sequence, so the text stays valid.
void DropLastChar(std::string& text) {
    // Continuation bytes (10xxxxxx) are popped and the loop goes on; the first lead or ASCII byte
    // popped ends it. For "é" (C3 A9), A9 goes first, then C3.
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xC0) != 0x80) break;
    }
}

std::string CutToTipLimit(std::string tip) {
    while (tip.size() >= TipLimit) DropLastChar(tip);
    return tip;
}

bool ConverterIsOn(const TCurrencyChangeList& list) {
    return list.Converter() != nullptr && list.Converter()->SwitchedOn();
}

bool ConvertingTable(const TCurrencyChangeList& list) {
    return list.Converter() != nullptr && list.Converter()->Table.AsTable;
}

// The day of "yyyy.mm.dd[ hh:nn:ss]"; EConvertError when it holds no date.
TDateTime RateDay(const std::string& dateText) {
    // DateOf drops the time; a result of zero or below means the text parsed to no date.
    const TDateTime day = DateOf(ParseDateTimeStamp(dateText));
    if (day <= 0) throw EConvertError(Format("'%s' is not a valid date", dateText));
    return day;
}

// The rate date, and the tip of the day with the provider shortened until the tip fits.
void SetRateDateAndTip(TCurrencyChangeList& list) {
    IEngineHost& host = HostOf(list);
    // An empty DATE is not an error here: the date and zone become 0 and the tip says so.
    if (list.DateText.empty()) {
        host.SetTrayTip("Date error");
        list.RateDate = 0;
        list.RateZoneHours = 0;
        return;
    }
    // The rates are dated at their own source's publication time: another source's day
    // (loaded while the selected source has none) must not age by the selected one's.
    IRateSourceHost& sources = RateSourcesOf(list);
    int minute = 0;
    int zoneHours = 0;
    // The provider's own publication time is used when the sources host knows its code; otherwise
    // the selected source's is used.
    if (list.ProviderCode.empty() || !sources.PublicationTimeOf(list.ProviderCode, minute, zoneHours)) {
        minute = sources.SelectedPublicationMinute();
        zoneHours = sources.SelectedZoneHours();
    }
    // For example, a publication minute of 870 dates the rates at 14:30 of the file's day.
    list.RateDate = RateDay(list.DateText) + minute * OneMinute;
    list.RateZoneHours = zoneHours;
    const int number = ConverterIsOn(list) ? msg::ConverterOn : msg::ConverterOff;
    // The provider is passed by reference, so list.Provider keeps whatever shortening the tip
    // needed.
    host.SetTrayTip(RatesTrayTip(host, number, list.Provider, LanguageDayName(list.RateDate), list.DateText));
}

float ParseFactor(const std::string& text) {
    float factor = 0;
    if (!TryStrToFloat(text, factor, '.')) throw Exception("Invalid factor");
    return factor;
}

enum class RateValue { Empty, Bad, Fault, Ok };

// One DATA value: an optional "1/" and a single-precision number, times the factor,
// inverted for inverse files.
RateValue ParseRateValue(std::string_view raw, float factor, bool inverse, double& rate) {
    // Example: "1/4" with factor 2 gives x = 0.25 and product 0.5, so the rate is 0.5, or 2 for an
    // inverse file.
    std::string text = Trim(raw);
    if (text.empty()) return RateValue::Empty;
    const bool reciprocal = text.starts_with("1/");
    if (reciprocal) text.erase(0, 2);
    float x = 0;
    // Only these unreadable or zero values are counted as errors; empty and Fault values are not
    // counted.
    if (!TryStrToFloat(text, x, '.') || x == 0) return RateValue::Bad;
    if (reciprocal) x = 1.0f / x;
    const double product = static_cast<double>(x) * static_cast<double>(factor);
    // A factor of 0 makes the product zero even for a valid x.
    if (inverse && product == 0) return RateValue::Fault;
    rate = inverse ? 1.0 / product : product;
    // Catches overflow, such as the inverse of a tiny product.
    return std::isfinite(rate) ? RateValue::Ok : RateValue::Fault;
}

int ReadRates(TCurrencyChangeList& list, const TIniSectionIndex& data, float factor, bool inverse) {
    int errors = 0;
    for (int k = 0; k < data.Count(); ++k) {
        int index = 0;
        // Codes the list does not know are skipped without counting an error.
        if (!list.Find(data.Name(k), index)) continue;
        double rate = 0;
        const RateValue read = ParseRateValue(data.Value(k), factor, inverse, rate);
        if (read == RateValue::Bad) ++errors;
        // Only Ok stores a rate, so the others keep the zero LoadRates set. A DATA line for the
        // base code overwrites its 1.0.
        if (read == RateValue::Ok) list.GetCurrency(index)->Rate = rate;
    }
    return errors;
}

// A day of another source (the start falls back to one while the selected source has none)
// is not the selected source's last day rate file.
void RecordLastRateFile(const TCurrencyChangeList& list, const std::string& fileName, const std::string& code) {
    if (ConvertingTable(list)) return;
    LogVmr(HostOf(list), "LOAD_DATA: " + fileName);
    IRateSourceHost& sources = RateSourcesOf(list);
    // An empty CODE counts as the selected source.
    if (!code.empty() && code != sources.SelectedCode()) return;
    sources.SetLastRateFile(fileName);
    sources.SaveCurrentPluginDefinition();
}

// A file of type DATA; errors counts the unreadable values.
bool LoadRates(TCurrencyChangeList& list, const TStreamedIniFile& ini, const std::string& fileName, int& errors) {
    // This runs before the DATA check, so a file without rates is still recorded and named in
    // RateFileName.
    RecordLastRateFile(list, fileName, ini.ReadString("VMR", "CODE", ""));
    list.RateFileName = fileName;
    const TIniSectionIndex data(ini, "DATA");
    // Without rates, the header facts and rates of the previous load stay in the list.
    if (data.Count() == 0) return false;
    list.Provider = ini.ReadString("VMR", "PROVIDER", "");
    list.ProviderCode = ini.ReadString("VMR", "CODE", "");
    list.DateText = ini.ReadString("VMR", "DATE", "");
    list.BaseCode = ini.ReadString("VMR", "BASE", "");
    const std::string factorText = ini.ReadString("VMR", "FACTOR", "1");
    // The default LOGIC "1XNY" reads the values as they stand.
    const bool inverse = list.ProviderCode == "BCA" || list.ProviderCode == "CBR" ||
                         ini.ReadString("VMR", "LOGIC", "1XNY") == "1YNX";
    SetRateDateAndTip(list);
    list.Factor = ParseFactor(factorText);
    // Currencies absent from DATA, or with bad values, end with rate 0.
    for (int i = 0; i < list.Count(); ++i) list.GetCurrency(i)->Rate = 0;
    int base = 0;
    // Without a known base, rates stay zero and BaseIndex is NoCurrency.
    if (list.BaseCode.empty() || !list.Find(list.BaseCode, base)) {
        list.BaseIndex = NoCurrency;
        HostOf(list).ShowMessageText(
            Format("Base currency not found on %s, please check this file", ExtractFileName(fileName)));
        return false;
    }
    list.GetCurrency(base)->Rate = 1.0;
    list.BaseIndex = base;
    errors = ReadRates(list, data, list.Factor, inverse);
    return true;
}

}  // namespace

std::string RatesTrayTip(IEngineHost& host, int number, std::string& provider, const std::string& day,
                         const std::string& dateText) {
    const std::string message = host.GetMessageText(number);
    for (;;) {
        // The blank stays between the provider and the day however short the provider gets.
        std::string tip = FillMessage(&host, number, message, provider.empty() ? provider : provider + " ", day, dateText);
        if (tip.size() < TipLimit) return tip;
        if (provider.empty()) return CutToTipLimit(tip);
        // Trailing blanks are trimmed so the added blank before the day stays single.
        DropLastChar(provider);
        while (!provider.empty() && provider.back() == ' ') provider.pop_back();
    }
}

bool LoadRateFile(TCurrencyChangeList& list, const std::string& fileName) {
    IEngineHost& host = HostOf(list);
    // An empty list logs the cancellation and never opens the file.
    if (list.Empty()) {
        LogVmr(host, "LOAD_DATA_CANCELED: " + fileName + ". " + list.ConfigFileName + " has no items.");
        return false;
    }
    LogVmr(host, "LOAD_DATA: " + fileName);
    int errors = 0;
    bool result = false;
    {
        // The inner scope closes the file before the message and ResolveReferenceRates.
        const std::unique_ptr<TStreamedIniFile> ini = OpenStreamedIni(RateFileKeyIndex, fileName);
        // A wrong TYPE is only logged; the result stays false.
        if (ini->ReadString("VMR", "TYPE", "") != "DATA")
            LogVmr(host, "LOAD_DATA: " + fileName + ". Invalid type.");
        else
            result = LoadRates(list, *ini, fileName, errors);
    }
    // An exception from LoadRates (bad DATE or FACTOR) skips this message and
    // ResolveReferenceRates.
    if (errors > 0)
        host.ShowMessageText(
            Format("%d errors found on %s, please check this file", errors, ExtractFileName(fileName)));
    list.ResolveReferenceRates();
    return result;
}

void ReadRateFileHeader(const std::string& fileName, TRateFileHeader& header) {
    const std::unique_ptr<TStreamedIniFile> ini = OpenStreamedIni(RateFileKeyIndex, fileName);
    if (ini->ReadString("VMR", "TYPE", "") != "DATA") return;
    // Reset only for a DATA file, so no field of an earlier read survives.
    header = TRateFileHeader();
    header.Provider = ini->ReadString("VMR", "PROVIDER", "");
    header.ProviderCode = ini->ReadString("VMR", "CODE", "");
    header.DateText = ini->ReadString("VMR", "DATE", "");
    // Date keeps the time of day, unlike the rate date, and is not checked for validity.
    header.Date = ParseDateTimeStamp(header.DateText);
}

}  // namespace vemra
