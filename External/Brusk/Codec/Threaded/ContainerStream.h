#pragma once

// Byte streams over the payload of a sample file on disk.

#include "External/Brusk/Codec/UzuStream.h"
#include "External/Brusk/FileStream/MetaData.h"
#include "External/Brusk/FileStream/VbinInputStream.h"
#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/FileSystem/FileType.h"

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

// A new sample file whose payload is written through this stream. Bank and
// entry are none; the container is completed when the stream is closed or
// destroyed.
class RUzuStreamContainerOut : public RUzuStream
{
public:
    RUzuStreamContainerOut(const wxString& path, const Brusk::FileSystem::CFileType& type, unsigned version, unsigned category);
    ~RUzuStreamContainerOut() override;

    bool IsOpened() const;
    // Hands what is buffered to the file and completes the container; true on success.
    bool Close();

    uint64_t GetSize() const override;
    void WriteBuffer(const uint8_t* data, int len, uint64_t pos) override;
    int ReadBuffer(uint64_t, int, uint8_t*) const override { return 0; }

private:
    Brusk::FileStream::CMetaData m_meta;
    std::unique_ptr<Brusk::FileStream::RUZUFileOutputStream> m_file;
    bool m_writeFailed = false;
};

// Reads the whole payload of the sample file into the stream, with the
// payload checksum verified; false when the file does not open, fails its
// checksum or cannot be read completely.
bool ReadPayload(const wxString& path, RUzuStreamMemory* out);
}  // namespace Brusk::Codec::Util
