/*
 * Converts amounts between the two currencies of a pair chosen from the converter's currency list,
 * and rates how old the rates behind the pair are. Setting either side by code or position
 * refreshes that side's display data and then runs UpdatePair, which stores the path kind and age
 * colour that later conversions and colour queries read. RatePath sorts a pair by how each side is
 * tied to a reference or to the base currency, and ApplyPath turns that kind into arithmetic on
 * the records. The host and rate-source pointers fall back to do-nothing objects, so they are
 * never null. Amount formatting and loading a date's rate file sit beside this.
 */
#include "CurrencyConverter.h"

#include <climits>
#include <cmath>

#include "RateFile.h"
#include "TimeUtils.h"
#include "rtl/Format.h"
#include "rtl/SysUtils.h"

namespace vemra {

namespace {

// Shared by every converter with no host set, and by lists that have no converter.
NullEngineHost nullHost;
NullRateSourceHost nullRateSources;

// The amount placeholder that SideOf puts next to a currency symbol to build a side's pattern.
constexpr const char* AmountSpec = "%.*n";

// 10 raised to decimals, capped at INT_MAX: 2 gives 100, while 10 gives 10^10, which exceeds
// INT_MAX and yields INT_MAX.
int PowerOfTen(int decimals) {
    const long double power = TCurrencyConverter::IntPower(10.0L, decimals);
    return power >= static_cast<long double>(INT_MAX) ? INT_MAX : static_cast<int>(power);
}

// Maps a RateAge result to its colour; 0 is a fixed factor, 1 is fresh, 2 is a day old, and any
// other value is unknown.
std::uint32_t AgeColor(int age) {
    switch (age) {
        case 0: return AgeColorFixed;
        case 1: return AgeColorCurrent;
        case 2: return AgeColorOld;
        default: return AgeColorUnknown;
    }
}

// The rate of the currency rec is tied to; 0 when it has none.
double ReferenceRate(const TCurrencyChangeList& list, const TCurrencyRec& rec) {
    const TCurrencyRec* ref = list.GetCurrency(rec.RefIndex);
    return ref != nullptr ? ref->Rate : 0.0;
}

// q := n / d; a divisor of 0 is a fault.
bool Divide(double n, double d, double& q) {
    if (d == 0) return false;
    q = n / d;
    return true;
}

// The amount by the formula of kind, on the given records. A tied side goes through its
// reference's rate, which is 1 when the reference is the base currency of the loaded file.
bool ApplyPath(const TCurrencyChangeList& list, std::uint8_t kind, double a, const TCurrencyRec* s,
               const TCurrencyRec& t, double& v) {
    // Kinds at or above rpSourceTied read the source record, except the two that use only the
    // target. rpNone and rpSame never touch s.
    const bool needsSource = kind >= rpSourceTied && kind != rpTargetTied && kind != rpFromBase;
    if (needsSource && s == nullptr) return false;
    double x = 0;
    switch (kind) {
        case rpNone: v = 0; return true;
        case rpSame: v = a; return true;
        case rpSourceTied: return Divide(a, s->Factor, v);
        case rpTargetTied: v = a * t.Factor; return true;
        // Both sides are tied to one reference, so the amount goes through reference units. 10
        // with s.Factor 2 and t.Factor 5 gives 10/2 = 5, then 5*5 = 25.
        case rpSameRef: if (!Divide(a, s->Factor, x)) return false; v = x * t.Factor; return true;
        case rpSourceRef:
            // Turns the source into base units through its reference's rate. A reference with no
            // rate makes the divisor 0, and the call fails.
            if (!Divide(a, s->Factor * ReferenceRate(list, *s), x)) return false;
            v = x * t.Rate;
            return true;
        case rpTargetRef:
            if (!Divide(a, s->Rate, x)) return false;
            // The source goes to base units by its own rate, then to the target through its
            // reference's rate and the target's factor.
            v = x * ReferenceRate(list, t) * t.Factor;
            return true;
        case rpToBase: return Divide(a, s->Rate, v);
        case rpFromBase: v = a * t.Rate; return true;
        case rpCross: if (!Divide(a, s->Rate, x)) return false; v = x * t.Rate; return true;
        default: return false;
    }
}

}  // namespace

// A list with no converter gets the do-nothing host, so callers need no null check.
IEngineHost& HostOf(const TCurrencyChangeList& list) {
    return list.Converter() != nullptr ? list.Converter()->Host() : nullHost;
}

IRateSourceHost& RateSourcesOf(const TCurrencyChangeList& list) {
    return list.Converter() != nullptr ? list.Converter()->RateSources() : nullRateSources;
}

TCurrencyConverter::TCurrencyConverter()
    : host_(&nullHost), rateSources_(&nullRateSources), currencies_(this), userCurrencies_(&currencies_) {
    // Each packed log record is rendered to text by this converter.
    packedLog_.SetRenderer([this](std::string_view record, std::string& line) { RenderRateLogLine(record, line); });
}

TCurrencyConverter::~TCurrencyConverter() = default;

void TCurrencyConverter::SetHost(IEngineHost* host) { host_ = host != nullptr ? host : &nullHost; }

void TCurrencyConverter::SetRateSources(IRateSourceHost* rateSources) {
    rateSources_ = rateSources != nullptr ? rateSources : &nullRateSources;
}

// ---- the pair ----

TCurrencyConverter::SideData TCurrencyConverter::SideOf(int position) const {
    const TCurrencyRec* rec = currencies_.GetCurrency(position);
    // A position with no record gets a symbol-less pattern, 2 decimals and 100.
    if (rec == nullptr) return {AmountSpec, NoCurrency, 2, 100};
    // SymbolSide 'L' puts the symbol before the amount; any other value puts it after.
    std::string pattern = rec->SymbolSide == 'L' ? rec->Symbol + AmountSpec : AmountSpec + rec->Symbol;
    return {std::move(pattern), rec->RefIndex, rec->Decimals, PowerOfTen(rec->Decimals)};
}

int TCurrencyConverter::PositionOf(const std::string& code) const {
    int index = 0;
    return currencies_.Find(code, index) ? index : NoCurrency;
}

// An unknown code clears the side but leaves the code last set.
void TCurrencyConverter::SetFromCurrency(const std::string& code) {
    const int index = PositionOf(code);
    SetFromIndex(index);
    if (index != NoCurrency) sourceCode_ = code;
}

void TCurrencyConverter::SetToCurrency(const std::string& code) {
    const int index = PositionOf(code);
    SetToIndex(index);
    if (index != NoCurrency) targetCode_ = code;
}

void TCurrencyConverter::SetFromIndex(int position) {
    sourceIndex_ = position;
    source_ = SideOf(position);
    UpdatePair();
}

void TCurrencyConverter::SetToIndex(int position) {
    targetIndex_ = position;
    target_ = SideOf(position);
    UpdatePair();
}

void TCurrencyConverter::UpdatePair() {
    // The order matters because PairRateAge reads pathKind_ rather than its arguments, so the kind
    // must be stored before the colour is computed.
    pathKind_ = RatePath(sourceIndex_, targetIndex_);
    indicatorColor_ = RateAgeColor(sourceIndex_, targetIndex_);
}

std::string TCurrencyConverter::PairLabel() const { return sourceCode_ + " > " + targetCode_; }

// ---- arithmetic ----

std::uint8_t TCurrencyConverter::RatePath(int source, int target) const {
    // Any index at or above NoCurrency means an empty side. A negative index reaches GetCurrency,
    // gets nullptr and yields rpNone.
    if (source >= NoCurrency || target >= NoCurrency) return rpNone;
    if (source == target) return rpSame;
    const TCurrencyRec* s = currencies_.GetCurrency(source);
    const TCurrencyRec* t = currencies_.GetCurrency(target);
    if (s == nullptr || t == nullptr) return rpNone;
    // Both sides share one reference, or neither has one. Untied pairs go through the base
    // currency, and a cross pair is used when neither side is the base.
    if (s->RefIndex == t->RefIndex) {
        if (s->RefIndex != NoCurrency) return rpSameRef;
        if (target == currencies_.BaseIndex) return rpToBase;
        if (source == currencies_.BaseIndex) return rpFromBase;
        return rpCross;
    }
    // The source is tied directly to the target, so dividing by the source's factor is enough.
    if (s->RefIndex == target) return rpSourceTied;
    if (t->RefIndex == source) return rpTargetTied;
    if (s->RefIndex != NoCurrency) return rpSourceRef;
    return rpTargetRef;
}

bool TCurrencyConverter::ConvertAmount(double amount, double& result, std::uint8_t kind) const {
    // Passing rpNone means the stored pair path. Any kind is applied to the records of the stored
    // sourceIndex_ and targetIndex_.
    if (kind == rpNone) kind = pathKind_;
    result = 0;
    const TCurrencyRec* target = currencies_.GetCurrency(targetIndex_);
    if (target == nullptr) return false;
    const TCurrencyRec* source = currencies_.GetCurrency(sourceIndex_);
    double value = 0;
    // A non-finite value, such as an infinity from an overflowing product, counts as a failure and
    // leaves result at 0.
    if (!ApplyPath(currencies_, kind, amount, source, *target, value) || !std::isfinite(value)) return false;
    result = value;
    return true;
}

double TCurrencyConverter::GetRate(int source, int target) const {
    double rate = 0;
    // A failed conversion gives 1.0, not 0.
    return ConvertAmount(1.0, rate, RatePath(source, target)) ? rate : 1.0;
}

int TCurrencyConverter::RateAge(const TCurrencyChangeList& list, int position) const {
    // Ages: 0 for a fixed tie, 1 for within a day, 2 for under two days, and 3 for unknown or
    // older.
    if (list.RateDate <= 0) return 3;
    const TCurrencyRec* rec = list.GetCurrency(position);
    if (rec == nullptr) return 3;
    if (rec->RefIndex != NoCurrency) return 0;
    // Shifts the publication time to GMT: 10:00 with RateZoneHours 1 becomes 09:00.
    const TDateTime published = list.RateDate - list.RateZoneHours * OneHour;
    // Whole milliseconds, so that exactly one or two days compare as such.
    const double ageMs = std::round((LocalToGMT(Now()) - published) * MSecsPerDay);
    // Exactly one day old still counts as 1, and exactly two days gives 3.
    if (ageMs <= MSecsPerDay) return 1;
    if (ageMs < 2 * MSecsPerDay) return 2;
    return 3;
}

int TCurrencyConverter::PairRateAge(int source, int target) const {
    switch (pathKind_) {
        case rpSame: case rpSourceTied: case rpTargetTied: case rpSameRef: return 0;
        // Here only the target carries a file rate whose age can vary; the other side is the base
        // or fixed.
        case rpSourceRef: case rpFromBase: return RateAge(currencies_, target);
        case rpTargetRef: case rpToBase: return RateAge(currencies_, source);
        case rpCross: {
            const int s = RateAge(currencies_, source);
            const int t = RateAge(currencies_, target);
            if (s == 3 || t == 3) return 3;
            // An untied side never gets 0, so both fresh gives 1, either unknown gives 3, and any
            // other mix gives 2.
            return s == 1 && t == 1 ? 1 : 2;
        }
        default: return 3;  // no path: nothing to trust
    }
}

std::uint32_t TCurrencyConverter::RateAgeColor(int source, int target) const {
    return AgeColor(PairRateAge(source, target));
}

std::string TCurrencyConverter::FormatAmount(double value, int maxDecimals, std::string_view format) {
    return FormatAmount(value, maxDecimals, format, FormatSettings);
}

std::string TCurrencyConverter::FormatAmount(double value, int maxDecimals, std::string_view format,
                                             const TFormatSettings& settings) {
    // Seven significant digits give the value's natural decimal count: 1.5 yields "1.5", so 1
    // decimal.
    const std::string general = FloatToStrF(value, TFloatFormat::ffGeneral, 7, 0, settings);
    const std::size_t sep = general.find(settings.DecimalSeparator);
    int decimals = sep == std::string::npos ? 0 : static_cast<int>(general.size() - sep - 1);
    // Round once, at the tighter limit: the capped decimals, unless the value is too large
    // for 7 significant digits to reach the separator (1.0049996 with 2 decimals is 1.00).
    int precision = 7;
    // A maxDecimals of 0 or below puts no cap on the decimals.
    if (decimals > maxDecimals && maxDecimals > 0) {
        decimals = maxDecimals;
        if (std::fabs(value) < 1e7) precision = 15;
    }
    std::string number = FloatToStrF(value, TFloatFormat::ffNumber, precision, decimals, settings);
    if (format.empty()) return number;
    // The number goes in place of the "%s" as plain text: the rest of the pattern holds a
    // currency symbol from a file the user may edit, and a "%" there is no format.
    const std::size_t at = format.find("%s");
    // A pattern without "%s" is returned alone, without the number.
    if (at == std::string_view::npos) return std::string(format);
    std::string text;
    text.reserve(format.size() + number.size());
    text.append(format.substr(0, at)).append(number).append(format.substr(at + 2));
    return text;
}

long double TCurrencyConverter::IntPower(long double base, int exponent) {
    // The magnitude is taken through long long so that INT_MIN does not overflow. Squaring and
    // multiplying gives 10^5 as 10 × 10^4, from the bits 101.
    unsigned long long n = exponent < 0 ? -static_cast<long long>(exponent) : exponent;
    long double result = 1.0L;
    while (n != 0) {
        if (n & 1U) result *= base;
        base *= base;
        n >>= 1U;
    }
    return exponent < 0 ? 1.0L / result : result;
}

// The position is in the user view and resolves through that view's GetCurrency override.
TCurrencyRec* TCurrencyConverter::UserCurrency(int position) const { return userCurrencies_.GetCurrency(position); }

int TCurrencyConverter::ListItemObject(const TStringList& list, int position) {
    // An out-of-range position gives 0 instead of reading the list.
    if (position < 0 || position >= list.Count()) return 0;
    return ObjectToInt(list.Objects(position));
}

bool TCurrencyConverter::LoadRateFileForDate(TDateTime date) {
    const std::string file = rateSources_->SelectedRateFileName(date);
    // An empty name or a missing file returns false without counting a load.
    if (file.empty() || !FileExists(file)) return false;
    const bool loaded = LoadRateFile(currencies_, file);
    // Counts every attempt on an existing file, including ones where loading failed.
    ++Table.HistoryFilesLoaded;
    return loaded;
}

}  // namespace vemra
