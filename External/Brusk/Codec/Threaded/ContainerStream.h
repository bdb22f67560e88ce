#pragma once

// A byte stream over the payload of a sample file on disk, for peeking.

#include "External/Brusk/Codec/UzuStream.h"
#include "External/Brusk/FileStream/MetaData.h"
#include "External/Brusk/FileStream/VbinInputStream.h"

#include <wx/string.h>

#include <memory>

namespace Brusk::Codec::Util
{
// A read-only stream that reads from the file only the bytes asked for, so
// looking at the opening sections of a large file stays cheap. The payload
// checksum is verified only when asked: that reads the whole file. The file
// stays open as long as the stream, so what is read after the check comes
// from the file that was checked, even when another takes its name.
class RUzuStreamContainer : public RUzuStream
{
public:
    explicit RUzuStreamContainer(const wxString& path);
    ~RUzuStreamContainer() override;

    bool IsOpened() const;
    // Tests the payload's checksums, a piece at a time, the pieces shared out as share does.
    bool CheckPayload(const Brusk::FileStream::RUZUFileInputStream::FShare& share);
    // False once the checked file was written to (its size or time of last
    // write changed), as when it is copied over in place.
    bool UnchangedSinceCheck() const;
    uint64_t GetSize() const override;
    void WriteBuffer(const uint8_t*, int, uint64_t) override {}
    // Safe on several threads at once: the reads do not share a position.
    int ReadBuffer(uint64_t pos, int len, uint8_t* dst) const override;

private:
    Brusk::FileStream::CMetaData m_meta;
    // The open file's size and time of last write, to tell whether it was written since.
    struct SStamp
    {
        long long size = -1;
        long long written = -1;
        bool operator==(const SStamp&) const = default;
    };
    SStamp Stamp() const;

    std::unique_ptr<Brusk::FileStream::RUZUFileInputStream> m_file;
    SStamp m_checked;
};

// A stream of its own (position and buffer) over an open container, for one
// of several threads reading the same file.
class RUzuStreamContainerView : public RUzuStream
{
public:
    explicit RUzuStreamContainerView(const RUzuStreamContainer& file) : m_file(file) {}

    uint64_t GetSize() const override { return m_file.GetSize(); }
    void WriteBuffer(const uint8_t*, int, uint64_t) override {}
    int ReadBuffer(uint64_t pos, int len, uint8_t* dst) const override { return m_file.ReadBuffer(pos, len, dst); }

private:
    const RUzuStreamContainer& m_file;
};
}  // namespace Brusk::Codec::Util
