/*
 * Judges whether files may be downloaded or moved to a partition and words the refusals shown to
 * the user. What a partition accepts comes from the product's model, while the hidden flag and the
 * bank names come from the partition image. IsDownloadOk is the widest check: it opens the local
 * files one by one and tests stream type, file type, version and bank in that order. The refusal
 * texts point to another partition when FirstAccepting finds one that takes the file. The class
 * holds only the command reference, so its methods depend on no order of calls.
 */
#include "External/Brusk/FileManager/Rules/Rules.h"

#include "External/Brusk/FileManager/LocalFile/LocalFileCollection.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileStream/TavloFileStream.h"
#include "External/Brusk/Product/Product.h"

namespace Brusk::FileManager
{
namespace RulesDetail
{
// Stands for an absent version, bank or location.
constexpr unsigned kNone = 0xFFFFFFFF;
// Lies one below kNone, so the single test bank < kUndefinedBank leaves out both special values.
constexpr unsigned kUndefinedBank = 0xFFFFFFFE;

// The model's queries return 0 for supported and other codes for the reasons against, hence the
// comparison with 0. A model that accepts any file is not asked at all.
bool Accepts(Product::SPartition const& model, FileSystem::CFileExtension const& ext)
{
    return model.m_acceptAnyFile || model.GetFileExtensionSupported(ext) == 0;
}

bool Accepts(Product::SPartition const& model, FileSystem::CFileType const& type)
{
    return model.m_acceptAnyFile || model.GetFileTypeSupported(type) == 0;
}

// The first partition, in partition order, that is not hidden and accepts
// the extension or type.
template <class Kind>
bool FirstAccepting(ICommandEx const& command, Kind const& kind, wxString& name)
{
    // The index serves both the image and the model, so the two must number their partitions
    // alike. An index without an image is passed over, and name keeps its old value when nothing
    // accepts the kind. The type of kind picks the Accepts overload.
    for (unsigned i = 0; i < command.GetPartitionCnt(); ++i)
    {
        CPartition const* image = command.GetPartitionConst(i);
        if (image && !image->GetProps().IsHidden() && Accepts(*Product::Get()->GetPartition(i), kind))
        {
            name = image->GetName();
            return true;
        }
    }
    return false;
}

wxString Join(wxArrayString const& items)
{
    wxString text;
    // The separator waits until there is text before it: the items a, b and c give "a, b, c", and
    // an empty array gives an empty string.
    for (wxString const& item : items)
        text += (text.empty() ? wxString() : wxS(", ")) + item;
    return text;
}

// Builds one of two texts. The partition name, the list and the other partition's name are used
// only when elsewhere is true; otherwise the text blames the instrument as a whole.
wxString RefusalText(wxString const& what, wxString const& fileName, wxString const& kind, wxString const& partitionName,
                     wxString const& list, bool elsewhere, wxString const& other)
{
    wxString text = what + wxS(" for \"") + fileName + wxS("\" (") + kind;
    if (elsewhere)
        text += wxS(") is not supported in this partition. ") + partitionName + wxS(" partition supports files of type ") +
                list + wxS(".\n\nThe file you are trying to download belongs in the ") + other + wxS(" partition.\n\n");
    else
        text += wxS(") is not supported by this instrument.\n\n");
    return text + wxS("Please use a file of correct type, and try again.");
}
}  // namespace RulesDetail

using namespace RulesDetail;

// The partition must be one the product has a model for, because the pointer is dereferenced here.
Product::SPartition const& CRules::Model(unsigned partition)
{
    return *Product::Get()->GetPartition(partition);
}

wxString CRules::GetPartitionName(unsigned partition) const
{
    CPartition const* image = m_command.GetPartitionConst(partition);
    return image ? image->GetName() : wxString();
}

wxString CRules::GetBankName(unsigned partition, unsigned bank) const
{
    CPartition const* image = m_command.GetPartitionConst(partition);
    // The bound keeps the index inside m_banks. Without a usable entry the number counts from 1,
    // so bank 2 reads "3".
    if (!image || bank >= Pellix::Protocol::FileTransfer::kMaxBanks)
        return wxString::Format(wxS("%u"), bank + 1);
    return image->GetProps().m_banks[bank].GetBankName_UI();
}

bool CRules::IsExtOk(unsigned partition, FileSystem::CFileExtension const& ext) const
{
    return Accepts(Model(partition), ext);
}

bool CRules::IsTypeOk(unsigned partition, FileSystem::CFileType const& type) const
{
    return Accepts(Model(partition), type);
}

bool CRules::GetSupportedPartition(FileSystem::CFileExtension const& ext, wxString& name) const
{
    return FirstAccepting(m_command, ext, name);
}

bool CRules::GetSupportedPartition(FileSystem::CFileType const& type, wxString& name) const
{
    return FirstAccepting(m_command, type, name);
}

// Lists the extensions of the model's file specs as the supported ones. The search for a better
// partition runs over the images, so a hidden partition is not suggested.
void CRules::GetError_FileExt(unsigned partition, FileSystem::CFileExtension const& ext, wxString const& fileName,
                              wxString& text) const
{
    Product::SPartition const& model = Model(partition);
    wxArrayString kinds;
    for (Product::CFileSpec const* spec : model.m_fileSpecs)
        kinds.Add(spec->GetExt().GetString());
    wxString list = Join(kinds);
    CPartition const* image = m_command.GetPartitionConst(partition);
    // The bundle extension joins the list only when the image supports dependencies and the model
    // supports bundles. Specs a and b with bundle c give "a, b, c"; with no specs the list is just
    // "c".
    if (image && image->GetProps().IsDepsSupported() && model.IsBundleSupported())
        list += (list.empty() ? wxString() : wxS(", ")) + model.GetBundleExt().GetString();
    wxString other;
    const bool elsewhere = GetSupportedPartition(ext, other);
    text = RefusalText(wxS("File extension"), fileName, ext.GetString(), GetPartitionName(partition), list, elsewhere,
                       other);
}

void CRules::GetError_FileType(unsigned partition, FileSystem::CFileType const& type, wxString const& fileName,
                               wxString& text) const
{
    wxArrayString kinds;
    for (Product::CFileSpec const* spec : Model(partition).m_fileSpecs)
        kinds.Add(spec->GetType().GetString());
    wxString other;
    const bool elsewhere = GetSupportedPartition(type, other);
    text = RefusalText(wxS("File type"), fileName, type.GetString(), GetPartitionName(partition), Join(kinds),
                       elsewhere, other);
}

// Writes text only for specs that carry the file's extension. With no such spec text stays as it
// was, and with several the last one's text remains, since the loop runs on.
void CRules::GetError_FileVersion(unsigned partition, FileSystem::CFileExtension const& ext, unsigned version,
                                  wxString const& fileName, wxString& text) const
{
    Product::SPartition const& model = Model(partition);
    for (Product::CFileSpec const* spec : model.m_fileSpecs)
    {
        if (spec->GetExt() != ext)
            continue;
        wxString advice;
        const bool piano = ext == FileSystem::FileExtension_kTPNO;
        const bool sample = ext == FileSystem::FileExtension_kTSMP || ext == FileSystem::FileExtension_kTSMP3 ||
                            ext == FileSystem::FileExtension_kTSMP4;
        if (piano || sample)
        {
            advice = wxString::Format(piano ? wxS("Please use a version %s file from the Tavlo Piano Library")
                                            : wxS("Please use a version %s file from the Tavlo Sample Library"),
                                      spec->GetVersionInfo());
            // A file newer than the spec allows may be helped by an OS update, so the advice names
            // the major version by integer division: 412 gives "version 4.x". An older file gets
            // only the hint to try again.
            if (version > spec->GetVersionMax())
                advice += wxString::Format(
                    wxS(" or check the Tavlo Keyboards website for a %s compatible OS update for your unit."),
                    wxString::Format(wxS("version %u.x"), version / 100));
            else
                advice += wxS(", and try again.");
        }
        else
            advice = wxS("Please find a file of correct version, and try again.");
        // Versions are stored in hundredths, so 310 is shown as "version 3.10".
        const wxString has =
            version == kNone ? wxString(wxS("undefined version")) : wxString::Format(wxS("version %.2f"), version / 100.0);
        text = wxString::Format(
            wxS("The file \"%s\" has %s. The OS currently installed in your %s only supports %ss of version %s.\n\n%s"),
            fileName, has, Product::Get()->GetName(), model.GetEntityName(), spec->GetVersionInfo(), advice);
    }
}

// Stops at the first extension refused and explains that one. An empty collection passes, and text
// is untouched when all files pass.
bool CRules::IsExtsOk(unsigned partition, CLocalFileCollection const& files, wxString& text) const
{
    for (auto it = files.Begin(); it != files.End(); ++it)
    {
        CLocalFilePtr file = *it;
        const FileSystem::CFileExtension ext = file->GetExtension();
        if (!IsExtOk(partition, ext))
        {
            GetError_FileExt(partition, ext, file->GetName(), text);
            return false;
        }
    }
    return true;
}

bool CRules::IsStreamTypeValid(FileStream::EStreamType streamType, wxString& text) const
{
    if (streamType == FileStream::kStreamType_VBIN || streamType == FileStream::kStreamType_TSP)
        return true;
    text = wxString::Format(wxS("Unknown file stream type: %d"), int(streamType));
    return false;
}

ICommand::EResult CRules::IsDownloadOk(SFileSpec const& target, CLocalFileCollection const& files,
                                       wxString& text) const
{
    CPartition const* image = m_command.GetPartitionConst(target.partition);
    // A hidden partition takes whatever it is given: no file is opened or checked.
    if (image && image->GetProps().IsHidden())
        return ICommand::kResult_Success;
    Product::SPartition const& model = Model(target.partition);
    ICommand::EResult result = ICommand::kResult_Success;

    for (auto it = files.Begin(); it != files.End(); ++it)
    {
        CLocalFilePtr file = *it;
        FileStream::EResult opened = FileStream::kResult_Error;
        FileStream::CTavloFileInputStreamBase* stream = file->Open(&opened, FileStream::kVerify_Skip);
        if (opened != FileStream::kResult_Success || !stream)
        {
            text = file->GetErrorStringLong();
            // Checksum and version failures keep their own result codes, and other failures to
            // open count as a failed file access. The text comes from the local file itself.
            return opened == FileStream::kResult_Checksum  ? ICommand::kResult_InvalidChecksum
                   : opened == FileStream::kResult_Version ? ICommand::kResult_UnsupportedVersion
                                                            : ICommand::kResult_LocalFileAccess;
        }
        const FileStream::EStreamType streamType = stream->GetStreamType();
        // The header is copied and the stream type read while the file is open, so the checks
        // below use these values after Close.
        const FileStream::CMetaData header = *file->GetMetaData();
        file->Close();
        if (!IsStreamTypeValid(streamType, text))
            return ICommand::kResult_LocalFileAccess;

        // The type is judged before the version, so a file of a wrong type gets the text about
        // types and not one about versions.
        if (!model.m_acceptAnyFile && model.GetFileTypeSupported(header.GetFileType()) != 0)
        {
            GetError_FileType(target.partition, header.GetFileType(), file->GetFullName(), text);
            return ICommand::kResult_WrongFileType;
        }
        if (!Product::IsAllFileVersionsAllowed())
        {
            // This overload also weighs the version: 0 is supported, 3 leads to the version text
            // and 4 to the extension text. Other codes end the check as an internal error.
            switch (model.GetFileTypeSupported(header.GetFileType(), header.GetVersion()))
            {
            case 0:
            {
                wxString refusal;
                if (model.IsFileSupportedEx(header, *file, &refusal) != 0)
                {
                    // Unlike the other refusals this one does not end the loop. A later file can
                    // still return a different refusal with its own text; if none does, this
                    // result is returned at the end, and a later good file does not reset it.
                    text = refusal;
                    result = ICommand::kResult_UnsupportedVersion;
                }
                break;
            }
            case 3:
                GetError_FileVersion(target.partition, file->GetExtension(), header.GetVersion(), header.GetName(),
                                     text);
                return ICommand::kResult_UnsupportedVersion;
            case 4:
                GetError_FileExt(target.partition, file->GetExtension(), header.GetName(), text);
                return ICommand::kResult_WrongFileType;
            default:
                text = wxS("Internal error");
                return ICommand::kResult_LocalFileAccess;
            }
        }
        // Bites only when both the target and the file name a real bank. A file bound to bank 2 is
        // refused for bank 5, but passes when the target bank is open or the header holds kNone.
        if (model.m_dedicatedBanks && target.bank < kUndefinedBank && header.GetBank() != kNone &&
            header.GetBank() != target.bank)
        {
            text = wxString::Format(
                wxS("The file \"%s\" can only be downloaded to bank \"%s\".\n\nPlease try again with the correct target "
                    "bank."),
                file->GetName(), GetBankName(target.partition, header.GetBank()));
            return ICommand::kResult_NotAllowed;
        }
    }
    return result;
}

bool CRules::IsMoveOk(SFileSpecList const& from, SFileSpecList const& to, wxString& text) const
{
    // Only the first source's partition is asked whether its banks are dedicated, so the list is
    // taken to come from one partition.
    if (Product::IsAllFileVersionsAllowed() || from.empty() || !Model(from.front().partition).m_dedicatedBanks)
        return true;
    // Sources and targets are paired by position, and entries past the shorter list are not looked
    // at. A move within one bank passes; the first pair that changes bank is refused.
    for (size_t i = 0; i < from.size() && i < to.size(); ++i)
    {
        if (from[i].bank == to[i].bank)
            continue;
        // The name stays empty when the file cannot be found in the image, and the refusal is
        // given all the same.
        wxString name;
        CPartition const* image = m_command.GetPartitionConst(from[i].partition);
        CPartition::CFile* file = nullptr;
        if (image && image->GetFile(from[i], &file) == 0 && file)
            name = file->GetName();
        text = wxString::Format(wxS("The file \"%s\" is not allowed to be moved from bank \"%s\"."), name,
                                GetBankName(from[i].partition, from[i].bank));
        return false;
    }
    return true;
}

// Copies are not tied to a bank: any lists pass and text is not written.
bool CRules::IsCopyOk(SFileSpecList const&, SFileSpecList const&, wxString&) const
{
    return true;
}

// The first model whose bundle extension matches decides the answer.
bool CRules::IsBundleExt(FileSystem::CFileExtension const& ext, unsigned* partition) const
{
    for (auto const& entry : Product::Get()->GetPartitions())
    {
        Product::SPartition const& model = *entry.second;
        if (!model.IsBundleSupported() || model.GetBundleExt() != ext)
            continue;
        if (partition)
        {
            *partition = 0;
            // Models are matched to images by name, because this loop over the models gives no
            // image index. The first image of that name wins.
            for (unsigned i = 0; i < m_command.GetPartitionCnt(); ++i)
                if (GetPartitionName(i) == model.GetName())
                {
                    *partition = i;
                    break;
                }
        }
        return true;
    }
    return false;
}

// Opens the bank when none is defined, or when banks are dedicated and no location is given.
// There, bank 3 without a location becomes kNone, which IsDownloadOk lets through to any bank;
// bank 3 with location 7 stays as it is.
SFileSpec CRules::PreDownload_GetSpec(ICommand::SDownloadSpec const& spec) const
{
    const bool open =
        spec.bank == kUndefinedBank || (Model(spec.partition).m_dedicatedBanks && spec.location == kNone);
    return SFileSpec(spec.partition, open ? kNone : spec.bank, spec.location);
}
}  // namespace Brusk::FileManager
