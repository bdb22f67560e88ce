// Reads arbitrary bytes as a backup archive's meta.xml. A description that
// loads has all eight values, reads the same through the models' reader, and
// written back reads back to the same values.
#include "External/Brusk/FileManager/Feature/BackupMeta.h"
#include "External/Brusk/FileSystem/TempFolder.h"
#include "External/Brusk/Product/BackupMeta.h"

#include <wx/debug.h>
#include <wx/ffile.h>
#include <wx/init.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace BackupMetaFuzz
{
namespace BM = Brusk::FileManager::Feature::Backup;

// A failed wx check is a finding, not a message.
void AbortOnAssert(const wxString&, int, const wxString&, const wxString&, const wxString&) { std::abort(); }

void Check(bool condition)
{
    if (!condition)
        std::abort();
}
}  // namespace BackupMetaFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace BackupMetaFuzz;
    static wxInitializer s_wx;
    static const bool s_asserts = (wxSetAssertHandler(&AbortOnAssert), true);
    (void)s_asserts;
    static Brusk::FileSystem::CTempFolder s_folder(Brusk::FileSystem::CTempFolder::kLifeSpan_Object);
    const wxString input = s_folder.GetDir() + "/in.xml";
    {
        wxFFile file(input, "wb");
        if (!file.IsOpened() || (size > 0 && file.Write(data, size) != size))
            return 0;
    }
    BM::CMetaIn in(input);
    Brusk::Product::SBackupMeta meta;
    const bool loaded = in.Load();
    Check(loaded == BM::ReadBackupMeta(input, &meta));
    if (!loaded)
        return 0;
    Check(in.Get(BM::eFileVersion) == 1);

    const wxString output = s_folder.GetDir() + "/out.xml";
    BM::CMetaOut out(output);
    for (unsigned field = BM::eBackupFormatVersion; field < BM::eFieldCnt; ++field)
        out.Set(BM::EField(field), in.Get(BM::EField(field)));
    Check(out.Save());
    BM::CMetaIn back(output);
    Check(back.Load());
    for (unsigned field = 0; field < BM::eFieldCnt; ++field)
        Check(back.Get(BM::EField(field)) == in.Get(BM::EField(field)) &&
              meta.Get(Brusk::Product::SBackupMeta::EField(field)) == in.Get(BM::EField(field)));
    return 0;
}
