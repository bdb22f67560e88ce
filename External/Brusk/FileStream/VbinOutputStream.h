#pragma once

#include "External/Brusk/FileStream/TavloFileStream.h"
#include "External/Brusk/FileStream/VbinFile.h"

#include <memory>

namespace Brusk::FileStream
{
// Writes a VBIN container: the payload between construction and Close, the
// header (from the caller's meta data, read only at Close) and, for version
// 0, the CRC-16 trailer at Close.
class RUZUFileOutputStream : public Brusk::Stream::IOutput, public CTavloFileStreamBase
{
public:
    enum EVersion
    {
        kVersion_0 = 0,
        kVersion_1 = 1,
    };

    RUZUFileOutputStream(wxString const& path, CMetaData const& meta, EVersion version);
    ~RUZUFileOutputStream() override;

    bool IsOk() const override;
    IOutput& Write(void const* buffer, size_t count) override;
    size_t LastWrite() const override { return m_lastWrite; }
    long long SetPos(long long position) override;
    long long GetPos() const override;
    long long GetSize() const override;
    bool Close() override;
    EStreamType GetStreamType() const override { return kStreamType_VBIN; }
    // Reads back payload bytes written before, from the given payload
    // position; returns how many could be read.
    size_t ReadBack(void* buffer, size_t count, long long position) const;

    EResult UpdateHeaderBinCRC();
    EResult PostClose();

private:
    EResult WriteHeader();
    EResult UpdateTotalCRC();
    void PreserveFileDate();

    std::unique_ptr<CIOFileStream> m_file;
    RUZUHeader m_header;
    unsigned int m_headerSize;
    CMetaData const& m_meta;
    size_t m_lastWrite = 0;
    // Where the next payload byte goes, counted from the end of the header.
    long long m_pos = 0;
    bool m_closed = false;
};
}  // namespace Brusk::FileStream
