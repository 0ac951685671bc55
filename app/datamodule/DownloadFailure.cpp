/*
 * Sorts a failed download into a TDownloadFault with its detail, taken from the download's error
 * words, from a write error or from an HTTP status. It then renders the failure in two ways:
 * LogText gives a fixed English tag for the update log, and Text gives a sentence in the user's
 * language. Text takes the numbered messages through MessageOrEnglish, so a missing translation
 * falls back to English, and DownloadFailureBox puts a lead line above it.
 */
#include "DownloadFailure.h"

#include "EngineHost.h"
#include "MessageNumbers.h"
#include "NetUtils.h"
#include "RefusalTexts.h"
#include "rtl/SysUtils.h"

namespace vemra {

namespace {

// The text after "<lead>: " when the error starts with it.
bool After(const std::string& error, const std::string& lead, std::string& rest) {
    // The colon must follow the lead directly: "server error: 503" gives rest "503", with one
    // following space removed.
    if (!error.starts_with(lead + ":")) return false;
    rest = error.substr(lead.size() + 1);
    if (rest.starts_with(' ')) rest.erase(0, 1);
    return true;
}

// The download's own words for a failure of the download itself (its helper, its session) as a
// sentence that says what happened; they stay English, as the system's reasons do, after the
// box's lead in the user's language.
std::string Sentence(const std::string& words) {
    // Two known phrases get their own sentence. Other words are trimmed, their first letter is
    // capitalised when it is an ASCII lower-case letter, and a full stop is added unless . ! or ?
    // ends them: "helper crashed" becomes "Helper crashed.".
    if (words == "no session") return "The download could not start: its session was closed.";
    if (words == "no bounds") return "The download could not start: it was given no size or time bound.";
    std::string text = Trim(words);
    if (text.empty()) return "The download failed for a reason it did not give.";
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    if (text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
    return text;
}

}  // namespace

TDownloadFailure TDownloadFailure::FromLastError(const std::string& error) {
    TDownloadFailure failure;
    std::string rest;
    // An empty error stays None with no detail.
    if (error.empty()) return failure;
    // These three match only the exact words and leave Detail empty; their messages take no
    // argument.
    if (error == "cancelled") {
        failure.Fault = TDownloadFault::Cancelled;
    } else if (error == "too large") {
        failure.Fault = TDownloadFault::TooLarge;
    } else if (error == "deadline passed") {
        failure.Fault = TDownloadFault::TooSlow;
    } else if (After(error, "no connection", rest)) {
        failure.Fault = TDownloadFault::NoConnection;
    } else if (After(error, "server error", rest)) {
        failure.Fault = TDownloadFault::ServerError;
    } else if (error.starts_with("redirect refused")) {
        failure.Fault = TDownloadFault::RedirectRefused;
        rest = error;
    } else {
        failure.Fault = TDownloadFault::Other;
        rest = error;
    }
    failure.Detail = rest;
    return failure;
}

TDownloadFailure TDownloadFailure::FromWriteError(const EInetWriteError& error) {
    return FromWriteError(error.Folder, error.Reason);
}

TDownloadFailure TDownloadFailure::FromWriteError(const std::string& folder, const std::string& reason) {
    // The aggregate order is Fault, Detail, Folder, Status, so the reason lands in Detail.
    return {TDownloadFault::CannotWrite, reason, folder};
}

// Status is kept so that LogText can write "SERVER ERROR 404"; a ServerError from FromLastError
// has Status 0 and logs "NO INTERNET".
TDownloadFailure TDownloadFailure::FromStatus(int status) {
    // Told in the words the history's download uses for the answer it refuses.
    return {TDownloadFault::ServerError, "HTTP " + std::to_string(status), {}, status};
}

std::string TDownloadFailure::LogText() const {
    switch (Fault) {
        case TDownloadFault::Cancelled: return {};  // proves nothing about the network
        case TDownloadFault::RedirectRefused: return "REDIRECT REFUSED";
        case TDownloadFault::TooLarge: return "TOO LARGE";
        case TDownloadFault::CannotWrite: return "CANNOT WRITE " + Folder + ": " + Detail;
        case TDownloadFault::ServerError:
            if (Status != 0) return "SERVER ERROR " + std::to_string(Status);
            return "NO INTERNET";
        // Every other fault, NoConnection, TooSlow and Other among them, is logged as no internet.
        default: return "NO INTERNET";
    }
}

std::string TDownloadFailure::Text(IEngineHost& host) const {
    switch (Fault) {
        case TDownloadFault::None:
        case TDownloadFault::Cancelled: return {};
        case TDownloadFault::NoConnection: return MessageOrEnglish(&host, msg::NoConnection);
        case TDownloadFault::ServerError:
        // A refused redirect shares the server-error message, filled with its detail.
        case TDownloadFault::RedirectRefused: return MessageOrEnglish(&host, msg::ServerError, {FormatArg(Detail)});
        case TDownloadFault::TooLarge: return MessageOrEnglish(&host, msg::DownloadTooLarge);
        case TDownloadFault::TooSlow: return MessageOrEnglish(&host, msg::DownloadTooSlow);
        case TDownloadFault::CannotWrite:
            return MessageOrEnglish(&host, msg::FolderNotWritable, {FormatArg(Folder), FormatArg(Detail)});
        // Stays in English, built from the download's own words.
        case TDownloadFault::Other: return Sentence(Detail);
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::string DownloadFailureBox(IEngineHost& host, const std::string& lead, const TDownloadFailure& failure) {
    const std::string what = failure.Text(host);
    // The lead and what happened are joined by CR LF; the lead is never shown alone.
    return what.empty() ? std::string() : lead + "\r\n" + what;
}

}  // namespace vemra
