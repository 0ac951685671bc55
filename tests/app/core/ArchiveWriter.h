/*
 * Writes test archives through libarchive's writer and can then damage one on purpose. The helper
 * functions build ArchiveMember values positionally, so the field order of ArchiveMember is part
 * of their contract. WriteArchive opens one writer for the chosen format, and for each member it
 * sets a header by kind and streams that member's data. WriteLyingZip runs WriteArchive first and
 * then rewrites the finished file's bytes.
 */
#pragma once
// Archives made in the tests with libarchive's writer: plain members, folders, links, and
// members of a chosen size of zeros (written in pieces, so a large one costs no memory); and a
// zip whose member holds more than its headers declare.

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vemra::test {

enum class ArchiveFormat { Zip, Tar, SevenZip };

// Filled by aggregate initialisation in the helpers below; a nonzero zeroBytes takes precedence
// over data.
struct ArchiveMember {
    enum Kind { File, Folder, Symlink, Hardlink };
    std::string name;
    std::string data;
    Kind kind = File;
    std::string target;           // of a link
    std::uint64_t zeroBytes = 0;  // a file of this many zero bytes in place of data
    bool sizeInHeader = true;     // false: the header gives no size (a zip's data descriptor)
};

inline ArchiveMember FileMember(std::string name, std::string data) {
    return {std::move(name), std::move(data), ArchiveMember::File, {}, 0};
}
inline ArchiveMember ZerosMember(std::string name, std::uint64_t bytes) {
    return {std::move(name), {}, ArchiveMember::File, {}, bytes};
}
inline ArchiveMember SizelessZerosMember(std::string name, std::uint64_t bytes) {
    // Same as ZerosMember but with sizeInHeader false, so WriteArchive sets no size and the zip
    // writer puts the sizes after the data.
    return {std::move(name), {}, ArchiveMember::File, {}, bytes, false};
}
inline ArchiveMember FolderMember(std::string name) { return {std::move(name), {}, ArchiveMember::Folder, {}, 0}; }
// kind goes straight to WriteArchive's switch; only Symlink and Hardlink there use target.
inline ArchiveMember LinkMember(std::string name, ArchiveMember::Kind kind, std::string target) {
    return {std::move(name), {}, kind, std::move(target), 0};
}

// Throws std::runtime_error and frees the writer when the file cannot be opened or a header is
// refused; members are written in the order given.
inline void WriteArchive(const std::string& path, ArchiveFormat format, const std::vector<ArchiveMember>& members) {
    archive* a = archive_write_new();
    switch (format) {
        case ArchiveFormat::Zip: archive_write_set_format_zip(a); break;
        case ArchiveFormat::Tar: archive_write_set_format_pax_restricted(a); break;
        case ArchiveFormat::SevenZip: archive_write_set_format_7zip(a); break;
    }
    if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
        archive_write_free(a);
        throw std::runtime_error("cannot write " + path);
    }
    // One 1 MiB buffer of zeros is reused for every zeros member, so memory stays flat whatever
    // zeroBytes is.
    const std::string zeros(1 << 20, '\0');
    for (const ArchiveMember& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.name.c_str());
        archive_entry_set_mtime(entry, 1700000000, 0);
        switch (member.kind) {
            case ArchiveMember::Folder:
                archive_entry_set_filetype(entry, AE_IFDIR);
                archive_entry_set_perm(entry, 0755);
                break;
            case ArchiveMember::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_perm(entry, 0777);
                archive_entry_set_symlink(entry, member.target.c_str());
                break;
            case ArchiveMember::Hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_perm(entry, 0644);
                archive_entry_set_hardlink(entry, member.target.c_str());
                // A hard link carries no data of its own, and the data step below is only for
                // File, so nothing follows its header.
                archive_entry_set_size(entry, 0);
                break;
            case ArchiveMember::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_perm(entry, 0644);
                // With no size set, the header leaves the size open and the bytes written
                // afterwards decide it.
                if (member.sizeInHeader)
                    archive_entry_set_size(entry, static_cast<la_int64_t>(member.zeroBytes ? member.zeroBytes
                                                                                           : member.data.size()));
                break;
        }
        if (archive_write_header(a, entry) != ARCHIVE_OK) {
            const std::string error = archive_error_string(a) ? archive_error_string(a) : "";
            archive_entry_free(entry);
            archive_write_free(a);
            throw std::runtime_error("cannot add " + member.name + ": " + error);
        }
        if (member.kind == ArchiveMember::File) {
            // A zeroBytes of 0 means data is written as is; an empty data gives an empty file.
            if (member.zeroBytes == 0) {
                archive_write_data(a, member.data.data(), member.data.size());
            } else {
                for (std::uint64_t left = member.zeroBytes; left > 0;) {
                    // Each piece is the smaller of what is left and 1 MiB: 400 KiB goes in one
                    // piece of 409600 bytes, and 2 MiB goes in two pieces of 1048576.
                    const std::size_t piece = left < zeros.size() ? static_cast<std::size_t>(left) : zeros.size();
                    archive_write_data(a, zeros.data(), piece);
                    left -= piece;
                }
            }
        }
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// A zip whose headers declare 10 bytes for a member (name) that inflates to 2 MiB: libarchive
// hands out most of it before it notices the lie.
inline void WriteLyingZip(const std::string& path, const std::string& name) {
    // 2u << 20 is 2097152, which is 0x200000 and is stored as the four bytes searched for below.
    WriteArchive(path, ArchiveFormat::Zip, {ZerosMember(name, 2u << 20)});
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string declared("\x00\x00\x20\x00", 4);  // 2 MiB, little-endian
    int patched = 0;
    // Every match is replaced, and the search resumes past the rewritten bytes.
    for (std::size_t at = bytes.find(declared); at != std::string::npos; at = bytes.find(declared, at + 4)) {
        // 0x0a little-endian is the 10 bytes the headers will declare.
        bytes.replace(at, 4, std::string("\x0a\x00\x00\x00", 4));
        ++patched;
    }
    // The declared size is stored in both the local and the central header, so fewer than two
    // matches means the zip is not laid out as expected.
    if (patched < 2) throw std::runtime_error("the local and the central header of " + path + " were not found");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace vemra::test
