#pragma once

#include <cstdint>
#include <vector>

namespace Brusk::FileManager
{
// The blocks of one request's downloads, taken in the order they run. The
// deletes in front of them free their blocks before the first download; a
// file written beside the one it replaces frees that file's blocks once its
// replacement is written, which a later download of the same request can use
// only where deleted blocks are free at once (no erase): the one erase runs
// before the downloads.
class CReplacementRoom
{
public:
    // `room`: the blocks free before the downloads, the deleted blocks the
    // erase reclaims and those the deletes in front of them free included.
    CReplacementRoom(uint64_t room, bool eraseSupported);

    // Appends a download of `blocks` that replaces a file of `replaced`
    // blocks (0: none); a replaced file counts as deleted in front until it
    // is planned beside. Returns the download's index.
    size_t Add(uint64_t blocks, uint64_t replaced);

    // Whether download `index` may be written beside the file it replaces:
    // every download still finds its blocks when the earlier ones keep their
    // plan and every later replaced file is deleted in front.
    bool FitsBeside(size_t index) const;
    void PlanBeside(size_t index);

    // For the fit check: every download's blocks, and the blocks the
    // replaced files give to the downloads.
    uint64_t Required() const;
    uint64_t Freed() const;

private:
    struct SDownload
    {
        uint64_t blocks;
        uint64_t replaced;
        bool beside;
    };
    bool Fits(size_t besideToo) const;

    uint64_t m_room;
    bool m_eraseSupported;
    std::vector<SDownload> m_downloads;
};
}  // namespace Brusk::FileManager
