// Reads arbitrary bytes as a backup archive's meta.xml. A description that
// loads has all eight values, reads the same through the models' reader, and
// written back reads back to the same values.
#include "External/Brusk/FileManager/Feature/BackupMeta.h"
#include "External/Brusk/Product/BackupMeta.h"
#include "fuzz/MetaInput.h"

namespace BackupMetaFuzz
{
namespace BM = Brusk::FileManager::Feature::Backup;

using FuzzMetaInput::Check;
}  // namespace BackupMetaFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace BackupMetaFuzz;
    const wxString input = FuzzMetaInput::WriteInput(data, size);
    if (input.empty())
        return 0;
    BM::CMetaIn in(input);
    Brusk::Product::SBackupMeta meta;
    const bool loaded = in.Load();
    Check(loaded == BM::ReadBackupMeta(input, &meta));
    if (!loaded)
        return 0;
    Check(in.Get(BM::eFileVersion) == 1);

    const wxString output = FuzzMetaInput::Folder() + "/out.xml";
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
