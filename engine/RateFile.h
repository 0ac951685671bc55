#pragma once
// Day rate files: the rates one rate source published for one day. INI text, plain or
// enciphered (key index 5), with the header section "VMR" (TYPE, PROVIDER, CODE, DATE,
// BASE, FACTOR, LOGIC) and the section "DATA" of code=value lines.

#include <string>

#include "CurrencyList.h"
#include "EngineHost.h"
#include "rtl/DateUtils.h"

namespace vemra {

inline constexpr int RateFileKeyIndex = 5;

struct TRateFileHeader {
    std::string Provider;
    std::string ProviderCode;
    std::string DateText;
    TDateTime Date = 0;  // the full stamp, time included
};

// Sets every currency's rate from the file, the list's rate-file facts and the base
// currency, then ties the fixed references. True when a valid file with rates and a
// known BASE was loaded. Raises EConvertError for a DATE that is no date and
// Exception("Invalid factor") for an unreadable FACTOR.
bool LoadRateFile(TCurrencyChangeList& list, const std::string& fileName);
// The notification-area tip of loaded rates: the numbered message (20 on, 21 off) filled with
// the provider and its blank, the day's name and the date text. A provider too long for a tip
// shorter than 64 bytes is cut a character at a time, the blank before the day kept; provider
// is left as cut. A message too long by itself is cut.
std::string RatesTrayTip(IEngineHost& host, int number, std::string& provider, const std::string& day,
                         const std::string& dateText);
// Reads the header facts of a valid file; leaves them as given otherwise.
void ReadRateFileHeader(const std::string& fileName, TRateFileHeader& header);

}  // namespace vemra
