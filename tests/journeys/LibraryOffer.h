// The Sound Library of a journey: a catalogue served by the local HTTPS
// server of the library's tests, offering one sound of the instrument's own,
// and a file cache on disk.
#pragma once

#include "tests/journeys/JourneyFixture.h"

#include "External/Brusk/FileStream/VbinOutputStream.h"
#include "External/Brusk/SoundLibrary/tests/HttpsFixture.h"
#include "External/Brusk/SoundLibraryPanel/SoundLibraryPanel.h"

namespace JourneyTests
{
namespace Product = Brusk::Product;

// The instrument file as the computer keeps it: the project's container around the instrument's bytes.
inline bool WriteComputerCopy(const wxString& path, const SimInstrument::SSimFile& file, const std::string& name)
{
    Brusk::FileStream::CMetaData meta;
    meta.SetName(wxString::FromUTF8(name));
    meta.SetFileType(Brusk::FileSystem::CFileType(file.type));
    meta.SetVersion(file.version);
    meta.SetCategory(file.category);
    meta.SetSize(unsigned(file.data.size()));
    Brusk::FileStream::RUZUFileOutputStream out(path, meta, Brusk::FileStream::RUZUFileOutputStream::kVersion_1);
    if (!out.IsOk())
        return false;
    out.Write(file.data.data(), file.data.size());
    return out.LastWrite() == file.data.size() && out.Close();
}

inline Brusk::FileStream::CMetaData KindOf(const SimInstrument::SSimFile& file)
{
    Brusk::FileStream::CMetaData kind;
    kind.SetFileType(Brusk::FileSystem::CFileType(file.type));
    kind.SetVersion(file.version);
    return kind;
}

// The local HTTPS server of the Sound Library's tests, serving the files of the journey's catalogue.
class CLibraryServer : public SoundLibraryTests::CHttps
{
public:
    void TestBody() override {}
    void Open() { SetUp(); }
    void Close() { TearDown(); }
    Brusk::SoundLibrary::CSoundLibrary::STestConfig& Config() { return m_config; }
    wxString FileUrl(const wxString& name) const { return Url("files/" + name.utf8_string()); }
    wxString Served(const wxString& name) const { return CHttps::Served(name); }
    std::string Requests() const { return CHttps::Requests(); }
    std::vector<std::string> Notes()
    {
        std::vector<std::string> notes;
        for (const wxString& message : Messages())
            notes.push_back(message.utf8_string());
        return notes;
    }
};

// One sound of the instrument's own, offered by a catalogue for its model.
struct SOffered
{
    unsigned partition = 0;
    unsigned bank = 0;     // the instrument bank the user looks at for it; 0xFFFFFFFF: all banks
    std::string fileName;  // on the server, and its base name on the instrument
    Bytes bytes;           // what the instrument stores of it
};

// Sets up the library before the window starts; its server closes after the window has gone.
class CLibraryOffer
{
public:
    ~CLibraryOffer()
    {
        if (serving)
            server.Close();
    }

