/*
 * Answers questions about sounds by combining four sources: the loaded catalogue, the cache
 * folder, the job queue and the files on the connected instrument. Most catalogue lookups take a
 * shared snapshot through Catalogue(), which stays valid while a refresh puts a new one in place;
 * FindSoundInstrument instead returns a pointer into the current catalogue and depends on the
 * lock. Lookups that start from a url mostly reduce it to its file name, which is the key shared
 * by catalogue, cache and instrument. The version search at the end builds on these: from a name
 * hash to a catalogue instrument, and from there to a file the given model supports.
 */
#include "External/Brusk/FileManager/Command/Command.h"
#include "External/Brusk/FileManager/Partition/Partition.h"
#include "External/Brusk/FileSystem/FileCollection.h"
#include "External/Brusk/FileSystem/FileOps.h"
#include "External/Brusk/InstrumentList/InstrumentList.h"
#include "External/Brusk/Product/Product.h"
#include "External/Brusk/SoundLibrary/Catalogue.h"
#include "instrument-protocol/Common/Hash.h"

#include <algorithm>

namespace Brusk::SoundLibrary
{
namespace
{
std::mutex s_extensionLock;
// Holds what RememberExtensionPartition was told, for extensions that GetPartitionFromFileName
// does not know itself.
std::map<wxString, unsigned> s_extensionPartitionCache;

constexpr unsigned kNoPartition = 0xFFFFFFFF;

// Reads only the first character, so "5.20" gives 5. An empty version or one that starts with a
// letter gives -1.
int MajorVersion(SoundItem const& item)
{
    return !item.version.empty() && item.version[0] >= '0' && item.version[0] <= '9' ? int(item.version[0] - '0')
                                                                                     : -1;
}
}  // namespace

// Type, major version and model must all match within one and the same entry; a model listed for
// another major version does not count.
bool CSoundLibrary::IsSupported(SCatalogue const& catalogue, int64_t modelId, wxString const& type,
                                SoundItem const& item) const
{
    int const major = MajorVersion(item);
    return std::any_of(catalogue.supportedDevices.begin(), catalogue.supportedDevices.end(), [&](auto const& entry) {
        return entry.type == type && entry.version == major &&
               std::find(entry.devices.begin(), entry.devices.end(), modelId) != entry.devices.end();
    });
}

// Appends to out without clearing it, unlike GetSounds, and adds one entry for each matching bank
// without merging equal ones.
void CSoundLibrary::GetCategories(wxString const& type, std::vector<Category>& out)
{
    auto const catalogue = Catalogue();
    for (Library const& library : catalogue->libraries)
        if (library.type == type)
            for (Bank const& bank : library.banks)
                out.push_back(Category{bank.name, bank.category});
}

void CSoundLibrary::GetSounds(int64_t modelId, wxString const& type, CategoryID category, std::vector<SoundItem>& out)
{
    out.clear();
    auto const catalogue = Catalogue();
    for (Library const& library : catalogue->libraries)
    {
        if (library.type != type)
            continue;
        for (Bank const& bank : library.banks)
        {
            // A category of -1 lets every bank through.
            if (CategoryX(category) != -1 && bank.category != category)
                continue;
            for (Instrument const& instrument : bank.instruments)
            {
                // Model -2 stands for no model filter: all items of the instrument are returned,
                // not just one.
                if (modelId == -2)
                {
                    out.insert(out.end(), instrument.items.begin(), instrument.items.end());
                    continue;
                }
                // Searching from the back yields at most one item per instrument, the last
                // supported one in catalogue order. With items 1.0, 2.0 and 3.0 and a model listed
                // for majors 1 and 2, the result is 2.0.
                auto const last = std::find_if(instrument.items.rbegin(), instrument.items.rend(), [&](auto& item) {
                    return IsSupported(*catalogue, modelId, type, item);
                });
                if (last != instrument.items.rend())
                    out.push_back(*last);
            }
        }
    }
}

wxString CSoundLibrary::GetFileUrlFromNameLibrary(wxString const& name)
{
    auto const catalogue = Catalogue();
    // The full file name is tried before the name without extension, so an exact match wins when
    // both indexes know the name.
    for (auto const* index : {&catalogue->byFileName, &catalogue->byBaseName})
        if (auto const found = index->find(name); found != index->end())
            return catalogue->FileAt(found->second).url;
    return wxString();
}

// Returns an empty string when no cache folder is known or no file matches. Subfolders are not
// searched.
wxString CSoundLibrary::GetFileUrlFromNameCache(wxString const& name)
{
    wxString const folder = GetCacheDir();
    if (folder.empty())
        return wxString();
    FileSystem::CFileCollection files;
    files.AddFolder(FileSystem::CFolder(folder), FileSystem::kSubFolderSearch_None);
    // Two passes over the folder, so that a match on the full name wins even if a file that
    // matches only by its shorter name comes earlier.
    for (bool const whole : {true, false})
        for (unsigned i = 0; i < files.GetCnt(); ++i)
            if ((whole ? files.Get(i)->GetFullName() : files.Get(i)->GetName()) == name)
                return wxS("file://") + files.Get(i)->GetFullName();
    return wxString();
}

// The catalogue comes first; the cache serves for files the catalogue does not list.
wxString CSoundLibrary::GetFileUrlFromName(wxString const& name)
{
    wxString const url = GetFileUrlFromNameLibrary(name);
    return url.empty() ? GetFileUrlFromNameCache(name) : url;
}

// The lookup goes by file name, so urls that differ only in their folder give the same answer. For
// an unknown file the file name itself is returned and type and bank are left as they were.
wxString CSoundLibrary::GetFileRealNameFromLibrary(wxString const& url, wxString* type, wxString* bank)
{
    wxString const name = fileNameFromUrl(url);
    auto const catalogue = Catalogue();
    auto const found = catalogue->byFileName.find(name);
    if (found == catalogue->byFileName.end())
        return name;
    if (type)
        *type = catalogue->LibraryAt(found->second).type;
    if (bank)
        *bank = catalogue->BankAt(found->second).name;
    FileData const& file = catalogue->FileAt(found->second);
    wxString const& itemName = catalogue->ItemAt(found->second).name;
    // An item "Upright" with the size description "Small" becomes "Upright Small"; without a
    // description the item name stands alone.
    return file.sizeDescription.empty() ? itemName : itemName + wxS(" ") + file.sizeDescription;
}

// Looks for the exact url in the catalogue, then for the file in the cache folder. Returns -1 when
// neither has it, so callers must not take the result for a byte count unchecked.
int64_t CSoundLibrary::GetFileSizeFromLibrary(wxString const& url)
{
    {
        auto const catalogue = Catalogue();
        if (auto const found = catalogue->byUrl.find(url); found != catalogue->byUrl.end())
            return catalogue->FileAt(found->second).sizeBytes;
    }
    if (!FileExistsInCache(url))
        return -1;
    return int32_t(FileSystem::CFile(GetCacheDir() + fileNameFromUrl(url)).GetSizeBytes().GetValue());
}

int64_t CSoundLibrary::CalculateTotalSize()
{
    return Catalogue()->totalSize;
}

void CSoundLibrary::RememberExtensionPartition(wxString const& extension, unsigned partition)
{
    std::lock_guard lock(s_extensionLock);
    s_extensionPartitionCache[extension] = partition;
}

// Finds the partition in two steps: the extension gives a partition type, and the first partition
// of that type in the current product gives the number. Extensions are compared with case. The
// result is kNoPartition when there is no product, no such partition or no remembered extension.
unsigned CSoundLibrary::GetPartitionFromFileName(FileManager::ICommandEx const& command, wxString const& fileName)
{
    // AfterLast returns the whole string when there is no dot, so a name without an extension is
    // looked up as if it were one.
    wxString const extension = fileName.AfterLast('.');
    int type = -1;
    if (extension == wxS("tpno"))
        type = Product::kPartitionTypePiano;
    else if (extension == wxS("tsmp") || extension == wxS("tsmp3") || extension == wxS("tsmp4"))
        type = Product::kPartitionTypeSampLib;
    if (type < 0)
    {
        std::lock_guard lock(s_extensionLock);
        auto const found = s_extensionPartitionCache.find(extension);
        return found == s_extensionPartitionCache.end() ? kNoPartition : found->second;
    }
    Product::CProductBase const* model = Product::Get();
    for (unsigned i = 0; model && i < command.GetPartitionCnt(); ++i)
        if (Product::SPartition const* partition = model->GetPartition(i); partition && partition->GetType() == type)
            return i;
    return kNoPartition;
}

// The same answer for callers that want a signed number: -1 stands for no connection as well as
// for no partition.
int CSoundLibrary::PartitionOfFileName(FileManager::ICommandEx const* command, wxString const& name)
{
    unsigned const partition = command ? GetPartitionFromFileName(*command, name) : kNoPartition;
    return partition == kNoPartition ? -1 : int(partition);
}

// Looks only at the job at work. bytes is written only when the result is true.
bool CSoundLibrary::FileIsDownloading(wxString const& url, int* bytes)
{
    std::lock_guard lock(m_mutex);
    if (m_currentJob.url != url)
        return false;
    if (bytes)
        *bytes = int(TransferBytesReceived());
    return true;
}

// Looks only at waiting jobs; one that the worker has taken is found by FileIsDownloading instead.
bool CSoundLibrary::FileIsInDownloadQueue(wxString const& url)
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_jobQueue.begin(), m_jobQueue.end(), [&](auto const& job) { return job.url == url; });
}

