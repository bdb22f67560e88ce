#include "External/Brusk/FileManager/Rules/ChosenSound.h"

#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/Protocol/FileTransfer/File.h"

namespace Brusk::FileManager::Util
{
namespace ChosenSoundDetail
{
constexpr unsigned kUnlisted = FileStream::CMetaData::s_kNone;

// Both listings describe the same content: a checksum decides where both list
// one, the date where not.
bool SameContent(SChosenSound const& a, SChosenSound const& b)
{
    if (a.size != b.size || a.type != b.type || a.version != b.version)
        return false;
    if (a.crc != kUnlisted && b.crc != kUnlisted)
        return a.crc == b.crc;
    if (a.date.IsValid() != b.date.IsValid())
        return false;
    return !a.date.IsValid() || a.date == b.date;
}

// Whether a file of the chosen name and content sits at another place of the chosen partition.
bool HeldElsewhere(ICommandEx const& command, SChosenSound const& chosen)
{
    CPartition const* image = command.GetPartitionConst(chosen.at.partition);
    if (!image || !image->IsValid())
        return false;
    for (auto it = image->Begin(); it != image->End(); ++it)
    {
        Protocol::FileTransfer::CFile const& file = *it->second;
        if (file.GetSpec() == chosen.at || file.GetName() != chosen.name)
            continue;
        if (SameContent(ChooseSound(command, file.GetSpec()), chosen))
            return true;
    }
    return false;
}
}  // namespace ChosenSoundDetail

bool SChosenSound::IsPlace() const
{
    using Pellix::Protocol::FileTransfer::kNone;
    return at.partition != kNone && at.bank != kNone && at.location != kNone;
}

SChosenSound ChooseSound(ICommandEx const& command, Pellix::Protocol::FileTransfer::SFileSpec const& at)
{
    SChosenSound chosen;
    chosen.at = at;
    if (!chosen.IsPlace() || at.partition >= command.GetPartitionCnt())
        return chosen;
    CPartition const* image = command.GetPartitionConst(at.partition);
    Protocol::FileTransfer::CFile* file = nullptr;
    if (!image || !image->IsValid() || image->GetFile(at, &file) != 0 || !file)
        return chosen;
    chosen.held = true;
    chosen.name = file->GetName();
    chosen.size = file->GetSize();
    chosen.type = file->GetFileType().GetType();
    chosen.version = file->GetVersion();
    chosen.crc = file->GetCRC();
    chosen.date = file->GetDate();
    return chosen;
}

wxString WhatChanged(ICommandEx const& command, SChosenSound const& chosen)
{
    if (!chosen.IsPlace())
        return wxString();
    SChosenSound const now = ChooseSound(command, chosen.at);
    if (!chosen.held)
        return now.held ? wxString(wxS("the place chosen on the instrument is no longer empty")) : wxString();
    // The same content under the chosen name is the chosen sound; under another name it is the chosen
    // sound renamed, unless the chosen sound itself is still on the instrument elsewhere: then the place
    // holds another file of the same bytes.
    if (now.held && ChosenSoundDetail::SameContent(now, chosen) &&
        (now.name == chosen.name || !ChosenSoundDetail::HeldElsewhere(command, chosen)))
        return wxString();
    return wxString::Format(wxS("\"%s\" is no longer at the place chosen on the instrument"), chosen.name);
}
}  // namespace Brusk::FileManager::Util
