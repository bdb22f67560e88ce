/*
 * Ties an encode run to its output file. EncodeBegin opens the file and starts the encoder,
 * EncodeReady writes finished strokes from worker threads while others are still being coded, and
 * EncodeEnd writes the rest and closes. EncodeExit is reached only when a run fails, and removes
 * what was written.
 */
#include "External/Brusk/Codec/Threaded/EncodeBundle.h"

#include "External/Brusk/FileSystem/FileOps.h"
#include "instrument-protocol/TavloSmp/Category.h"

namespace Brusk::Codec::Util
{
CEncodeBundle::CEncodeBundle(const SCodec& target, const wxString& path, IProgress& progress, INotifyEncode& listener)
    : CEncodeMultiThreaded(target, path, progress, listener), m_codec(target), m_outputPath(path)
{
}

// The base destructor waits too, but m_output is already destroyed by then.
CEncodeBundle::~CEncodeBundle()
{
    // Strokes still at work may be writing to the file.
    WaitForStrokes();
}

EResult CEncodeBundle::EncodeBegin(const CAttributes& attributes)
{
    const SCategoryAttributes none;
    const SCategoryAttributes& category = attributes.HasCategory() ? *attributes.GetCategory() : none;
    const unsigned code = Pellix::TavloSmp::EncodeCategory(category.mainCategory, category.subCategory);
    const int version = GetBinHdrVersion(m_codec, int(attributes.GetCommon().GetRevision()));
    m_output = std::make_unique<RUzuOutputTavloFile>(m_outputPath, Brusk::FileSystem::CFileType::s_kTSMP, unsigned(version), code);
    if (!m_output->IsOpened())
    {
        m_output.reset();
        return kResult_OpenFailed;
    }
    // Set before anything else can fail: with no encoder, for example, the driver passes
    // kResult_Failed to EncodeExit, which then deletes the new file.
    m_created = true;
    CSmpEncode* encoder = GetEncoder();
    if (!encoder)
        return kResult_Failed;
    try
    {
        encoder->EncodeBegin(attributes);
        return kResult_Success;
    }
    catch (const CSmpEncode::EException& code)
    {
        return TranslateException(code);
    }
    catch (...)
    {
        return kResult_Failed;
    }
}

EResult CEncodeBundle::EncodeEnd()
{
    CSmpEncode* encoder = GetEncoder();
    if (!encoder || !m_output)
        return kResult_Failed;
    try
    {
        encoder->EncodeEnd(m_output.get());
    }
    catch (...)
    {
        m_output.reset();
        return kResult_Failed;
    }
    // A failed close fails the whole run, so the driver goes on to EncodeExit.
    const bool closed = m_output->Close();
    m_output.reset();
    return closed ? kResult_Success : kResult_Failed;
}

// Runs under the run's m_writing lock, so one worker at a time; a failure here becomes that
// worker's stroke result.
EResult CEncodeBundle::EncodeReady()
{
    CSmpEncode* encoder = GetEncoder();
    if (!encoder || !m_output)
        return kResult_Failed;
    try
    {
        encoder->EncodeReady(m_output.get());
        return kResult_Success;
    }
    catch (...)
    {
        return kResult_Failed;
    }
}

EResult CEncodeBundle::EncodeExit(EResult result)
{
    // Lets go of the file before it is removed.
    m_output.reset();
    if (result != kResult_Success && m_created)
        Brusk::FileSystem::Fix_RemoveFile(m_outputPath);
    return result;
}
}  // namespace Brusk::Codec::Util
