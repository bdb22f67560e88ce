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
// checksum is not verified: that would read the whole file.
class RUzuStreamContainer : public RUzuStream
{
public:
    explicit RUzuStreamContainer(const wxString& path);
    ~RUzuStreamContainer() override;

    bool IsOpened() const;
    uint64_t GetSize() const override;
    void WriteBuffer(const uint8_t*, int, uint64_t) override {}
    int ReadBuffer(uint64_t pos, int len, uint8_t* dst) const override;

private:
    Brusk::FileStream::CMetaData m_meta;
    std::unique_ptr<Brusk::FileStream::RUZUFileInputStream> m_file;
};
}  // namespace Brusk::Codec::Util