bool CSoundLibrary::FileExistsInCache(wxString const& url)
{
    // Without a cache folder a bare file name would name a file of the working folder.
    wxString const folder = GetCacheDir();
    return !folder.empty() && FileSystem::Fix_DoesFileExist(folder + fileNameFromUrl(url));
}

// Returns null when no instrument is connected or the file name belongs to no partition, so
// callers need a single test for both.
FileManager::CPartition const* CSoundLibrary::InstrumentPartitionOf(wxString const& fileName) const
{
    FileManager::ICommandEx const* connection = m_protocolManager;
    if (!connection || !connection->IsConnected())
        return nullptr;
    unsigned const number = GetPartitionFromFileName(*connection, fileName);
    return number == kNoPartition ? nullptr : connection->GetPartitionConst(number);
}

Protocol::FileTransfer::CFile const* CSoundLibrary::GetFileOnKeyboard(wxString const& url)
{
    wxString const fileName = fileNameFromUrl(url);
    FileManager::CPartition const* partition = InstrumentPartitionOf(fileName);
    FileManager::CPartition::CFile* file = nullptr;
    // GetFile returns non-zero when it finds nothing. Names on the instrument carry no extension,
    // so it is cut off before the search.
    if (!partition || partition->GetFile(WithoutExtension(fileName), &file, FileManager::CPartition::kCase_Sensitive))
        return nullptr;
    return file;
}

