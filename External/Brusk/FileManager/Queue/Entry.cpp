/*
 * Ties what a queue step holds to its lifetime: a download closes its local file, an upload
 * deletes its header record, and a temporary upload also deletes its stream and any leftover file.
 */
#include "External/Brusk/FileManager/Queue/Entry.h"

#include "External/Brusk/FileStream/Stream.h"

namespace Brusk::FileManager::Queue
{
CDownload::CDownload(SFileSpec const& location, CLocalFilePtr const& file, unsigned blocks)
    : CBlockBase(kType_Download, location, blocks), m_file(file)
{
}

CDownload::~CDownload()
{
    m_file->Close();
}

CUploadBase::~CUploadBase()
{
    delete m_meta;
}

void CUploadBase::SetMeta(CFile* meta)
{
    // Setting the same pointer again must not delete it; null just drops the old record.
    if (meta != m_meta)
        delete m_meta;
    m_meta = meta;
}

CUploadTempFile::~CUploadTempFile()
{
    // The stream holds the file open: it goes before the file is removed.
    delete m_stream;
    if (m_tempFile->DoesExist())
        m_tempFile->Remove();
}

void CUploadTempFile::SetStream(Stream::IOutput* stream)
{
    if (stream != m_stream)
        delete m_stream;
    m_stream = stream;
}
}  // namespace Brusk::FileManager::Queue
