/*
 * Manages the list of rate sources. OpenPluginStore keeps a working copy of the store under
 * AppData, made from the master under PubData, so AppData and PubData must already be set.
 * LoadPlugins builds one THTMLConverterPlugInn for each section named by a code of at most three
 * characters. plugins_ holds each display name with its source as the object, and sources_ owns
 * the sources at the same positions. Only definition lines marked as changed are written back. The
 * per-user UserLast file records each source's last day rate file. SelectedSource gives the engine
 * the current source's values, answering empty or zero when there is none.
 */
#include "PlugginMan.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "MessageNumbers.h"
#include "RegistryEx.h"
#include "SysCaller.h"
#include "SysStrings.h"
#include "platform/KeepAside.h"
#include "rtl/Format.h"
#include "rtl/SysUtils.h"
#include "vmrconsts.h"

namespace vemra {

// The one manager, null until it is set.
TPlugginMan* PlugginMan = nullptr;

namespace {

// The store's file name is kept through ScrambleLiteral and read back by PluginStoreName.
inline constexpr auto kStoreName = ScrambleLiteral("plugins.dat");
constexpr std::string_view kUserLastName = "UserLast.dat";
// ReadPluginSections lists only sections whose names are this short; longer sections are left out.
constexpr std::size_t kMaxCodeLength = 3;

// Why the file cannot be read, as the system says it.
std::string UnreadableReason(const std::string& path) {
    // Opens the file and reads one byte to find the system's reason. errno is saved before close,
    // which may change it. When both calls succeed, or the file is empty, the answer is the
    // general "it cannot be read".
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    const int error = errno;
    ::close(fd);
    return got < 0 ? std::strerror(error) : "it cannot be read";
}

std::string FileNamePrefix(const std::string& path) { return Copy(ExtractFileName(path), 1, 10); }

// A day rate file's name tells only the day; the update takes the current time of day.
void SetLastUpdateFromFile(THTMLConverterPlugInn& source, const std::string& rateFile) {
    // Example: "2024.01.05-ECB.vmr" read at 14:30 gives 2024.01.05 14:30.
    source.SetLastUpdate(ParseDateTimeStamp(FileNamePrefix(rateFile)) + TimeOf(Now()));
}

}  // namespace

std::string PluginStoreName() { return UnscrambleLiteral(kStoreName); }

// host_ starts at nullHost_ and SetHost swaps null for it, so host_ is never null. The folder
// number passed to GetSpecialFolder is used as it stands.
TPlugginMan::TPlugginMan() : host_(&nullHost_), rateSourceHost_(*this) {
    UserDataDir = JoinPath(GetSpecialFolder(2), "Vemra");
    ForceDirectories(UserDataDir);
    const std::string file = UserLastFileName();
    if (!FileExists(file)) return;
    try {
        UserLast.LoadFromFile(file);
    } catch (const std::exception&) {
        // Replaced by this run's few values, the file would lose every other source's record.
        userLastKept_ = true;
        UserLastFault = Format(
            "Vemra could not read %s (%s). It starts at each rate source's newest day rate file, and leaves the "
            "file as it is until it can be read.",
            file, UnreadableReason(file));
    }
}

TPlugginMan::~TPlugginMan() { ClearPlugins(); }

void TPlugginMan::SetHost(IRateUpdateHost* host) { host_ = host != nullptr ? host : &nullHost_; }

std::string TPlugginMan::UserLastFileName() const { return JoinPath(UserDataDir, kUserLastName); }

// ---- the store ----

void TPlugginMan::OpenPluginStore() {
    StoreRecoveryNote.clear();
    const std::string working = JoinPath(AppData, PluginStoreName());
    const std::string master = JoinPath(PubData, PluginStoreName());
    std::error_code error;
    // symlink_status makes a dangling link count as present. A status error counts as absent.
    if (std::filesystem::exists(std::filesystem::symlink_status(working, error))) {
        std::string fault;
        try {
            Store = std::make_unique<TStreamedIniFile>(0, working);
            Store->Reload();
            // The store is first read with key index 0. When that gives no "ECB" Settings, it is
            // read again with PluginStoreKeyIndex.
            if (Store->ReadString("ECB", "Settings", "").empty()) {
                Store->KeyIndex = PluginStoreKeyIndex;
                Store->Reload();
            }
            TStringList sections;
            Store->ReadSections(sections);
            if (!sections.Empty()) return;
            fault = "it holds no rate source";
        } catch (const std::exception& e) {
            fault = e.what();
        }
        // A damaged working store would stop every start ("No plugins found"): it is kept
        // aside, for what it may still hold, and made again from the master copy. Each damaged
        // copy keeps a name of its own.
        if (!FileExists(master)) {
            // Store is null here only when its construction threw. A store with no sections then
            // makes LoadPlugins throw "No plugins found".
            if (Store == nullptr) Store = std::make_unique<TStreamedIniFile>(PluginStoreKeyIndex, working);
            return;
        }
        const std::string aside = KeepAside(working);
        // The working copy is not replaced unless it could be set aside.
        if (aside.empty()) throw EInOutError("Cannot set aside the damaged " + working);
        StoreRecoveryNote = "The rate sources file " + working + " was damaged (" + fault + "). It was set aside as " +
                            aside + " and made again from the installed copy.";
    }
    Store = std::make_unique<TStreamedIniFile>(0, master);
    Store->Reload();
    // The master's content is saved under the working name with the store's key, so the master
    // file itself is never written.
    Store->SetFileName(working);
    Store->KeyIndex = PluginStoreKeyIndex;
    // Without a master there is nothing to copy; an empty working copy would hide the master
    // from every later start.
    if (FileExists(master)) Store->UpdateFile();
}

void TPlugginMan::ReadPluginSections(TStringList& list) const {
    list.Clear();
    if (Store == nullptr) return;
    TStringList sections;
    Store->ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) {
        if (sections[i].size() <= kMaxCodeLength) list.Add(sections[i]);
    }
}