    // Before the window starts, by the model's description: a sound of a
    // partition the Sound Library serves, written where the server finds it
    // and listed in the catalogue the library fetches, in the catalogue bank
    // whose category the model gives the instrument bank the sound lies in.
    bool OfferSound(const SimInstrument::SInstrumentPersona& made, SOffered& offered, const wxString& work)
    {
        std::unique_ptr<Product::CProductBase> model(
            Product::CreateForReadOnly(Pellix::EInstrumentId(made.identity.productId)));
        if (!model || !model->IsFileCacheSupported())
            return false;
        SimInstrument::CSimFileTransfer storage;
        SimInstrument::ApplyPersona(storage, made.files);
        for (unsigned p = 0; p < made.files.partitions.size(); ++p)
        {
            const Product::SPartition* partition = model->GetPartitionByName(made.files.partitions[p].name);
            const SimInstrument::SSimFile* file = FirstFile(storage, p);
            if (made.files.partitions[p].hidden || !partition || !file ||
                (partition->GetType() != Product::kPartitionTypePiano &&
                 partition->GetType() != Product::kPartitionTypeSampLib))
                continue;
            const bool piano = partition->GetType() == Product::kPartitionTypePiano;
            const wxString ext = partition->GetCreateFileExtension(Brusk::Protocol::FileTransfer::CFile(KindOf(*file))).GetString();
            unsigned bank = 0;
            while (storage.Partition(p).banks[bank].files.empty())
                ++bank;
            std::vector<Brusk::SoundLibrary::CategoryID> keys;
            const bool mapped = model->BankToCategories(piano ? Product::eCategoryIntrumentType_Piano
                                                              : Product::eCategoryIntrumentType_Sample,
                                                        bank, keys) == 0 && !keys.empty();
            // A bank the model maps to no category shows its sounds only under all banks; one
            // that matches every category takes any catalogue bank.
            const bool any = !mapped || Brusk::SoundLibrary::CategoryX(keys.front()) < 0;
            const std::string category =
                any ? "0,0"
                    : std::to_string(Brusk::SoundLibrary::CategoryX(keys.front())) + "," +
                          std::to_string(Brusk::SoundLibrary::CategoryY(keys.front()));
            offered = {p, mapped ? bank : 0xFFFFFFFF, "JourneySound." + ext.utf8_string(), {}};
            server.Open();
            if (::testing::Test::HasFatalFailure() || !WriteComputerCopy(server.Served(offered.fileName), *file, "JourneySound"))
                return false;
            offered.bytes = InstrumentBytes(ReadBytes(server.Served(offered.fileName)));
            const std::string type = piano ? "piano" : "sample";
            const std::string id = std::to_string(made.identity.productId);
            const std::string catalogue =
                "<veldra><supported_devices><" + type + " version=\"1\" supported_devices=\"" + id + "\"/>"
                "</supported_devices><sound_libraries><lib name=\"Journey\" type=\"" + type + "\">"
                "<bank name=\"Journey Bank\" category=\"" + category + "\"><instrument name=\"Journey Sound\">"
                "<item version=\"1.0\"><file url=\"" + server.FileUrl(offered.fileName).utf8_string() +
                "\" size_kb=\"" + std::to_string(offered.bytes.size() / 1024 + 1) + "\"/></item></instrument></bank>"
                "</lib></sound_libraries></veldra>";
            if (!WriteBytes(server.Served("veldra_sound_libraries.xml"), Bytes(catalogue.begin(), catalogue.end())))
                return false;
            Brusk::SoundLibrary::CSoundLibrary::STestConfig config = server.Config();
            config.worker = true;
            Brusk::SoundLibrary::CSoundLibrary::S_SetTestConfig(config);
            serving = true;
            cache = work + "/cache";
            wxFileName::Mkdir(cache, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
            CApp::Save(CApp::eRegString_FileCacheDir, cache);
            return true;
        }
        return false;
    }
    static View::CSoundLibraryPanel* LibraryList()
    {
        IShellSoundLibrary* library = SShellSeams::S_Get().soundLibrary;
        return dynamic_cast<View::CSoundLibraryPanel*>(library ? library->GetListWindow() : nullptr);
    }

    // Waits until the shown library lists the offered sound, and selects its row. The library fetches its
    // catalogue over the network on a worker: on a loaded machine that may take long, and the wait ends as soon
    // as the row is there.
    static constexpr long kListingDeadlineMs = 60000;
    static bool SelectOfferedSound()
    {
        View::CSoundLibraryPanel* panel = LibraryList();
        if (!panel)
            return false;
        wxListCtrl* rows = panel->GetList();
        long row = -1;
        if (!UsbTestSupport::RunUntil(
                [&] {
                    for (long r = 0; r < rows->GetItemCount() && row < 0; ++r)
                        for (int col = 0; col < rows->GetColumnCount(); ++col)
                            if (rows->GetItemText(r, col) == "Journey Sound")
                                row = r;
                    return row >= 0;
                },
                kListingDeadlineMs))
            return false;
        rows->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        return true;
    }

    CLibraryServer server;
    bool serving = false;
    wxString cache;
};
}  // namespace JourneyTests
