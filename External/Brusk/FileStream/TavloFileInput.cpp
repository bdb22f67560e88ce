/*
 * Chooses how to read an instrument file by the bytes at its head and fills the caller's record.
 * CreateStream builds a stream whose constructor fills the record, while ReadMetaData works from
 * the head alone. Both finish in Fix, which takes the bank of a packed sound from the pack itself
 * and then lets the converter move the location.
 */
#include "External/Brusk/FileStream/TavloFileInput.h"

#include "External/Brusk/FileStream/InstrumentName.h"
#include "External/Brusk/FileStream/TSPFileInputStream.h"
#include "External/Brusk/FileStream/VbinInputStream.h"

#include "External/Brusk/FileSystem/FileSystemPlatform.h"

#include <wx/filename.h>

#include <algorithm>
#include <memory>

namespace Brusk::FileStream
{
IConvert const& IConvert::GetDefault()
{
    class CConvert : public IConvert
    {
    public:
        int ConvertLocation(Brusk::FileSystem::CFileType const&, EStreamType, unsigned int, unsigned int, unsigned int,
                            unsigned int*, unsigned int*) const override
        {
            // Non-zero tells the caller to keep the location, so the two outputs can stay
            // unwritten.
            return 1;
        }
    };
    static const CConvert s_convert;
    return s_convert;
}

namespace
{
// The head of a file and the kind of stream it asks for.
struct SHead
{
    // Sized so that a payload starting at s_kSizeV1 has both its pack headers in the same read.
    uint8_t bytes[RUZUHeader::s_kSizeV1 + CTSPFileInputStream::s_kHeaderSize];
    FileSystem::Platform::SFileHead file;
    RUZUHeader vbin;
    EResult vbinResult = kResult_Success;
    EStreamType kind = kStreamType_Plain;

    // False when the file cannot be read at all.
    bool Read(wxString const& path)
    {
        if (!FileSystem::Platform::ReadFileHead(path, bytes, sizeof bytes, &file))
            return false;
        // The container test comes first; only bytes it rejects are tried as a pack, and what fits
        // neither stays plain.
        vbinResult = vbin.Parse(bytes, file.read, (long long)file.size);
        // A container of a version this reader refuses is still a container.
        if (vbinResult == kResult_Success || vbinResult == kResult_Version)
            kind = kStreamType_VBIN;
        else if (CTSPFileInputStream::S_IsTSP(Headers(0, file.read)))
            kind = kStreamType_TSP;
        return true;
    }

