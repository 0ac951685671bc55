/*
 * Builds the texts that tell the user of refusals, set-aside files and download boxes. Each text
 * is the language file's numbered message when the host gives one, and a built-in English text
 * otherwise. Every path runs through MessageOr, which fills the chosen text with its arguments.
 * The package and settings texts join two such messages with a space.
 */
#include "RefusalTexts.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "EngineHost.h"
#include "MessageFormat.h"
#include "MessageNumbers.h"
#include "platform/Registry.h"

namespace vemra {
namespace {

// A null host or an empty message both give builtIn; either text is then filled by FillMessageV
// under the same number.
std::string MessageOr(IEngineHost* host, int number, std::string_view builtIn, const std::vector<FormatArg>& args) {
    std::string text = host != nullptr ? host->GetMessageText(number) : std::string();
    if (text.empty()) text = builtIn;
    return FillMessageV(host, number, text, args);
}

// The English texts of the messages of the boxes of downloads and of files not opened.
std::string_view BoxText(int number) {
    // Numbers outside this list get "", so MessageOrEnglish returns only what the language file
    // holds for them.
    switch (number) {
        case msg::RatesNotDownloaded: return "The rates of %s could not be downloaded.";
        case msg::HistoryNotDownloaded: return "The history file could not be downloaded.";
        case msg::DaysNotDownloaded: return "The rates of %d day(s) could not be downloaded.";
        case msg::NoConnection: return "There is no connection to the internet.";
        case msg::ServerError: return "The server answered with an error: %s";
        case msg::DownloadTooLarge: return "It is larger than the program accepts.";
        case msg::DownloadTooSlow: return "The server did not send it in time.";
        case msg::FolderNotWritable: return "The folder %s cannot be written: %s";
        case msg::FileNamed: return "File: %s";
        case msg::FileLocation: return "The file is here: %s";
        default: return {};
    }
}

}  // namespace

std::string MessageOrEnglish(IEngineHost* host, int number, const std::vector<FormatArg>& args) {
    return MessageOr(host, number, BoxText(number), args);
}

std::string LibraryRefusedText(IEngineHost* host, const std::string& file) {
    return MessageOr(host, msg::LibraryRefused,
                     "The library %s was not loaded because other users can change it or its folder.",
                     {FormatArg(file)});
}

std::string PackageRefusedText(IEngineHost* host, TPackageRefusal why, const std::string& movedTo) {
    // Untrusted picks its own message; any other refusal, Unpacked included, gets the
    // damaged-package message.
    std::string text =
        why == TPackageRefusal::Untrusted
            ? MessageOr(host, msg::PackageUntrusted,
                        "Other users can change this package or its folder, so it was not installed.", {})
            : MessageOr(host, msg::PackageRefused,
                        "The package is damaged or holds what no package may (links, paths outside its folder, "
                        "too much data), so it was not installed.",
                        {});
    // An empty movedTo adds no second sentence.
    if (!movedTo.empty())
        text += " " + MessageOr(host, msg::PackageSetAside, "It was moved to %s.", {FormatArg(movedTo)});
    return text;
}

std::string SettingsSetAsideText(IEngineHost* host, const THiveDamage& damage) {
    const std::vector<FormatArg> file = {FormatArg(damage.File)};
    // Empty has its own message; every other kind is told as unreadable.
    std::string text = damage.Kind == THiveDamage::TKind::Empty
                           ? MessageOr(host, msg::SettingsFileEmpty, "The settings file %s is empty.", file)
                           : MessageOr(host, msg::SettingsFileUnreadable,
                                       "The settings file %s holds no settings that Vemra can read.", file);
    text += " ";
    // When the file was set aside under AsideAs, the text ends with the moved sentence; the
    // not-moved sentence follows only when AsideAs is empty.
    if (!damage.AsideAs.empty())
        return text + MessageOr(host, msg::SettingsFileMoved,
                                "It was moved to %s, and Vemra starts with the default settings.",
                                {FormatArg(damage.AsideAs)});
    // With Error 0, a fixed phrase stands in for strerror's text inside the parentheses.
    const std::string reason = damage.Error != 0 ? std::strerror(damage.Error) : "it cannot be moved";
    return text + MessageOr(host, msg::SettingsFileNotMoved,
                            "It could not be moved (%s); Vemra starts with the default settings.", {FormatArg(reason)});
}

}  // namespace vemra
