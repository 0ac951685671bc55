#pragma once
// The texts that say why a file was refused or set aside, and those of the boxes of downloads
// the user started. They come from the language file; where it gives none (a refused resource
// library may be the very reason no language file exists yet; an older language file, or a
// user's own, lacks the messages added since) a built-in English text stands in.

#include <string>
#include <vector>

#include "rtl/Format.h"

namespace vemra {

class IEngineHost;
struct THiveDamage;

// Why a plug-in package was not installed and set aside.
enum class TPackageRefusal {
    Untrusted,  // other users can change the package or its folder
    Unpacked,   // its extraction refused it: damaged, links, paths outside, too large
};

// "The library <file> was not loaded because other users can change it or its folder."
// host may be nullptr (no language loaded).
std::string LibraryRefusedText(IEngineHost* host, const std::string& file);

// The reason a package was refused, and where it went (movedTo empty: it stayed).
std::string PackageRefusedText(IEngineHost* host, TPackageRefusal why, const std::string& movedTo);

// The message of that number filled with args; for the messages of the boxes of downloads and
// of files that could not be opened (msg::RatesNotDownloaded to msg::FileLocation) the built-in
// English text where the language file gives none. Any other number is the language's text alone. host may be nullptr.
std::string MessageOrEnglish(IEngineHost* host, int number, const std::vector<FormatArg>& args = {});

// What the start found of a damaged settings file, where it went, and that the settings are
// the defaults: "The settings file <file> is empty. It was moved to <aside>, and ...".
std::string SettingsSetAsideText(IEngineHost* host, const THiveDamage& damage);

}  // namespace vemra