std::unique_ptr<TStringList> TPlugginMan::ReadPluginDefinition(const std::string& code) const {
    auto definition = std::make_unique<TStringList>();
    if (Store != nullptr) Store->ReadSectionValues(code, *definition);
    // The marks are cleared, so a freshly read definition counts as unchanged;
    // WritePluginDefinition writes only marked lines.
    for (int i = 0; i < definition->Count(); ++i) SetDefinitionMark(*definition, i, 0);
    return definition;
}

void TPlugginMan::WritePluginDefinition(const std::string& code, const TStringList& definition) {
    if (Store == nullptr) return;
    for (int i = 0; i < definition.Count(); ++i) {
        if (DefinitionMark(definition, i) == 0) continue;
        const std::string name = definition.Names(i);
        if (name.empty()) continue;
        Store->WriteString(code, name, definition.Values(name));
    }
}

void TPlugginMan::SaveCurrentPluginDefinition() {
    if (THTMLConverterPlugInn* source = CurrentPlugin()) SavePluginDefinition(*source);
}

void TPlugginMan::SavePluginDefinition(THTMLConverterPlugInn& source) {
    if (!source.Modified) return;
    WritePluginDefinition(source.Code, *source.CopyPluginDefinition());
    if (Store != nullptr) Store->UpdateFile();
    // The marks are cleared only after the file is saved, so a save that throws keeps the changes
    // marked.
    source.ClearModifiedMarks();
}

// ---- the source list ----

void TPlugginMan::ClearPlugins() {
    // The objects are nulled before sources_ frees the sources, so plugins_ never points to a
    // freed source.
    for (int i = 0; i < plugins_.Count(); ++i) plugins_.SetObject(i, nullptr);
    working_ = nullptr;
    sources_.clear();
}

