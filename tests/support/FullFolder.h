#pragma once
// A folder where a download's file cannot be written for want of room: a small tmpfs mounted
// over it (its files copied in) and filled up, in a mount namespace of the test thread's own,
// so that neither the mount nor a test that dies with it shows outside the test and the
// programs it starts. Mounting needs root's CAP_SYS_ADMIN, as in CI. Without it the download
// helper is run through a wrapper that limits the size of the files it writes to 0 bytes
// (VEMRA_FETCH_PROGRAM), so its writes there fail all the same, with another reason.

#include <string>

#include "support/TestUtils.h"

namespace vemra::test {

class FullFolder {
public:
    // fetchProgram: the download helper the wrapper runs when no file system can be mounted.
    FullFolder(const std::string& folder, const std::string& fetchProgram);
    ~FullFolder();
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    // Why a write there fails, as the system says it: "No space left on device" on the full
    // file system, "File too large" under the wrapper's limit.
    const std::string& Reason() const { return reason_; }

private:
    std::string folder_;
    std::string reason_;
    bool mounted_ = false;
    TempFolder wrapperFolder_{"vemra-full"};
    ScopedEnv env_;
};

}  // namespace vemra::test
