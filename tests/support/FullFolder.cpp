/*
 * Makes a folder where a download's file cannot be written. When the thread gets a private mount
 * namespace, the folder's regular files are read, a tmpfs just big enough for them plus slack is
 * mounted over the folder, the files are written back and the rest of the space is filled, so
 * writes fail with ENOSPC. Otherwise a shell wrapper that caps file size at 0 bytes is exported as
 * VEMRA_FETCH_PROGRAM, so writes fail with EFBIG. The destructor unmounts only when a mount was
 * made.
 */
#include "support/FullFolder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace vemra::test {
namespace {

namespace fs = std::filesystem;

// This thread's own mount namespace, whose mounts reach neither the machine's namespace nor
// back from it; false when the system does not let the test have one.
bool PrivateMountNamespace() {
    // Thread-local static, so the unshare runs at most once per thread and its result is reused.
    // Making / recursively private keeps the later tmpfs mount from propagating into the machine's
    // namespace.
    static thread_local const bool made =
        ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return made;
}

// Writes until the file system has no room left.
void FillUp(const std::string& folder) {
    const int fd = ::open((folder + "/.filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot fill " + folder + ": " + std::strerror(errno));
    const std::string block(4096, 'x');
    std::size_t chunk = block.size();
    // Full 4096-byte blocks are written until one fails, then each size is halved and retried
    // until it fails too: 4096, 2048, … 1, then 0 ends the loop, leaving no byte free.
    while (chunk > 0) {
        if (::write(fd, block.data(), chunk) < 0) chunk /= 2;  // the last blocks, smaller and smaller
    }
    ::close(fd);
}

}  // namespace

FullFolder::FullFolder(const std::string& folder, const std::string& fetchProgram) : folder_(folder) {
    if (PrivateMountNamespace()) {
        std::map<std::string, std::string> files;
        // 64 KiB of slack plus each file's size and a 4096-byte block for it; two 100-byte files
        // give 65536 + 4196 + 4196 = 73928 bytes.
        std::uintmax_t room = 64 * 1024;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (!entry.is_regular_file())
                throw std::runtime_error("only files can be carried over: " + entry.path().string());
            // Read before mounting, because the tmpfs hides the folder's own contents.
            files[entry.path().filename()] = ReadText(entry.path());
            room += entry.file_size() + 4096;
        }
        const std::string options = "size=" + std::to_string(room) + ",mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            throw std::runtime_error("cannot mount a tmpfs over " + folder + ": " + std::strerror(errno));
        mounted_ = true;
        // The files are put back so the test still finds what the folder held, and only new writes
        // run out of room.
        for (const auto& [name, bytes] : files) WriteText(folder + "/" + name, bytes);
        FillUp(folder);
        reason_ = std::strerror(ENOSPC);
        return;
    }
    const std::string wrapper = wrapperFolder_ / "vmrfetch";
    // `ulimit -f 0` makes any write that grows a file fail. `trap '' XFSZ` ignores the SIGXFSZ
    // that would otherwise kill the helper, so the write returns EFBIG instead.
    WriteText(wrapper, "#!/bin/sh\ntrap '' XFSZ\nulimit -f 0\nexec '" + fetchProgram + "' \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    env_.Set("VEMRA_FETCH_PROGRAM", wrapper);
    reason_ = std::strerror(EFBIG);
}

FullFolder::~FullFolder() {
    // A lazy detach, so files still open on the tmpfs do not keep it from being unmounted.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace vemra::test
