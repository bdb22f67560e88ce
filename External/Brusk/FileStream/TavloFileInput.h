#pragma once

#include "External/Brusk/FileStream/MetaData.h"
#include "External/Brusk/FileStream/Result.h"
#include "External/Brusk/FileStream/TavloFileStream.h"

namespace Brusk::FileStream
{
// Translates a file's bank and entry into the numbering of the connected
// model. 0: the new values were stored and are to be used; anything else:
// the location stays.
class IConvert
{
public:
    virtual int ConvertLocation(Brusk::FileSystem::CFileType const& type, EStreamType streamType, unsigned int category,
                                unsigned int bank, unsigned int entry, unsigned int* newBank,
                                unsigned int* newEntry) const = 0;
    virtual ~IConvert() = default;

    // The identity: never translates.
    static IConvert const& GetDefault();
};

// Opens an instrument file on the computer with the stream its contents ask for.
class CTavloFileInput
{
public:
    explicit CTavloFileInput(wxString const& path) : m_path(path) {}

    // *stream receives the opened stream (owned by the caller) unless the file
    // could not be probed; a non-zero result with a stream still needs deleting.
    EResult CreateStream(CTavloFileInputStreamBase** stream, CMetaData& meta, IConvert const& convert, EVerify verify);
    EResult FixMetaData(CTavloFileInputStreamBase& stream, CMetaData& meta, IConvert const& convert);
    // The record and result an unverified CreateStream gives, from the head
    // of the file read by one open, read and close. The record gets no CRC
    // hook: a CRC the header does not carry stays unknown.
    EResult ReadMetaData(CMetaData& meta, IConvert const& convert);

private:
    wxString m_path;
};
}  // namespace Brusk::FileStream