bool CSoundLibrary::FileOlderVersionExistsOnKeyboard(wxString const& url)
{
    wxString const fileName = fileNameFromUrl(url);
    FileManager::CPartition const* partition = InstrumentPartitionOf(fileName);
    if (!partition)
        return false;
    FileParts wanted = splitFileName(fileName, true);
    int const version = FormatVersion(wanted);
    for (auto file = partition->Begin(); file != partition->End(); ++file)
    {
        wxString const& name = file->second->GetName();
        // Names that differ in their first character cannot match, which spares splitting most of
        // the partition's files.
        if (name.empty() || fileName.empty() || name[0] != fileName[0])
            continue;
        // The file type is put back as an extension so that both names are split in the same form.
        FileParts other = splitFileName(name + wxS(".") + file->second->GetFileType().GetString(), true);
        if (other.name == wanted.name && FormatVersion(other) < version)
            return true;
    }
    return false;
}

// The pointer leads into the current catalogue, which ParseXml may replace, so a caller must hold
// m_mutex for as long as it uses the result.
Instrument const* CSoundLibrary::FindSoundInstrument(wxString const& name, bool withExtension, bool exact)
{
    std::lock_guard lock(m_mutex);
    SCatalogue const& catalogue = *m_catalogue;
    if (exact)
    {
        auto const& index = withExtension ? catalogue.byFileName : catalogue.byBaseName;
        auto const found = index.find(name);
        return found == index.end() ? nullptr : &catalogue.InstrumentAt(found->second);
    }
    Instrument const* instrument = nullptr;
    catalogue.ForEachFile([&](SFileLoc const& at, FileData const& file) {
        wxString const fileName = fileNameFromUrl(file.url);
        // ForEachFile runs through to the end; the test of instrument keeps the first match in
        // catalogue order.
        if (!instrument && (withExtension ? fileName : WithoutExtension(fileName)).Contains(name))
            instrument = &catalogue.InstrumentAt(at);
    });
    return instrument;
}

