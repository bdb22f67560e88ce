#pragma once

// Sample files on the computer: the payload of an instrument-file container
// read as a whole, and a byte stream whose store is a new container file.

#include "External/Brusk/Codec/UzuStream.h"
#include "External/Brusk/FileStream/MetaData.h"
#include "External/Brusk/FileStream/VbinInputStream.h"
#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/FileSystem/FileType.h"
#include "instrument-protocol/CRC/CRC.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>

namespace Brusk::Codec::Util
{
class RUzuInputTavloFile
{
public:
    RUzuInputTavloFile() = default;
    explicit RUzuInputTavloFile(const wxString& path) { Open(path); }
    virtual ~RUzuInputTavloFile();

    // Opens the container with its checksums tested; true when it is in order.
    bool Open(const wxString& path);
    // The whole payload of the container in one read, the checksums tested
    // on the bytes read; false when the file does not open, fails its
    // checksum, cannot be read completely or its memory cannot be had.
    static bool S_ReadPayload(const wxString& path, RUzuStreamMemory* out);
    // The same, with the payload read and checked in pieces that share runs
    // (perhaps several at once); a null share reads it as one piece.
    static bool S_ReadPayload(const wxString& path, RUzuStreamMemory* out, const Brusk::FileStream::RUZUFileInputStream::FShare& share);
    bool IsOpened() const;
    // Reads the next len payload bytes; returns how many were read.
    int Get(uint8_t* dst, int len) const;
    // The payload's size in bytes (0 when not opened).
    uint64_t GetSize() const;
    const Brusk::FileStream::CMetaData* GetMetaData() const { return m_meta.get(); }

private:
    // The meta data outlives the stream that fills it.
    std::unique_ptr<Brusk::FileStream::CMetaData> m_meta;
    std::unique_ptr<Brusk::FileStream::RUZUFileInputStream> m_stream;
};

class RUzuOutputTavloFile : public RUzuStream
{
public:
    RUzuOutputTavloFile(const wxString& path, const Brusk::FileSystem::CFileType& type, unsigned version, unsigned category);
    // Completes and closes the container when that has not happened yet.
    ~RUzuOutputTavloFile() override;

    bool IsOpened() const;
    // Hands the pending bytes to the container and closes it; nothing is
    // written when the container is not in order. False when any write of
    // the file failed, so an incomplete file is never reported as written.
    bool Close();

    uint64_t GetSize() const override;
    void WriteBuffer(const uint8_t* data, int len, uint64_t pos) override;
    int ReadBuffer(uint64_t, int, uint8_t*) const override { return 0; }

    // The bytes written at the end of the file gather in a stage of this
    // size and go to the file a stage at a time.
    static constexpr size_t kStageSize = 256 * 1024;

private:
    // Hands the staged bytes to the file.
    void FlushStage();
    // Writes to the file itself and keeps the running checksum.
    void WriteThrough(const uint8_t* data, int len, uint64_t pos);
    // Checksums the change of bytes already counted; gives the running
    // checksum up when they cannot be read back.
    void PatchChecksum(const uint8_t* data, int len, uint64_t pos);

    // The longest rewrite of counted bytes the running checksum takes in.
    static constexpr size_t kPatchMax = 4096;

    unsigned m_version;
    unsigned m_category;
    std::unique_ptr<Brusk::FileStream::CMetaData> m_meta;
    std::unique_ptr<Brusk::FileStream::RUZUFileOutputStream> m_stream;
    // A seek or write that did not go through (a full disk, say): Close then
    // reports failure instead of a complete file.
    bool m_writeFailed = false;
    // The payload's checksum while it is written front to back, so that
    // closing need not read the file again; a write elsewhere drops it.
    Pellix::CRC::CCRC32X m_crc;
    uint64_t m_crcEnd = 0;
    uint64_t m_end = 0;
    bool m_crcInOrder = true;
    // Bytes [m_stageStart, m_stageStart + m_stageFill) of the payload, not yet
    // in the file; without a stage every write goes to the file at once.
    std::unique_ptr<uint8_t[]> m_stage;
    uint64_t m_stageStart = 0;
    size_t m_stageFill = 0;
};
}  // namespace Brusk::Codec::Util