void TPlugginMan::LoadPlugins() {
    ClearPlugins();
    OpenPluginStore();
    if (InstallsPackages) {
        std::unique_ptr<TStringList> packages = ListFiles(JoinPath(PubData, "*.vpl"));
        host_->InstallPendingPlugins(*packages, PubData);
    }
    ReadPluginSections(plugins_);
    // With no sources, the choice falls back to "ECB" and is saved before the throw below.
    if (plugins_.Empty()) SelectedCode.clear();
    if (SelectedCode.empty()) {
        SelectedCode = "ECB";
        SaveSelectedPlugin();
    }
    if (plugins_.Empty()) {
        SelectedIndex = -1;
        throw Exception("No plugins found");
    }
    // Stays 0, the first source, when SelectedCode names none of them.
    std::int32_t selected = 0;
    // Sized first so that CreateSource can fill each slot by its index.
    sources_.resize(static_cast<std::size_t>(plugins_.Count()));
    for (int i = 0; i < plugins_.Count(); ++i) CreateSource(i, plugins_[i], selected);
    SelectedIndex = selected;
}

THTMLConverterPlugInn* TPlugginMan::AdoptPlugin(std::unique_ptr<THTMLConverterPlugInn> source, const std::string& name) {
    THTMLConverterPlugInn* adopted = source.get();
    // Resizing drops or pads entries, so that push_back lands at the position AddObject gives the
    // name.
    sources_.resize(static_cast<std::size_t>(plugins_.Count()));  // kept by the list's positions
    sources_.push_back(std::move(source));
    plugins_.AddObject(name, adopted);
    return adopted;
}

void TPlugginMan::CreateSource(int index, std::string code, std::int32_t& selected) {
    std::unique_ptr<TStringList> definition = ReadPluginDefinition(code);
    sources_[static_cast<std::size_t>(index)] = std::make_unique<THTMLConverterPlugInn>(*definition, code);
    THTMLConverterPlugInn* source = sources_[static_cast<std::size_t>(index)].get();
    plugins_.SetObject(index, source);
    if (code == SelectedCode) selected = index;
    // The display text is, for example, "ECB - " followed by the publisher.
    plugins_.SetString(index, source->Code + " - " + source->GetPluginValue(pvPublisher));
    // A history not fetched yet (the shipped definition names the file to come) has no bounds.
    if (!source->GetPluginValue(pvHistoryFile).empty() && source->HistoryBound(false) * source->HistoryBound(true) == 0 &&
        FileExists(source->GetHistoryFilePath())) {
        // Points the selection at this source for the save below. LoadPlugins sets the final
        // SelectedIndex once every source is made.
        SelectedIndex = index;
        if (source->UpdateHistoryBounds(source->GetHistoryFilePath())) {
            SaveCurrentPluginDefinition();
        } else {
            host_->ShowMessageNumber(msg::HistoryFailed);
        }
    }
}

bool TPlugginMan::InstallPlugin(const std::string& code, const std::string& libraryPath) {
    try {
        std::unique_ptr<TStringList> definition = ReadPluginDefinition(code);
        {
            // The binder's scope ends before the definition is written, so it is gone by then.
            TConverterPlugInn binder(TStringList(), code);
            if (!binder.InstallPluginLibrary(*definition, libraryPath)) return false;
        }
        WritePluginDefinition(code, *definition);
        // The source is made from the definition the library was installed into. LastRateFile may
        // record its newest day rate file in UserLast.
        THTMLConverterPlugInn source(*definition, code);
        SetLastUpdateFromFile(source, LastRateFile(source));
        // Writes the source's changed lines, such as a moved "LastUpdate", over what was written
        // just before.
        WritePluginDefinition(code, source.Definition);
        // Saved now whether or not the last update moved: the package is filed away as
        // installed, so a definition left unsaved could be lost for good.
        if (Store != nullptr) Store->UpdateFile();
        return true;
    } catch (...) {
        return false;
    }
}

bool TPlugginMan::SaveSelectedPlugin() {
    TRegistryEx registry(true);
    // A lost key is made again by the save of the settings, with every setting of the run.
    if (!registry.OpenKey(kUserSettingsKey, false)) return false;
    try {
        registry.WriteString("SelectedPlugin", SelectedCode);
        return true;
    } catch (const ERegistryException&) {
        return false;
    }
}

THTMLConverterPlugInn* TPlugginMan::GetPlugin(int index) const {
    // A negative index, such as IndexOfPlugin's -1, or one past the end gives nullptr.
    if (index < 0 || static_cast<std::size_t>(index) >= sources_.size()) return nullptr;
    return sources_[static_cast<std::size_t>(index)].get();
}

