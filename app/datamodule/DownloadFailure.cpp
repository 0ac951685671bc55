#include "DownloadFailure.h"

#include "EngineHost.h"
#include "MessageFormat.h"
#include "MessageNumbers.h"
#include "NetUtils.h"

namespace vemra {

namespace {

// The text after "<lead>: " when the error starts with it.
bool After(const std::string& error, const std::string& lead, std::string& rest) {
    if (!error.starts_with(lead + ":")) return false;
    rest = error.substr(lead.size() + 1);
    if (rest.starts_with(' ')) rest.erase(0, 1);
    return true;
}

}  // namespace

TDownloadFailure TDownloadFailure::FromLastError(const std::string& error) {
    TDownloadFailure failure;
    std::string rest;
    if (error.empty()) return failure;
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
    return {TDownloadFault::CannotWrite, error.Reason, error.Folder};
}

std::string TDownloadFailure::LogText() const {
    switch (Fault) {
        case TDownloadFault::Cancelled: return {};  // proves nothing about the network
        case TDownloadFault::RedirectRefused: return "REDIRECT REFUSED";
        case TDownloadFault::TooLarge: return "TOO LARGE";
        case TDownloadFault::CannotWrite: return "CANNOT WRITE " + Folder + ": " + Detail;
        default: return "NO INTERNET";
    }
}

std::string TDownloadFailure::Text(IEngineHost& host) const {
    switch (Fault) {
        case TDownloadFault::None:
        case TDownloadFault::Cancelled: return {};
        case TDownloadFault::NoConnection: return host.GetMessageText(msg::NoConnection);
        case TDownloadFault::ServerError:
        case TDownloadFault::RedirectRefused: return FormatMessageText(host, msg::ServerError, Detail);
        case TDownloadFault::TooLarge: return host.GetMessageText(msg::DownloadTooLarge);
        case TDownloadFault::TooSlow: return host.GetMessageText(msg::DownloadTooSlow);
        case TDownloadFault::CannotWrite: return FormatMessageText(host, msg::FolderNotWritable, Folder, Detail);
        case TDownloadFault::Other: return Detail;
    }
    return {};
}

std::string DownloadFailureBox(IEngineHost& host, const std::string& lead, const TDownloadFailure& failure) {
    const std::string what = failure.Text(host);
    return what.empty() ? std::string() : lead + "\r\n" + what;
}

}  // namespace vemra
