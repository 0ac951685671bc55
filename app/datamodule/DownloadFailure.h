#pragma once
// Why a download failed, kept from the download's own words (InetLastError) or from the error
// of a file it could not write, so that the update log and the boxes of the downloads the
// user starts by hand each tell it as what it is.

#include <cstdint>
#include <string>

namespace vemra {

class EInetWriteError;
class IEngineHost;

enum class TDownloadFault : std::uint8_t {
    None,             // nothing failed
    Cancelled,        // given up: the program quits, or the session was closed
    NoConnection,     // no network, or the host or its proxy could not be reached
    ServerError,      // the server was reached but the transfer failed
    RedirectRefused,  // the server sent the document to an address that is no web address
    TooLarge,
    TooSlow,          // the deadline passed
    CannotWrite,      // the file could not be made, written or put in place
    Other,            // the download itself could not run (the helper, the session)
};

struct TDownloadFailure {
    TDownloadFault Fault = TDownloadFault::None;
    std::string Detail;  // the download's words; for CannotWrite the system's reason
    std::string Folder;  // CannotWrite: the folder that cannot be written
    int Status = 0;      // ServerError: the HTTP status of an answer that was stored, not a page

    static TDownloadFailure FromLastError(const std::string& error);
    static TDownloadFailure FromWriteError(const EInetWriteError& error);
    // A file of the download that could not be written: in folder, for the system's reason.
    static TDownloadFailure FromWriteError(const std::string& folder, const std::string& reason);
    // A page that came with a status outside 2xx (a server's error page) and gave nothing to read.
    static TDownloadFailure FromStatus(int status);

    // The words after "<source code> : " in the update log; "" when nothing is logged.
    std::string LogText() const;
    // What happened, in the user's language (in English where the language file lacks the
    // message; a failure of the download itself in its own English words); "" when nothing is
    // to be told.
    std::string Text(IEngineHost& host) const;
};

// The box of a download the user started: the lead (what could not be downloaded), then on
// the next line what happened; "" when nothing is to be told (no failure, or a cancelled one).
std::string DownloadFailureBox(IEngineHost& host, const std::string& lead, const TDownloadFailure& failure);

}  // namespace vemra
