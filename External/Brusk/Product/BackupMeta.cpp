/*
 * Forwards each read of a backup description to one shared reader function, and answers false
 * without a reader or a place for the result.
 */
#include "External/Brusk/Product/BackupMeta.h"

namespace Brusk::Product
{
namespace BackupMetaDetail
{
BackupMetaReader g_reader = nullptr;
}  // namespace BackupMetaDetail

void SetBackupMetaReader(BackupMetaReader reader)
{
    BackupMetaDetail::g_reader = reader;
}

bool ReadBackupMeta(wxString const& path, SBackupMeta* meta)
{
    if (!BackupMetaDetail::g_reader || !meta)
        return false;
    return BackupMetaDetail::g_reader(path, meta);
}
}  // namespace Brusk::Product