// Returns 0 with the chosen file name, 1 when the hash is unknown and name is empty, 2 when the
// catalogue has no such instrument, and 3 when no item with files is supported by the model. For 2
// and 3, name is the one found for the hash.
int CSoundLibrary::GetLatestVersionOfSoundName(wxString& name, uint32_t hash, int64_t modelId)
{
    // Held to the end because the instrument pointer leads into m_catalogue. FindSoundInstrument
    // locks the same mutex again on this thread, so it has to be a recursive one.
    std::lock_guard lock(m_mutex);
    name.clear();
    CInstrumentList const& names = CInstrumentList::S_Get();
    wxString found(names.GetName(CInstrumentList::kMapPiano, hash));
    wxString type = wxS("piano");
    if (found.empty())
    {
        found = names.GetName(CInstrumentList::kMapSampLib, hash);
        type = wxS("sample");
    }
    if (found.empty())
        return 1;
    Instrument const* instrument = FindSoundInstrument(found, false, true);
    // The exact name may be of a version the catalogue no longer lists, so the bare sound name is
    // then looked for inside the file names.
    if (!instrument)
        instrument = FindSoundInstrument(wxString(splitFileName(found, false).name), false, false);
    name = found;
    if (!instrument)
        return 2;
    wxString chosen;
    for (SoundItem const& item : instrument->items)
    {
        if (!IsSupported(*m_catalogue, modelId, type, item) || item.files.empty())
            continue;
        auto const onInstrument = std::find_if(item.files.begin(), item.files.end(),
                                               [this](FileData const& file) { return GetFileOnKeyboard(file.url); });
        // Each supported item overwrites the choice, so the last one wins, and within it a file
        // already on the instrument goes before the first listed. If the last item has files C and
        // D and D is on the instrument, D is chosen; if only a file of an earlier item is there, C
        // is.
        chosen = (onInstrument != item.files.end() ? *onInstrument : item.files.front()).url;
    }
    if (chosen.empty())
        return 3;
    name = WithoutExtension(fileNameFromUrl(chosen));
    return 0;
}

int CSoundLibrary::GetLatestVersionOfSoundName(wxString& name, wxString const& text, int64_t modelId)
{
    return GetLatestVersionOfSoundName(name, Pellix::Hash::Get(text.mb_str()), modelId);
}

int CSoundLibrary::GetLatestVersionOfSoundHash(uint32_t& outHash, uint32_t hash, int64_t modelId, wxString* name)
{
    wxString found;
    int const result = GetLatestVersionOfSoundName(found, hash, modelId);
    // On failure the caller gets its own hash back, so outHash is always set; name still receives
    // whatever the search left, which is empty for result 1.
    outHash = result == 0 ? Pellix::Hash::Get(found.mb_str()) : hash;
    if (name)
        *name = found;
    return result;
}
}  // namespace Brusk::SoundLibrary