int TPlugginMan::IndexOfPlugin(std::string_view code) const {
    for (int i = 0; i < plugins_.Count(); ++i) {
        const THTMLConverterPlugInn* source = GetPlugin(i);
        if (source != nullptr && source->Code == code) return i;
    }
    return -1;
}

// ---- UserLast ----

std::string TPlugginMan::GetUserLastValue(const TConverterPlugInn& source, std::string_view prefix) const {
    // The key is the prefix followed by the code, for example "LastECB".
    return UserLast.Values(std::string(prefix) + source.Code);
}

void TPlugginMan::SetUserLastValue(const TConverterPlugInn& source, std::string_view prefix, std::string_view value) {
    UserLast.SetValue(std::string(prefix) + source.Code, value);
    if (!userLastKept_) UserLast.SaveToFile(UserLastFileName());
}

std::string TPlugginMan::LastRateFile(THTMLConverterPlugInn& source) {
    const std::string recorded = GetUserLastValue(source, "Last");
    // A recorded file that no longer exists is replaced by the newest day rate file, which may be
    // "". "LastUpdate" is taken from that file only when it is still empty.
    if (!recorded.empty() && FileExists(recorded)) return recorded;
    const std::string newest = source.NewestHistoryFile();
    SetLastRateFile(source, newest);
    if (source.GetPluginValue(pvLastUpdate).empty()) SetLastUpdateFromFile(source, newest);
    return newest;
}

void TPlugginMan::SetLastRateFile(const TConverterPlugInn& source, const std::string& path) {
    // Writes only on a change, because every write saves the whole UserLast file.
    if (path != GetUserLastValue(source, "Last")) SetUserLastValue(source, "Last", path);
}

// ---- the engine's view of the selected source ----

std::string TPlugginMan::SelectedSource::SelectedCode() {
    const THTMLConverterPlugInn* source = manager_.CurrentPlugin();
    return source != nullptr ? source->Code : std::string();
}

std::string TPlugginMan::SelectedSource::SelectedPublisher() {
    const THTMLConverterPlugInn* source = manager_.CurrentPlugin();
    return source != nullptr ? source->GetPluginValue(pvPublisher) : std::string();
}

int TPlugginMan::SelectedSource::SelectedPublicationMinute() {
    const THTMLConverterPlugInn* source = manager_.CurrentPlugin();
    return source != nullptr ? source->PublicationMinute : 0;
}

int TPlugginMan::SelectedSource::SelectedZoneHours() {
    const THTMLConverterPlugInn* source = manager_.CurrentPlugin();
    return source != nullptr ? source->ZoneHours : 0;
}

bool TPlugginMan::SelectedSource::PublicationTimeOf(const std::string& code, int& minute, int& zoneHours) {
    // Looks up any source by its code, not just the selected one. When the code is unknown, minute
    // and zoneHours are left untouched.
    const THTMLConverterPlugInn* source = manager_.GetPlugin(manager_.IndexOfPlugin(code));
    if (source == nullptr) return false;
    minute = source->PublicationMinute;
    zoneHours = source->ZoneHours;
    return true;
}

std::string TPlugginMan::SelectedSource::SelectedRateFileName(TDateTime date) {
    const THTMLConverterPlugInn* source = manager_.CurrentPlugin();
    return source != nullptr ? source->GetPluginDataFileName(date) : std::string();
}

std::string TPlugginMan::SelectedSource::LastRateFile() {
    THTMLConverterPlugInn* source = manager_.CurrentPlugin();
    // May record the newest day rate file as its last one, through LastRateFile.
    return source != nullptr ? manager_.LastRateFile(*source) : std::string();
}

void TPlugginMan::SelectedSource::SetLastRateFile(const std::string& path) {
    const THTMLConverterPlugInn* source = manager_.CurrentPlugin();
    if (source != nullptr) manager_.SetLastRateFile(*source, path);
}

void TPlugginMan::SelectedSource::SaveCurrentPluginDefinition() { manager_.SaveCurrentPluginDefinition(); }

}  // namespace vemra