    CTSPFileInputStream::SHeaders Headers(size_t from, long long count) const
    {
        CTSPFileInputStream::SHeaders headers;
        // A negative count, from a file that ends before its payload starts, becomes 0 and gives
        // headers marked as unread.
        CTSPFileInputStream::S_SplitHeaders(bytes + from, count < 0 ? 0 : size_t(count), &headers);
        return headers;
    }
};

// A container whose payload is a sound pack or piano.
bool HoldsPack(EStreamType kind, CMetaData const& meta)
{
    using Brusk::FileSystem::CFileType;
    return kind == kStreamType_VBIN && (meta.GetFileType() == CFileType::s_kTSP || meta.GetFileType() == CFileType::s_kTPNO);
}

// Such a container's pack gives its main type as bank and, where the
// container has none, its version; then the model may move the location.
EResult Fix(EStreamType kind, CTSPFileInputStream::SHeaders const& payload, CMetaData& meta, IConvert const& convert)
{
    EResult result = kResult_Success;
    if (HoldsPack(kind, meta))
    {
        int mainType = 0;
        result = CTSPFileInputStream::S_GetMainType(payload, &mainType);
        if (result == kResult_Success)
            meta.SetBank(unsigned(mainType));
        // Replacing result here hides no failure: S_GetVersion repeats the header check of
        // S_GetMainType, so headers refused above are refused again with the same code.
        if (meta.GetVersion() == CMetaData::s_kNone)
        {
            unsigned int version = 0;
            result = CTSPFileInputStream::S_GetVersion(payload, &version);
            if (result == kResult_Success)
                meta.SetVersion(version);
        }
    }
    unsigned int newBank = 0;
    unsigned int newEntry = 0;
    // Asked even when the pack's headers were refused, and after SetBank, so the converter sees
    // the pack's main type as bank. The new values count only when it returns 0.
    if (convert.ConvertLocation(meta.GetFileType(), kind, meta.GetCategory(), meta.GetBank(), meta.GetEntry(), &newBank,
                                &newEntry) == 0)
    {
        meta.SetBank(newBank);
        meta.SetEntry(newEntry);
    }
    return result;
}
}  // namespace

EResult CTavloFileInput::CreateStream(CTavloFileInputStreamBase** stream, CMetaData& meta, IConvert const& convert,
                                      EVerify verify)
{
    SHead head;
    if (!head.Read(m_path))
        return kResult_Stream;
    CTavloFileInputStreamBase* created = nullptr;
    switch (head.kind)
    {
    case kStreamType_TSP:
        created = new CTSPFileInputStream(m_path, meta, verify);
        break;
    case kStreamType_VBIN:
        created = new RUZUFileInputStream(m_path, meta, verify);
        break;
    default:
        created = new CTavloFileInputStream(m_path, meta);
        break;
    }
    *stream = created;
    // A constructor that failed may have left the record unfilled, so there is no location to fix.
    if (created->GetResult() != kResult_Success)
        return created->GetResult();
    return FixMetaData(*created, meta, convert);
}

EResult CTavloFileInput::FixMetaData(CTavloFileInputStreamBase& stream, CMetaData& meta, IConvert const& convert)
{
    // Zeroed headers count as unread. They are filled only for a container with a pack, the one
    // case in which Fix looks at them.
    CTSPFileInputStream::SHeaders payload{};
    if (HoldsPack(stream.GetStreamType(), meta))
        CTSPFileInputStream::S_ReadHeaders(stream, &payload);
    return Fix(stream.GetStreamType(), payload, meta, convert);
}

EResult CTavloFileInput::ReadMetaData(CMetaData& meta, IConvert const& convert)
{
    SHead head;
    if (!head.Read(m_path))
        return kResult_Stream;
    const long long length = (long long)head.file.size;
    CTSPFileInputStream::SHeaders headers{};
    switch (head.kind)
    {
    case kStreamType_VBIN:
    {
        // A container of a refused version ends here, before the record is touched.
        if (head.vbinResult != kResult_Success)
            return head.vbinResult;
        // The payload's headers, as far as the payload reaches.
        const unsigned start = head.vbin.GetSize();
        // Limited by both the bytes read and the payload's size. With 100 bytes read and a start
        // of 30, at most 70 are used. The signed type lets the difference go below 0 when the file
        // ends early.
        headers = head.Headers(start, std::min<long long>((long long)head.file.read - start,
                                                          head.vbin.GetPayloadSize(length)));
        meta.SetName(NameFromFileName(wxFileName(m_path, wxPATH_NATIVE).GetName()));
        head.vbin.ToMetaData(length, meta);
        break;
    }
    case kStreamType_TSP:
        headers = head.Headers(0, (long long)head.file.read);
        // Gives the same code as PopulateMetaData, so both ways of reading report a bad header
        // alike.
        if (CTSPFileInputStream::S_Check(headers) != kResult_Success)
            return kResult_Header;
        meta.SetName(NameFromFileName(wxFileName(m_path, wxPATH_NATIVE).GetName()));
        CTSPFileInputStream::S_ToMetaData(headers, length, meta);
        break;
    default:
        CTavloFileInputStream::S_ToMetaData(m_path, length, meta);
        break;
    }
    // The time came with the head, so the file need not be looked up again.
    meta.SetDate(wxDateTime(time_t(head.file.modified)));
    // Must come last: it reads the type, version and location stored above.
    return Fix(head.kind, headers, meta, convert);
}
}  // namespace Brusk::FileStream
