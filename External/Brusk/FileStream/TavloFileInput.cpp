#include "External/Brusk/FileStream/TavloFileInput.h"

#include "External/Brusk/FileStream/TSPFileInputStream.h"
#include "External/Brusk/FileStream/VbinInputStream.h"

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
            return 1;
        }
    };
    static const CConvert s_convert;
    return s_convert;
}

EResult CTavloFileInput::CreateStream(CTavloFileInputStreamBase** stream, CMetaData& meta, IConvert const& convert,
                                      EVerify verify)
{
    EStreamType kind = kStreamType_Plain;
    EResult probeResult = kResult_Success;
    {
        CMetaData probeMeta;
        CTavloFileInputStream probe(m_path, probeMeta);
        probeResult = probe.GetResult();
        if (probe.IsOk() && probeResult == kResult_Success)
        {
            if (RUZUFileInputStream::S_IsBIN(probe))
                kind = kStreamType_VBIN;
            else if (CTSPFileInputStream::S_IsTSP(probe))
                kind = kStreamType_TSP;
        }
        probe.Close();
    }
    if (probeResult != kResult_Success)
        return probeResult;

    CTavloFileInputStreamBase* created = nullptr;
    switch (kind)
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
    if (created->GetResult() != kResult_Success)
        return created->GetResult();
    return FixMetaData(*created, meta, convert);
}

EResult CTavloFileInput::FixMetaData(CTavloFileInputStreamBase& stream, CMetaData& meta, IConvert const& convert)
{
    using Brusk::FileSystem::CFileType;
    EResult result = kResult_Success;
    if (stream.GetStreamType() == kStreamType_VBIN &&
        (meta.GetFileType() == CFileType::s_kTSP || meta.GetFileType() == CFileType::s_kTPNO))
    {
        int mainType = 0;
        result = CTSPFileInputStream::S_GetMainType(stream, &mainType);
        if (result == kResult_Success)
            meta.SetBank(unsigned(mainType));
        if (meta.GetVersion() == CMetaData::s_kNone)
        {
            unsigned int version = 0;
            result = CTSPFileInputStream::S_GetVersion(stream, &version);
            if (result == kResult_Success)
                meta.SetVersion(version);
        }
    }
    unsigned int newBank = 0;
    unsigned int newEntry = 0;
    if (convert.ConvertLocation(meta.GetFileType(), stream.GetStreamType(), meta.GetCategory(), meta.GetBank(),
                                meta.GetEntry(), &newBank, &newEntry) == 0)
    {
        meta.SetBank(newBank);
        meta.SetEntry(newEntry);
    }
    return result;
}
}  // namespace Brusk::FileStream
